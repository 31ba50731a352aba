// The command line itself: help, version, unknown commands and options.
#include <gtest/gtest.h>

#include "cli_runner.h"

namespace {

using kormo::testing::RunCli;

TEST(KormoCli, HelpVersionAndUsageErrors) {
  const kormo::testing::CliCase cases[] = {
      {"help", {"--help"}, 0, "usage: kormo-cli", ""},
      {"version", {"--version"}, 0, "kormo-cli (Kormo Utilities) 2.10.0\nCopyright", ""},
      {"no command", {}, 1, "", "kormo-cli: no command given"},
      {"unknown command", {"frobnicate"}, 1, "", "kormo-cli: unknown command: frobnicate"},
      {"unknown option", {"migrate", "--bogus"}, 1, "", "kormo-cli: unknown option: --bogus"},
  };
  for (const auto& c : cases) kormo::testing::ExpectCliCase(c);
}

// Every command answers -h and --help; a wrong line names the command's help.
TEST(KormoCli, EachCommandsHelpAndUsageErrors) {
  for (const char* cmd : {"convert", "encrypt", "decrypt", "migrate", "format", "linize"}) {
    SCOPED_TRACE(cmd);
    for (const char* help : {"-h", "--help"}) {
      auto r = RunCli({cmd, help});
      EXPECT_EQ(r.exit_code, 0);
      // Position 0 means the output must begin with the usage line, and the space after the name
      // keeps a longer command name from matching.
      EXPECT_EQ(r.out.find(std::string("usage: kormo-cli ") + cmd + " "), 0u) << r.out;
      EXPECT_NE(r.out.find("\nExamples:\n  kormo-cli " + std::string(cmd)), std::string::npos);
      EXPECT_EQ(r.err, "");
    }
    auto r = RunCli({cmd, "--bogus", "x"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kormo-cli: unknown option: --bogus\nTry 'kormo-cli " + std::string(cmd) +
                         " --help'.\n");
  }
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The short and long forms count as one option, so "--list l1 -l l2" is a repeat and the message
  // uses the long name. An empty value is refused like a missing one. A near miss such as "fromat"
  // gets a suggestion, "nosuch" gets none.
  const Case cases[] = {
      {{"encrypt", "--list", "l1", "-l", "l2"},
       "kormo-cli: --list is given more than once\nTry 'kormo-cli encrypt --help'.\n"},
      {{"format", "-e", "cp932", "--encoding=utf-8"},
       "kormo-cli: --encoding is given more than once\nTry 'kormo-cli format --help'.\n"},
      {{"decrypt", "-k"}, "kormo-cli: --key-file needs a value\nTry 'kormo-cli decrypt --help'.\n"},
      {{"fromat"},
       "kormo-cli: unknown command: fromat (did you mean 'format'?)\nTry 'kormo-cli --help'.\n"},
      {{"--bogus"}, "kormo-cli: unknown option: --bogus\nTry 'kormo-cli --help'.\n"},
      {{"help", "nosuch"}, "kormo-cli: unknown command: nosuch\nTry 'kormo-cli --help'.\n"},
      {{"help", "migrat"},
       "kormo-cli: unknown command: migrat (did you mean 'migrate'?)\nTry 'kormo-cli --help'.\n"},
      {{"migrate", "--outptu", "x"},
       "kormo-cli: unknown option: --outptu (did you mean '--output'?)\n"
       "Try 'kormo-cli migrate --help'.\n"},
      {{"migrate", ""},
       "kormo-cli: FILE is an empty name (\"-\" reads standard input)\n"
       "Try 'kormo-cli migrate --help'.\n"},
      {{"convert", "--yes", ""},
       "kormo-cli: BASEFILE is an empty name\nTry 'kormo-cli convert --help'.\n"},
      {{"encrypt", "-k", "", "a.txt"},
       "kormo-cli: --key-file needs a value\nTry 'kormo-cli encrypt --help'.\n"},
      {{"linize", "-o", "", "a.txt"},
       "kormo-cli: --output needs a value\nTry 'kormo-cli linize --help'.\n"},
  };
  for (const Case& c : cases) {
    // Each row needs at least one argument, since front() on an empty vector is undefined.
    SCOPED_TRACE(c.args.front());
    auto r = RunCli(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// --version and --help answer after any command and whatever else the line holds, up to "--".
TEST(KormoCli, VersionAndHelpAfterAnyCommand) {
  const std::string version = RunCli({"--version"}).out;
  for (const char* cmd :
       {"convert", "encrypt", "decrypt", "migrate", "format", "linize", "check"}) {
    SCOPED_TRACE(cmd);
    auto r = RunCli({cmd, "--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, version);
    EXPECT_EQ(r.err, "");
    // The unknown option stands before -h, yet help must still win with exit code 0.
    r = RunCli({cmd, "-q", "--bogus", "-h"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, RunCli({"help", cmd}).out);
  }
  // After "--" it is an operand.
  auto r = RunCli({"migrate", "--", "--version"});
  // Read as the option, --version would give 0; as a FILE that does not exist it gives 2, the code
  // for a file that cannot be opened.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
}

TEST(KormoCli, HelpListsEveryCommand) {
  auto r = RunCli({"--help"});
  EXPECT_NE(r.out.find("check"), r.out.find("  check "));  // the description names it too
  for (const char* cmd :
       {"convert", "encrypt", "decrypt", "migrate", "format", "linize", "check"}) {
    EXPECT_NE(r.out.find(std::string("  ") + cmd + " "), std::string::npos) << cmd;
  }
}

// A filter that reads its text from the terminal says so, and how to end it, instead of waiting
// without a word; from a pipe or a file it says nothing.
TEST(KormoCli, AFilterReadingTheTerminalSaysHowToEndIt) {
  const std::string hint = "kormo-cli: reading the text from the terminal; end it with Ctrl-D\n";
  for (const char* command : {"format", "linize", "migrate"}) {
    SCOPED_TRACE(command);
    const auto typed = kormo::testing::RunCliOnTerminal({command}, "\x04");
    EXPECT_EQ(typed.exit_code, 0);
    EXPECT_EQ(typed.err, hint);
    const auto piped = RunCli({command}, "");
    EXPECT_EQ(piped.exit_code, 0);
    EXPECT_EQ(piped.err, "");
  }
}

// "--" ends the options of every command: what follows is an operand, even when it starts with
// "-", and no option takes the key itself (where other users could read it).
TEST(KormoCli, DoubleDashEndsTheOptionsOfEveryCommand) {
  const std::vector<std::vector<std::string>> lines = {
      {"convert", "-n", "--", "-missing"}, {"encrypt", "-q", "--", "-missing"},
      {"decrypt", "-q", "--", "-missing"}, {"migrate", "--", "-missing"},
      {"format", "--", "-missing"},        {"linize", "--", "-missing"},
      {"check", "--", "-missing"}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.front());
    const auto r = RunCli(line, "", {"KORMO_KEY=A"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("-missing は開けません"), std::string::npos) << r.err;
  }
  for (const char* key_option : {"--key", "--password", "-p"}) {
    SCOPED_TRACE(key_option);
    const auto r = RunCli({"encrypt", key_option, "A", "a.txt"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind(std::string("kormo-cli: unknown option: ") + key_option, 0), 0u) << r.err;
  }
}

}  // namespace
