// kormo-cli format / linize: the Analyzer's commands on a file or standard input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "core/format_script.h"
#include "text/cp932.h"

namespace {

namespace fs = std::filesystem;
using kormo::EncodeCp932;
using kormo::testing::RunCli;

// Holds the program's prefix and the closing line break, because stderr is compared whole.
const std::string kUnclosed = "kormo-cli: \"{ }\" がちゃんと閉じていません\n";

// No case names a file, so the text comes from standard input. A refusal leaves stdout empty and
// exits with 2.
TEST(AnalyzerCli, FormatAndLinizeFromStandardInput) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string in;
    int exit_code;
    std::string out;
    std::string err;
  };
  // The UTF-8 cases show that the text passes through cp932 and back: the byte order mark is
  // dropped and "é" comes out as "?", yet "あ" is UTF-8 again in the output. For linize a lone CR,
  // a lone LF and CR LF all end a line, so "  a\r b \nc\r\n" gives "ab c".
  const Case cases[] = {
      {"format", {"format"}, "a{b|c}d", 0, "a\r\n{\r\n  b\r\n  |\r\n  c\r\n}\r\nd", ""},
      {"format first line only, lone LF",
       {"format"},
       "{x|y}\nsecond\n",
       0,
       "{\r\n  x\r\n  |\r\n  y\r\n}\r\n",
       ""},
      {"format cp932",
       {"format", "--encoding", "cp932"},
       EncodeCp932(u"{あ|い}"),
       0,
       EncodeCp932(u"{\r\n  あ\r\n  |\r\n  い\r\n}\r\n"),
       ""},
      {"format unclosed", {"format"}, "x{y\r\n}", 2, "", kUnclosed},
      {"format utf-8 with BOM, a character cp932 lacks",
       {"format", "--encoding=utf-8"},
       "\xEF\xBB\xBF{あ|é}",
       0,
       "{\r\n  あ\r\n  |\r\n  ?\r\n}\r\n",
       ""},
      {"format invalid utf-8",
       {"format", "--encoding", "utf-8"},
       "{a|\xFF}",
       2,
       "",
       "kormo-cli: the input is not valid UTF-8\n"},
      {"linize", {"linize"}, "  a\r b \nc\r\n", 0, "ab c", ""},
      {"linize utf-8", {"linize", "--encoding", "utf-8"}, "{\n  あ\n  |\n}\n", 0, "{あ|}", ""},
      {"linize empty", {"linize"}, "", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RunCli(c.args, c.in);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    // A successful run must say nothing here, even when a character was replaced by "?".
    EXPECT_EQ(r.err, c.err);
  }
}

// A wrong command line exits with 1, which keeps it apart from the 2 given for input that cannot
// be read or laid out.
TEST(AnalyzerCli, UsageErrors) {
  // An unknown encoding, two file names where one is taken, and an option without its value.
  const std::vector<std::string> cases[] = {
      {"format", "--encoding", "latin1"}, {"linize", "a", "b"}, {"format", "--encoding"}};
  for (const auto& args : cases) {
    auto r = RunCli(args);
    EXPECT_EQ(r.exit_code, 1) << args.back();
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(AnalyzerCli, ReadsAFileAndReportsAMissingOne) {
  const kormo::testing::TempDir dir;
  const fs::path script = dir / "script.txt";
  kormo::testing::WriteRaw(script, "{a|b}\r\n");

  auto ok = RunCli({"format", script.string()});
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.out, "{\r\n  a\r\n  |\r\n  b\r\n}\r\n");

  // This file is never created; the message must quote the path as given, followed by the system's
  // own text for the error.
  const fs::path missing = dir / "missing.txt";
  auto r = RunCli({"linize", missing.string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err, "kormo-cli: ファイル " + missing.string() +
                       " は開けません: No such file or directory\n");
}

// format reads only the first line: a 3 GB file (sparse, so all NUL) takes no time or memory, a
// device is refused at once.
TEST(AnalyzerCli, FormatReadsOnlyTheFirstLine) {
  const kormo::testing::TempDir dir;
  const fs::path huge = dir / "huge";
  kormo::testing::WriteRaw(huge, "");
  // With an error code the call does not throw: where the disk cannot hold a file of this size,
  // the first half of the test is passed over.
  std::error_code ec;
  fs::resize_file(huge, std::uintmax_t{3} << 30, ec);
  if (!ec) {
    auto r = RunCli({"format", huge.string()});
    EXPECT_EQ(r.exit_code, 0);
    // The file has no line break to stop at, so the empty output also shows that the NUL bytes are
    // not laid out as text.
    EXPECT_EQ(r.out, "");
  }
  // Reading this device to its end would never finish.
  auto r = RunCli({"format", "/dev/zero"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "kormo-cli: ファイル /dev/zero は開けません: not a regular file\n");
}

// `yes | kormo-cli linize` ends in a refusal once the text passes the stated limit.
TEST(AnalyzerCli, LinizeRefusesATextOverTheLimit) {
  // Grows by two bytes while at or under 67108864, so it stops at 67108866, just over the limit.
  std::string in;
  while (in.size() <= (std::size_t{64} << 20)) in += "y\n";
  const auto r = RunCli({"linize"}, in);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kormo-cli: standard input is over the limit of 64 MiB and is not read\n");
}

TEST(AnalyzerCli, DeepNestingEndsInTheRefusal) {
  // The input is only 400003 characters, far under the limit. It is the indentation that passes
  // it, since every level adds blanks to each line inside it. A run that died on the depth would
  // not give this exit status.
  const std::string nested = std::string(200000, '{') + "a|b" + std::string(200000, '}');
  auto r = RunCli({"format"}, nested);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(
      r.err,
      "kormo-cli: the laid-out script would exceed 16777216 characters; it is not laid out\n");
}

}  // namespace
