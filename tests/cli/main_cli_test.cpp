// The command line itself: help, version, unknown commands and options.
#include <gtest/gtest.h>

#include "cli_runner.h"

namespace {

using kormo::testing::RunCli;

TEST(KormoCli, HelpVersionAndUsageErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* out_has;
    const char* err_has;
  };
  const Case cases[] = {
      {"help", {"--help"}, 0, "usage: kormo-cli", ""},
      {"version", {"--version"}, 0, "Kormo Utilities ver2.10.00\n", ""},
      {"no command", {}, 1, "", "kormo-cli: no command given"},
      {"unknown command", {"frobnicate"}, 1, "", "kormo-cli: unknown command: frobnicate"},
      {"unknown option", {"migrate", "--bogus"}, 1, "", "kormo-cli: unknown option: --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RunCli(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
  }
}

TEST(KormoCli, HelpListsEveryCommand) {
  auto r = RunCli({"--help"});
  for (const char* cmd : {"convert", "encrypt", "decrypt", "migrate", "format", "linize"}) {
    EXPECT_NE(r.out.find(std::string("  ") + cmd + " "), std::string::npos) << cmd;
  }
}

}  // namespace
