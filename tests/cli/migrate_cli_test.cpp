// kormo-cli migrate: a data file through the line migration, report on stderr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli_runner.h"
#include "text/cp932.h"

namespace {

namespace fs = std::filesystem;
using kormo::EncodeCp932;
using kormo::testing::RunCli;

// GoogleTest builds a new fixture object for each test, so each one writes into a TempDir of its
// own.
class MigrateCli : public ::testing::Test {
 protected:
  // Returns the full path, so a test can write its input and name it on the command line in one
  // expression.
  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / name;
    kormo::testing::WriteRaw(p, bytes);
    return p;
  }

  // Must stay declared before dir_: members are initialised in declaration order, and dir_ is
  // built from tmp_.path().
  kormo::testing::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
};

// A 2.00 data file: LF, CR and CR LF line breaks, no final break.
const std::string kInput = EncodeCp932(
    u"{topic}こんにちは\n"
    u"\"*hello?*\",\"{$name}です\"\r\n"
    u"face.GIF\r"
    u"\"(a+b)\",\"x\",\"y\"\r\n"
    u"{Like}{\n"
    u"plain");

// Each of the three kinds of break becomes CR LF, and the last line gains one. In the quoted first
// field "?" turns into "." and "*" into ".*", so *hello?* gives .*hello..*, while the "(" and "+"
// of the other pattern get a backslash. The line {Like}{ passes unchanged and is only reported.
const std::string kMigrated = EncodeCp932(
    u"{topic}こんにちは\r\n"
    u"\".*hello..*\",\"{$:name}です\"\r\n"
    u"face.bmp\r\n"
    u"\"\\(a\\+b\\)\",\"x\",\"y\"\r\n"
    u"{Like}{\r\n"
    u"plain\r\n");

// Lines count from 0, so {Like}{ on the fifth line is Line4, and its two findings share one
// header. The report is plain UTF-8 with LF breaks, unlike the CP932 data with its CR LF.
const std::string kReport =
    "Line0: \n"
    "廃止されたタグ{Topic}\n"
    "Line4: \n"
    "仕様が変更されたタグ{Like}\n"
    "{} の数が合っていません\n";

TEST_F(MigrateCli, MigratesAFileAndReportsOnStderr) {
  auto r = RunCli({"migrate", Write("talk.txt", kInput).string()});
  // Findings alone do not make the run fail: the report is not empty and the exit code is still 0.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, kMigrated);
  EXPECT_EQ(r.err, kReport);
}

TEST_F(MigrateCli, ReadsStandardInput) {
  for (const char* dash : {"", "-"}) {
    SCOPED_TRACE(dash);
    // An empty entry means no operand at all. It is not passed on, because an empty FILE name is a
    // usage error of its own.
    auto r = *dash ? RunCli({"migrate", dash}, kInput) : RunCli({"migrate"}, kInput);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kMigrated);
    EXPECT_EQ(r.err, kReport);
  }
}

