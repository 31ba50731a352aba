// kormo-cli convert, run as a user would: report on stdout, the question on a terminal, exit codes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kormo::testing::ReadRaw;
using kormo::testing::RunCli;
using kormo::testing::TempDir;
using kormo::testing::WriteRaw;

// The trailing space is part of the prompt. ConfirmationAnswers compares this text with the very
// start of stderr, so output printed there ahead of the question would fail the test.
constexpr const char* kQuestion = "kormo-cli: write the character? [y/N] ";
// Expected on stdout after the report when files were written, and followed there by the line
// naming the destination. A declined run must end at the report.
constexpr const char* kDoneLines =
    "書き込みが終了しました。後はReferenceを参考にして修正してください\n"
    "画像ファイルは自分で移してください(汗)\n";

// fs::is_empty throws when the path does not exist, so the tests create the destination folder
// before running the program.
bool IsEmptyFolder(const fs::path& p) { return fs::is_empty(p); }

// A 14-line base file in `dir`/src naming the folder and one data file "talk.txt" (the others
// missing), with the balloon lines set.
void WriteCharacter(const fs::path& dir, const std::string& folder = "Chara\\") {
  std::string base = "Kormo 2.00\r\nAlice\r\n" + folder + "\r\ntalk.txt\r\n";
  // t1.txt to t6.txt are named here but not created, which gives the report its six NotFound
  // lines.
  for (int i = 1; i < 7; ++i) base += "t" + std::to_string(i) + ".txt\r\n";
  base += "face.gif\r\nballoon\r\n10\r\n20\r\n";
  WriteRaw(dir / "src" / "alice.txt", base);
  // The data file goes to src/Chara whatever `folder` says. A caller passing another folder gets a
  // base file that no longer points at it.
  WriteRaw(dir / "src" / "Chara" / "talk.txt", "{topic}\r\nface.gif\r\n");
}

// WriteCharacter in `dir`, and an empty destination folder `dir`/out, which it returns.
fs::path WriteCharacterAndDestination(const fs::path& dir) {
  WriteCharacter(dir);
  fs::path out = dir / "out";
  fs::create_directories(out);
  return out;
}

std::string ExpectedReport(const fs::path& src) {
  // The base file writes the folder as "Chara\", while the report shows it as a native path ending
  // in a slash.
  const std::string at = (src / "Chara").string() + "/";
  // Lines are counted from 0, and the tag is reported as {Topic} although talk.txt spells it
  // {topic}.
  std::string s = "Open: " + at + "talk.txt ...\nLine0: \n廃止されたタグ{Topic}\n";
  for (int i = 1; i < 7; ++i) s += "NotFound: " + at + "t" + std::to_string(i) + ".txt\n";
  s += "## Attention ##: 吹き出しの仕様は\nリファレンスで確認してください\n";
  return s;
}

