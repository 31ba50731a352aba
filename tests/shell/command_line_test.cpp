// The window program's command line: what each argument list asks for.
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace kormo {
namespace {

using Action = StartRequest::Action;

// Each row goes through both ParseStartArguments and AnswersWithoutWindow, so a change to one that
// disagrees with the other on these inputs fails here.
TEST(ParseStartArguments, ReadsFileHelpVersionAndErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Action action;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"nothing", {}, Action::kRun, std::nullopt},
      {"a file", {"chara.txt"}, Action::kRun, "chara.txt"},
      {"a lone dash is a file", {"-"}, Action::kRun, "-"},
      {"a file after --", {"--", "-x.txt"}, Action::kRun, "-x.txt"},
      {"--help", {"--help"}, Action::kHelp, std::nullopt},
      {"-h after a file", {"chara.txt", "-h"}, Action::kHelp, std::nullopt},
      {"help wins over a wrong option",
       {"-style", "fusion", "--help"},
       Action::kHelp,
       std::nullopt},
      {"--version", {"--version"}, Action::kVersion, std::nullopt},
      {"--help after -- is a file", {"--", "--help"}, Action::kRun, "--help"},
      {"two files", {"a.txt", "b.txt"}, Action::kUsageError, std::nullopt},
      {"an unknown option", {"--bogus", "a.txt"}, Action::kUsageError, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StartRequest request = ParseStartArguments(c.args);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.file, c.file);
    // The error text is filled exactly for a usage error: the two-files row must have one, and a
    // run, help or version must leave it empty.
    EXPECT_EQ(request.error.empty(), c.action != Action::kUsageError);
    // Must be false for a usage error as well as for a plain run; only help and version give true.
    EXPECT_EQ(AnswersWithoutWindow(c.args),
              c.action == Action::kHelp || c.action == Action::kVersion);
  }
  // The rows above only ask that an error is there; this fixes its wording, with the option as
  // typed.
  EXPECT_EQ(ParseStartArguments({"--bogus"}).error, "unknown option: --bogus");
}

// Qt's own options are set aside before the rest is judged, so that a usage error needs no display.
TEST(WithoutQtOptions, TakesOutWhatQtTakes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> rest;
  };
  // In the first row -platform takes "xcb" with it, so only a.txt is left. In the second, -reverse
  // is a flag, so the a.txt behind it stays. In the last, the "=1" keeps -reverse from being taken
  // at all.
  const Case cases[] = {
      {"option with its value", {"-platform", "xcb", "a.txt"}, {"a.txt"}},
      {"two dashes and =", {"--style=fusion", "-reverse", "a.txt"}, {"a.txt"}},
      {"ours stay", {"--bogus", "-x"}, {"--bogus", "-x"}},
      {"after -- nothing is Qt's", {"--", "-style", "x"}, {"--", "-style", "x"}},
      {"a flag does not take a value", {"-reverse=1"}, {"-reverse=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithoutQtOptions(c.args), c.rest);
  }
}

}  // namespace
}  // namespace kormo