TEST_F(MigrateCli, KeepGifLeavesTheExtension) {
  auto r = RunCli({"migrate", "--keep-gif"}, "a.gif b.GIF\r\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "a.gif b.GIF\r\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(MigrateCli, SplitsLinesAsALineListDoes) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // In "a\n\rb" the LF ends "a" and the CR ends an empty line; in "a\r\r\nb" the first CR stands
  // alone and CR LF is one break. Both give three lines. Empty input has no line, so no break is
  // added. In the last case the lead byte 0x85 must not swallow the CR, and the final "{" is taken
  // as its trail byte, so no brace mismatch is reported.
  const Case cases[] = {
      {"empty input", "", ""},
      {"only CR LF", "\r\n", "\r\n"},
      {"LF CR ends two lines", "a\n\rb", "a\r\n\r\nb\r\n"},
      {"CR CR LF", "a\r\r\nb", "a\r\n\r\nb\r\n"},
      {"bytes that are no character", "\x85\r\n\x80\xA0\xFD\x85{", "\x85\r\n\x80\xA0\xFD\x85{\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RunCli({"migrate"}, c.in);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// The input is read a mebibyte at a time: breaks, long lines and a NUL at the edge of a piece.
TEST_F(MigrateCli, PiecesOfTheInputJoinWithoutASeam) {
  const std::size_t piece = std::size_t{1} << 20;
  // 4 + 1048571 = 1048575 bytes, one short of a piece: the next byte is the last of the first
  // piece, and in the CR LF case the LF opens the second.
  const std::string first = "{$y}" + std::string(piece - 5, 'x');  // its break starts at the edge
  // The tag stands at the start and the unpaired brace more than three pieces later, so both
  // results come out right only if the line is joined before it is migrated.
  const std::string long_line = "{$a}" + std::string(3 * piece + 7, 'a') + "{";
  struct Case {
    const char* name;
    std::string in;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"CR LF across the edge", first + "\r\n{$z}", "{$:y}" + first.substr(4) + "\r\n{$:z}\r\n",
       ""},
      {"lone CR at the edge", first + "\rb", "{$:y}" + first.substr(4) + "\r\nb\r\n", ""},
      {"LF at the edge", first + "\nb\n", "{$:y}" + first.substr(4) + "\r\nb\r\n", ""},
      {"a line of three pieces", "b\r\n" + long_line, "b\r\n{$:a}" + long_line.substr(4) + "\r\n",
       "Line1: \n{} の数が合っていません\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RunCli({"migrate"}, c.in);
    EXPECT_EQ(r.exit_code, 0);
    // Compared inside EXPECT_TRUE so that a failure prints two sizes, not megabytes of text.
    EXPECT_TRUE(r.out == c.out) << "output of " << r.out.size() << " bytes, expected "
                                << c.out.size();
    EXPECT_EQ(r.err, c.err);
  }
}

// A NUL would cut the text there: refused, naming the line (counted from 0), exit 2.
TEST_F(MigrateCli, ANulIsRefused) {
  const std::size_t piece = std::size_t{1} << 20;
  const std::string first = "{$y}" + std::string(piece - 5, 'x');
  struct Case {
    const char* name;
    std::string in;
    std::string line;
  };
  // The explicit lengths 12 and 7 keep the NUL, where a plain literal would end. The first text
  // splits into a, b, c and the line with the NUL, hence Line3.
  const Case cases[] = {
      {"first piece", std::string("a\r\nb\rc\nd\0e\r\n", 12), "Line3"},
      {"second piece", first + std::string("\r\nb\0c\r\n", 7), "Line1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RunCli({"migrate"}, c.in);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err,
              "kormo-cli: standard input holds a NUL byte and is not migrated (" + c.line + ")\n");
  }
  // The line before the NUL is sound, yet standard output stays empty for this file.
  const fs::path file = Write("nul.txt", std::string("ok\r\n\0", 5));
  auto r = RunCli({"migrate", file.string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kormo-cli: the file " + file.string() +
                       " holds a NUL byte and is not migrated (Line1)\n");
}

// A line without end (`tr -d '\n' < /dev/urandom`) is held only up to the stated limit.
TEST_F(MigrateCli, ALineOverTheLimitIsRefused) {
  // One byte more than 64 MiB without a break. The short line before it makes the refused one
  // Line1.
  const std::string in = "a\r\n" + std::string((std::size_t{64} << 20) + 1, 'x');
  auto r = RunCli({"migrate"}, in);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "kormo-cli: standard input holds a line over the limit of 64 MiB and is not migrated "
            "(Line1)\n");
}

TEST_F(MigrateCli, ReportCountsLinesFromZeroOverALargeInput) {
  std::string in;
  // Only the last line lacks its "}". The input is 299999 * 6 + 5 = 1799999 bytes, more than one
  // piece, so the line count has to carry on across pieces.
  for (int i = 0; i < 300000; ++i) in += i == 299999 ? "{$x\r\n" : "{$x}\r\n";
  auto r = RunCli({"migrate"}, in);
  EXPECT_EQ(r.exit_code, 0);
  // One ":" is added per line, the unclosed last one included.
  EXPECT_EQ(r.out.size(), in.size() + 300000);
  EXPECT_EQ(r.out.substr(0, 7), "{$:x}\r\n");
  EXPECT_EQ(r.err, "Line299999: \n{} の数が合っていません\n");
}

TEST_F(MigrateCli, Failures) {
  const fs::path missing = dir_ / "nothing.txt";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  const Case cases[] = {
      {"missing file",
       {"migrate", missing.string()},
       2,
       "kormo-cli: ファイル " + missing.string() + " は開けません: No such file or directory\n"},
      {"a folder",
       {"migrate", dir_.string()},
       2,
       "kormo-cli: ファイル " + dir_.string() + " は開けません: Is a directory\n"},
      {"two files", {"migrate", "a", "b"}, 1, "kormo-cli: migrate takes at most one FILE\n"},
      {"unknown option", {"migrate", "--gif"}, 1, "kormo-cli: unknown option: --gif\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RunCli(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, "");
    // Only the start is compared, since a usage error goes on with a line that points to the help.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
}

TEST_F(MigrateCli, HelpShowsTheUsage) {
  auto r = RunCli({"migrate", "--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find("usage: kormo-cli migrate [-o FILE] [-e ENC] [--keep-gif] "
                       "[--diagnostics FORM]\n       [--fail-on LEVEL] [-q] [FILE]\n"),
            0u)
      << r.out;
}

TEST_F(MigrateCli, AFullOutputDeviceIsAFailure) {
  // A write to /dev/full fails as on a full disk. The device is not present on all systems, hence
  // the skip.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const fs::path in = Write("in.txt", "abc\r\n");
  const fs::path err = dir_ / "err";
  const std::string cmd = std::string("'") + KORMO_CLI_PATH + "' migrate '" + in.string() +
                          "' >/dev/full 2>'" + err.string() + "'";
  // The redirection to the device needs a shell, so this test does not go through RunCli.
  // WEXITSTATUS means something only once WIFEXITED holds.
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(kormo::testing::ReadRaw(err).find("kormo-cli: cannot write to standard output"),
            std::string::npos);
}

}  // namespace
