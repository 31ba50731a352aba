// kormo-cli check, run as a user would: the findings on stdout in both forms, the summary on
// stderr, the exit status, and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kormo::testing::Listing;
using kormo::testing::RunCli;
using kormo::testing::TempDir;
using kormo::testing::WriteRaw;

// A 2.10 character "alice.kmc" in `dir` with its data files in "Chara"; `talk` is data02's text.
void WriteCharacter(const fs::path& dir, const std::string& talk) {
  std::string base =
      "version\r\n210\r\nname\r\nAlice\r\nfolder\r\nChara\r\ndefaultbitmap\r\n"
      "a.bmp\r\ntransparentbitmap\r\nfalse\r\n";
  const char* keys[] = {"data02", "dataa1", "dataa2", "datab1", "datab2", "datac1", "datac2"};
  for (int i = 0; i < 7; ++i) {
    const std::string name = "d" + std::to_string(i) + ".kmd";
    base += std::string(keys[i]) + "\r\n" + name + "\r\n";
    WriteRaw(dir / "Chara" / name, i == 0 ? talk : "\\0hi\\e\r\n");
  }
  WriteRaw(dir / "alice.kmc", base);
}

TEST(CheckCli, ListsFindingsAndExitsWithItsOwnStatus) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "ok\r\n{a\r\n\"*x\",\"r\"\n");
  const std::vector<std::string> before = Listing(tmp.path() / "Chara");
  const auto r = RunCli({"check", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out,
            "Chara/d0.kmd: note: 改行が CR LF でない行があります (LF だけ 1 行)\n"
            "Chara/d0.kmd:2: error: {} の数が合っていません\n"
            "Chara/d0.kmd:3: error: 1 番目の項目: ワイルドカードの * で始まっています "
            "(正規表現では .*)\n");
  EXPECT_EQ(r.err, "alice.kmc: エラー 2 件、警告 0 件、メモ 1 件\n");
  EXPECT_EQ(Listing(tmp.path() / "Chara"), before);  // nothing written
  EXPECT_EQ(Listing(tmp.path()), (std::vector<std::string>{"Chara", "alice.kmc"}));
}

TEST(CheckCli, JsonGivesOneObjectAFinding) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "{a\r\n");
  const auto r = RunCli({"check", "--diagnostics", "json", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out,
            "{\"path\":\"Chara/d0.kmd\",\"line\":1,\"severity\":\"error\",\"code\":\"braces\","
            "\"message\":\"{} の数が合っていません\"}\n");
}

TEST(CheckCli, WarningsAndNotesExitZero) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "\\0{face.gif}\\e\n");
  const auto r = RunCli({"check", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "alice.kmc: エラー 0 件、警告 1 件、メモ 1 件\n");

  WriteCharacter(tmp.path(), "\\0hi\\e\r\n");
  const auto clean = RunCli({"check", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(clean.exit_code, 0);
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "alice.kmc: 問題は見つかりませんでした\n");
}

TEST(CheckCli, AnUnreadableBaseFileFailsAfterTheOthers) {
  TempDir tmp;
  WriteCharacter(tmp.path(), "{a\r\n");
  const auto r = RunCli({"check", "missing.kmc", "alice.kmc"}, "", {}, tmp.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "Chara/d0.kmd:1: error: {} の数が合っていません\n");
  EXPECT_EQ(r.err,
            "kormo-cli: ファイル missing.kmc は開けません\n"
            "alice.kmc: エラー 1 件、警告 0 件、メモ 0 件\n");
}

TEST(CheckCli, UsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check"}, {"check", "--diagnostics", "xml", "a.kmc"}}) {
    const auto r = RunCli(args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