TEST(ConvertCli, WritesWithYesAndPrintsTheReport) {
  TempDir tmp;
  const fs::path out = WriteCharacterAndDestination(tmp.path());
  auto r = RunCli(
      {"convert", "--out-dir", out.string(), "--yes", (tmp.path() / "src" / "alice.txt").string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            ExpectedReport(tmp.path() / "src") + kDoneLines + "written to: " + out.string() + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadRaw(out / "Chara" / "talk.kmd"), "{topic}\r\nface.bmp\r\n");
  EXPECT_EQ(ReadRaw(out / "Chara" / "t6.kmd"), "");
  EXPECT_NE(ReadRaw(out / "alice.kmc").find("version\r\n210\r\nname\r\nAlice\r\n"),
            std::string::npos);
}

TEST(ConvertCli, KeepGifAndRelativePathsAgainstTheWorkingFolder) {
  TempDir tmp;
  WriteCharacter(tmp.path());
  auto r = RunCli({"convert", "--keep-gif", "--yes", "src/alice.txt"}, "", {}, tmp.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The paths shown are absolute, and the working folder is the destination.
  EXPECT_EQ(
      r.out.rfind("Open: " + (tmp.path() / "src" / "Chara" / "talk.txt").string() + " ...\n", 0),
      0u);
  // The output lands in Chara under the working folder, not beside the source in src/Chara, and
  // the .gif name survives because of --keep-gif.
  EXPECT_EQ(ReadRaw(tmp.path() / "Chara" / "talk.kmd"), "{topic}\r\nface.gif\r\n");
  EXPECT_TRUE(fs::exists(tmp.path() / "alice.kmc"));
}

// The question is asked on stderr, on the terminal that standard input is.
TEST(ConvertCli, ConfirmationAnswers) {
  struct Case {
    const char* name;
    const char* typed;
    bool writes;
  };
  const Case cases[] = {
      {"y", "y\n", true},
      {"YES", "YES\n", true},
      {"Yes without a break", "Yes\x04\x04", true},
      {"y with CR LF", "y\r\n", true},
      {"n", "n\n", false},
      {"end of input", "\x04", false},
      {"yess", "yess\n", false},
      {"empty line then y", "\ny\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path out = WriteCharacterAndDestination(tmp.path());
    auto r = kormo::testing::RunCliOnTerminal(
        {"convert", "--out-dir", out.string(), (tmp.path() / "src" / "alice.txt").string()},
        c.typed);
    const std::string report = ExpectedReport(tmp.path() / "src");
    EXPECT_EQ(r.err.rfind(kQuestion, 0), 0u) << r.err;
    if (c.writes) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out, report + kDoneLines + "written to: " + out.string() + "\n");
      EXPECT_TRUE(fs::exists(out / "alice.kmc"));
    } else {
      EXPECT_EQ(r.exit_code, 3) << r.err;
      EXPECT_EQ(r.out, report);
      EXPECT_NE(r.err.find("kormo-cli: cancelled, nothing was written\n"), std::string::npos);
      EXPECT_TRUE(IsEmptyFolder(out));
    }
  }
}

// Without a terminal nobody could answer: exit 1 at once, nothing read or written.
TEST(ConvertCli, NoTerminalWithoutYesIsAUsageError) {
  TempDir tmp;
  const fs::path out = WriteCharacterAndDestination(tmp.path());
  auto r = RunCli(
      {"convert", "--out-dir", out.string(), (tmp.path() / "src" / "alice.txt").string()}, "y\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("pass --yes"), std::string::npos) << r.err;
  EXPECT_TRUE(IsEmptyFolder(out));
}

TEST(ConvertCli, FailuresWriteNothing) {
  TempDir tmp;
  const fs::path out = tmp.path() / "out";
  fs::create_directories(out);
  WriteRaw(tmp.path() / "short.txt", "1\r\n2\r\n3\r\n");
  WriteCharacter(tmp.path() / "evil", "..\\..\\x");
  const std::string evil = (tmp.path() / "evil" / "src" / "alice.txt").string();
  const kormo::testing::CliCase cases[] = {
      {"too short",
       {"convert", "--out-dir", out.string(), "--yes", (tmp.path() / "short.txt").string()},
       2,
       "人格基本ファイルの行数が足りません\n",
       "kormo-cli: 人格基本ファイルの行数が足りません"},
      {"refused name",
       {"convert", "--out-dir", out.string(), "--yes", evil},
       2,
       "nothing was written: a name leads out of the destination folder: ..\\..\\x\n",
       "kormo-cli: "},
      // Quiet, the report is left out, so the refusal's reasons are its message.
      {"refused name, quiet",
       {"convert", "-q", "--out-dir", out.string(), "--yes", evil},
       2,
       "",
       "kormo-cli: conversion refused, nothing was written:\n"
       "nothing was written: a name leads out of the destination folder: ..\\..\\x\n"},
      {"missing base file",
       {"convert", "--out-dir", out.string(), "-y", (tmp.path() / "none.txt").string()},
       2,
       "",
       "kormo-cli: ファイル " + (tmp.path() / "none.txt").string() + " は開けません"},
      {"no base file", {"convert", "--yes"}, 1, "", "kormo-cli: "},
      {"two base files", {"convert", evil, evil}, 1, "", "kormo-cli: "},
  };
  for (const auto& c : cases) {
    kormo::testing::ExpectCliCase(c);
    EXPECT_TRUE(IsEmptyFolder(out)) << c.name;
  }
}

}  // namespace

namespace {

// Names from a base file reach the terminal with their control characters escaped: a name that
// holds ESC cannot recolour the terminal nor a line break start a line of its own.
TEST(ConvertCli, ControlCharactersInARefusedNameAreEscaped) {
  TempDir tmp;
  WriteRaw(tmp / "alice.txt",
           "Kormo 2.00\r\nAlice\r\n..\\\x1b[31mX\r\nt0.txt\r\nt1.txt\r\nt2.txt\r\nt3.txt\r\n"
           "t4.txt\r\nt5.txt\r\nt6.txt\r\nface.bmp\r\n");
  // There is neither --yes nor a terminal here, yet the run gets as far as refusing the name with
  // status 2. Without -n it would stop at status 1 for lack of an answer.
  const auto r = RunCli({"convert", "-n", "alice.txt"}, "", {}, tmp.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  // The literal stands for two backslashes before 033: one belongs to the name, the other starts
  // the octal escape that replaces the ESC byte.
  EXPECT_NE(r.out.find("..\\\\033[31mX"), std::string::npos) << r.out;
}

}  // namespace
