// Convert on the plan of writes: where it writes, what it refuses before writing anything, what it
// keeps of the files it replaces, on small characters in temporary folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "converter/convert_command.h"
#include "fake_convert_port.h"
#include "temp_dir.h"
#include "text/cp932.h"
#include "text/file_error.h"
#include "text/write_plan.h"
#include "tree_snapshot.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using ::kormo::testing::ReadRaw;
using ::kormo::testing::Snapshot;
using ::kormo::testing::TempDir;
using ::kormo::testing::Tree;
using ::kormo::testing::WriteRaw;

using Port = ::kormo::testing::FakeConvertPort;

std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// A 2.00 character "alice.txt" in `dir` whose data folder is `folder`, with data names t0..t6
// unless `names` says otherwise; each data file named in `data` is written with that content.
void Character(const fs::path& dir, const std::string& folder,
               const std::vector<std::pair<std::string, std::string>>& data = {},
               std::vector<std::string> names = {}) {
  if (names.empty()) {
    for (int i = 0; i < 7; ++i) names.push_back("t" + std::to_string(i) + ".txt");
  }
  std::vector<std::string> lines = {"Kormo 2.00", "Alice", folder};
  lines.insert(lines.end(), names.begin(), names.end());
  lines.push_back("face.gif");
  WriteRaw(dir / "alice.txt", Crlf(lines));
  for (const auto& [name, content] : data) WriteRaw(dir / folder / name, content);
}

// Runs the conversion as a dry run and for real; both must agree. Returns the outcome, "refused"
// for a refusal the report names, or the text of the file error both threw.
std::string RunTwice(const fs::path& base, const fs::path& root, Port* real_port = nullptr) {
  auto once = [&](bool dry, Port& port) -> std::string {
    ConvertOptions options{root, true, dry};
    try {
      switch (ConvertCharacter(port, options, base)) {
        case ConvertOutcome::kChecked:
        case ConvertOutcome::kWritten:
          return "ok";
        case ConvertOutcome::kTooShort:
          return "too short";
        case ConvertOutcome::kCancelled:
          return "cancelled";
        case ConvertOutcome::kAlready210:
          return "already 2.10";
      }
      return "unknown outcome";
    } catch (const EPlanRefused& e) {
      // A refusal the report names ("refused"), or one whose message names its problems.
      return e.reported() ? "refused" : e.what();
    } catch (const EFileError& e) {
      return e.what();
    }
  };
  Port dry_port;
  Port own;
  Port& port = real_port != nullptr ? *real_port : own;
  const std::string dry = once(true, dry_port);
  std::string real = once(false, port);
  EXPECT_EQ(dry, real) << "the dry run and the run disagree";
  return real;
}

// Links at an output name, on a folder below the destination, or at a data file that leads out
// of the character's folder: refused before anything is written, the dry run alike; a link
// inside the character's folder is read, and the destination itself may be a link.
TEST(ConvertPlan, NeverWritesThroughALinkItDidNotChoose) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& tmp)> plant;
    std::string says;  // a part of the result
  };
  const std::vector<Case> cases = {
      {"link at a .kmd name",
       [](const fs::path& t) { fs::create_symlink("../../victim", t / "chr/Chara/t0.kmd"); },
       "シンボリックリンクなので書き込みません (リンク先: ../../victim)"},
      {"link at the .kmc name",
       [](const fs::path& t) { fs::create_symlink(t / "victim", t / "chr/alice.kmc"); },
       "シンボリックリンクなので書き込みません"},
      // A shared folder (sticky, open to all) where another user planted the link: the run
      // (as root too) refuses it rather than follow it, as the kernel's guard would.
      {"another user's link at the .kmc name in a shared folder",
       [](const fs::path& t) {
         ASSERT_EQ(::chmod((t / "chr").c_str(), 01777), 0);
         fs::create_symlink(t / "victim", t / "chr/alice.kmc");
         if (::geteuid() == 0) {
           ASSERT_EQ(::lchown((t / "chr/alice.kmc").c_str(), 65534, 65534), 0);
         }
       },
       "シンボリックリンクなので書き込みません"},
      {"link on the data folder",
       [](const fs::path& t) {
         fs::remove_all(t / "chr/Chara");
         fs::create_directory_symlink(t / "elsewhere", t / "chr/Chara");
       },
       "フォルダの代わりにシンボリックリンクがあるので書き込みません"},
      {"data file leading out of the character's folder",
       [](const fs::path& t) { fs::create_symlink(t / "victim", t / "chr/Chara/t1.txt"); },
       "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    fs::create_directories(tmp / "elsewhere");
    WriteRaw(tmp / "victim", "secret\r\n");
    Character(tmp / "chr", "Chara", {{"t0.txt", "zero\r\n"}});
    c.plant(tmp.path());
    const Tree before = Snapshot(tmp.path());
    Port port;
    const std::string result = RunTwice(tmp / "chr/alice.txt", tmp / "chr", &port);
    EXPECT_NE(result.find(c.says), std::string::npos) << result;
    EXPECT_EQ(Snapshot(tmp.path()), before);
  }

  // Allowed: a link inside the character's folder, and a destination that is a link.
  TempDir tmp;
  Character(tmp / "chr", "Chara", {{"t0.txt", "zero\r\n"}});
  fs::create_symlink("t0.txt", tmp / "chr/Chara/t1.txt");
  fs::create_directories(tmp / "real-out");
  fs::create_directory_symlink(tmp / "real-out", tmp / "out");
  EXPECT_EQ(RunTwice(tmp / "chr/alice.txt", tmp / "out"), "ok");
  EXPECT_EQ(ReadRaw(tmp / "real-out/Chara/t1.kmd"), "zero\r\n");
}

// A re-run over hand-edited outputs names them in the confirmation and keeps each as "<name>~".
TEST(ConvertPlan, ReplacingIsAnnouncedAndTheOldFilesKept) {
  TempDir tmp;
  Character(tmp.path(), "Chara", {{"t0.txt", "zero\r\n"}});
  const fs::path out = tmp / "out";
  fs::create_directories(out);
  ASSERT_EQ(RunTwice(tmp / "alice.txt", out), "ok");
  WriteRaw(out / "Chara/t0.kmd", "edited by hand\r\n");
  Port port;
  ASSERT_EQ(RunTwice(tmp / "alice.txt", out, &port), "ok");
  ASSERT_EQ(port.asked.size(), 1u);
  EXPECT_NE(port.asked[0].find("既存のファイル 8 件を置き換えます"), std::string::npos);
  EXPECT_NE(port.asked[0].find((out / "Chara/t0.kmd").string() + ", " +
                               (out / "Chara/t1.kmd").string() + ", "),
            std::string::npos);
  EXPECT_NE(port.asked[0].find(" ほか 5 件"), std::string::npos);
  EXPECT_EQ(ReadRaw(out / "Chara/t0.kmd~"), "edited by hand\r\n");
  EXPECT_EQ(ReadRaw(out / "Chara/t0.kmd"), "zero\r\n");
  EXPECT_TRUE(fs::exists(out / "alice.kmc~"));

  Port dry;
  ConvertOptions options{out, true, true};
  ASSERT_EQ(ConvertCharacter(dry, options, tmp / "alice.txt"), ConvertOutcome::kChecked);
  ASSERT_EQ(dry.would.size(), 8u);
  EXPECT_EQ(dry.would[0],
            "replace " + (out / "Chara/t0.kmd").string() + " " + (out / "Chara/t0.kmd~").string());
}

// A 2.10 base file is not converted again (it would be read as a 2.00 one and destroyed), a
// damaged one neither: whatever Dr.Pelmo reads as 2.10.
TEST(ConvertPlan, RefusesABaseFileThatIsAlready210) {
  const std::string kmc = Crlf({"version", "210", "name", "Hinata", "folder", "name",
                                "defaultbitmap", "f.bmp", "transparentbitmap", "false"});
  struct Case {
    const char* file;
    std::string text;
  };
  const Case cases[] = {
      {"hinata.kmc", kmc},
      {"hinata.txt", kmc},
      {"version-in-capitals.txt", Crlf({"Version", "210", "name", "Hinata", "folder", "name",
                                        "defaultbitmap", "f.bmp", "data02", "t.kmd", "x", "y"})},
      {"first-key-lost.txt", Crlf({"name", "Hinata", "folder", "name", "defaultbitmap", "f.bmp",
                                   "transparentbitmap", "false", "data02", "t.kmd", "x"})}};
  for (const auto& [file, text] : cases) {
    SCOPED_TRACE(file);
    TempDir tmp;
    WriteRaw(tmp / file, text);
    fs::create_directories(tmp / "deployed");
    WriteRaw(tmp / "deployed/hinata.kmc", "a good 2.10 file\r\n");
    const Tree before = Snapshot(tmp.path());
    Port port;
    EXPECT_EQ(RunTwice(tmp / file, tmp / "deployed", &port), "already 2.10");
    ASSERT_EQ(port.report.size(), 1u);
    EXPECT_EQ(
        port.report[0],
        "このファイルはすでに ver2.10 の人格基本ファイルなので変換しません。中身を確かめるには "
        "Dr.Pelmo (kormo-cli check) を使ってください: " +
            (tmp / file).string());
    EXPECT_EQ(Snapshot(tmp.path()), before);
  }
}

// What the dry run passes, the run writes whole: a data name with a sub-folder into a new output
// folder; and what it refuses, the run refuses before writing: a data folder named like the
// ".kmc", a folder at a ".kmd" name, a read-only ".kmd" (for root too).
TEST(ConvertPlan, TheDryRunIsThePlanOfTheRun) {
  {
    TempDir tmp;
    std::vector<std::string> names = {"sub\\w.txt", "t1.txt", "t2.txt", "t3.txt",
                                      "t4.txt",     "t5.txt", "t6.txt"};
    Character(tmp.path(), "Chara", {{"sub/w.txt", "w\r\n"}}, names);
    fs::create_directories(tmp / "new/out");
    EXPECT_EQ(RunTwice(tmp / "alice.txt", tmp / "new/out"), "ok");
    EXPECT_EQ(ReadRaw(tmp / "new/out/Chara/sub/w.kmd"), "w\r\n");
    EXPECT_TRUE(fs::exists(tmp / "new/out/alice.kmc"));
  }
  struct Case {
    const char* name;
    std::string folder;
    std::function<void(const fs::path& out)> plant;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"data folder named like the .kmc", "alice.kmc", [](const fs::path&) {},
       "ファイルとフォルダの両方に同じ名前を使うことになります"},
      {"a folder at a .kmd name", "Chara",
       [](const fs::path& o) { fs::create_directories(o / "Chara/t3.kmd"); }, "Is a directory"},
      {"a read-only .kmd", "Chara",
       [](const fs::path& o) {
         WriteRaw(o / "Chara/t2.kmd", "mine\r\n");
         ::chmod((o / "Chara/t2.kmd").c_str(), 0444);
       },
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    Character(tmp.path(), c.folder);
    fs::create_directories(tmp / "out");
    c.plant(tmp / "out");
    const Tree before = Snapshot(tmp.path());
    const std::string result = RunTwice(tmp / "alice.txt", tmp / "out");
    EXPECT_NE(result.find(c.says), std::string::npos) << result;
    EXPECT_EQ(Snapshot(tmp.path()), before);
  }
}

// One refusal lists every reason at once, those in what the run reads and those of its outputs,
// in the dry run and the real run alike, and the report shows them all before anything is
// written: a name leading out of the destination, two names for one ".kmd", a NUL in a data file
// and a data link leading out of the character's folder, with a link at an output name and a
// folder at another.
TEST(ConvertPlan, OneRefusalListsEveryProblemAtOnce) {
  TempDir tmp;
  const std::vector<std::string> names = {"..\\evil.txt", "a.txt",  "a.dat", "nul.txt",
                                          "link.txt",     "t5.txt", "t6.txt"};
  Character(tmp / "chr", "Chara",
            {{"a.txt", "a\r\n"}, {"a.dat", "b\r\n"}, {"nul.txt", std::string("x\0y\r\n", 5)}},
            names);
  WriteRaw(tmp / "secret", "secret\r\n");
  fs::create_symlink(tmp / "secret", tmp / "chr/Chara/link.txt");
  fs::create_directories(tmp / "out/Chara/t6.kmd");
  fs::create_symlink(tmp / "secret", tmp / "out/Chara/t5.kmd");
  const Tree before = Snapshot(tmp.path());
  const std::vector<std::string> reasons = {
      "書き出し先フォルダの外を指す名前なので",
      "二つのデータファイルが同じファイルに書き出されることになるので",
      "NUL バイトを含むので",
      "人格のフォルダの外を指すシンボリックリンクなので",
      (tmp / "out/Chara/t5.kmd").string() + " を作成できません: シンボリックリンク",
      (tmp / "out/Chara/t6.kmd").string() + " を作成できません: Is a directory",
  };
  for (const bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "run");
    Port port;
    ConvertOptions options{tmp / "out", true, dry_run};
    EXPECT_EQ(::kormo::testing::ConvertOrRefusal(port, options, tmp / "chr/alice.txt"),
              std::nullopt);
    ASSERT_TRUE(port.refusal);
    EXPECT_TRUE(port.refusal->reported());
    EXPECT_EQ(std::string(port.refusal->what()), port.refusal->heading());
    ASSERT_EQ(port.refusal->problems().size(), reasons.size());
    std::string report;
    for (const std::string& entry : port.report) report += entry + "\n";
    for (std::size_t i = 0; i < reasons.size(); ++i) {
      EXPECT_NE(port.refusal->problems()[i].message.find(reasons[i]), std::string::npos)
          << port.refusal->problems()[i].message;
      EXPECT_NE(report.find(port.refusal->problems()[i].message), std::string::npos) << report;
    }
    EXPECT_TRUE(port.asked.empty());
    EXPECT_TRUE(port.would.empty());
    EXPECT_EQ(Snapshot(tmp.path()), before);
  }
}

// An output is never more open than its input; a data file that changes between the plan and
// the writing stops the run with nothing written.
TEST(ConvertPlan, OutputsKeepTheirInputsPrivacyAndAChangeStopsTheRun) {
  TempDir tmp;
  Character(tmp.path(), "Chara", {{"t0.txt", "private\r\n"}, {"t1.txt", "open\r\n"}});
  ASSERT_EQ(::chmod((tmp / "Chara/t0.txt").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((tmp / "Chara/t1.txt").c_str(), 0644), 0);
  const mode_t mask = ::umask(022);
  fs::create_directories(tmp / "out");
  ASSERT_EQ(RunTwice(tmp / "alice.txt", tmp / "out"), "ok");
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((tmp / "out/Chara/t0.kmd").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((tmp / "out/Chara/t1.kmd").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  fs::remove_all(tmp / "out/Chara");
  fs::remove_all(tmp / "out/alice.kmc");
  const Tree before = Snapshot(tmp.path());
  Port port;
  port.at_confirm = [&] { std::ofstream(tmp / "Chara/t1.txt", std::ios::app) << "late\r\n"; };
  try {
    ConvertCharacter(port, {tmp / "out", true, false}, tmp / "alice.txt");
    ADD_FAILURE() << "no error";
  } catch (const EChangedAfterCheck& e) {
    EXPECT_NE(std::string(e.what()).find("t1.txt"), std::string::npos);
  }
  Tree expected = before;
  expected["Chara/t1.txt"] = "file 0644 open\r\nlate\r\n";
  EXPECT_EQ(Snapshot(tmp.path()), expected);
}

// A data name spelt with a precomposed kana finds the file a decomposing file system wrote.
TEST(ConvertPlan, FindsANameWrittenDecomposed) {
  TempDir tmp;
  std::vector<std::string> names = {
      EncodeCp932(u"がくぱ.txt"), "t1.txt", "t2.txt", "t3.txt", "t4.txt", "t5.txt", "t6.txt"};
  Character(tmp.path(), "Chara", {}, names);
  WriteRaw(tmp / "Chara" / "\xE3\x81\x8B\xE3\x82\x99\xE3\x81\x8F\xE3\x81\xAF\xE3\x82\x9A.txt",
           "kana\r\n");
  fs::create_directories(tmp / "out");
  ASSERT_EQ(RunTwice(tmp / "alice.txt", tmp / "out"), "ok");
  EXPECT_EQ(ReadRaw(tmp / "out/Chara/がくぱ.kmd"), "kana\r\n");
}

// Deeper than PATH_MAX: everything is opened relative to the folders on the way.
TEST(ConvertPlan, WorksInAFolderDeeperThanPathMax) {
  TempDir tmp;
  const fs::path start = fs::current_path();
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  const std::string part(200, 'd');
  std::size_t depth = 0;
  for (; depth * (part.size() + 1) < PATH_MAX + 1000; ++depth) {
    ASSERT_EQ(::mkdir(part.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(part.c_str()), 0);
  }
  Character(".", "Chara", {{"t0.txt", "deep\r\n"}});
  fs::create_directories("out");
  Port port;
  EXPECT_EQ(ConvertCharacter(port, {fs::path("out"), true, false}, "alice.txt"),
            ConvertOutcome::kWritten);
  EXPECT_EQ(ReadRaw("out/Chara/t0.kmd"), "deep\r\n");
  ASSERT_EQ(::chdir(start.c_str()), 0);
  // The tree is too deep for a removal by full paths.
  ASSERT_EQ(std::system(("rm -rf " + (tmp / part).string()).c_str()), 0);
}

}  // namespace
}  // namespace kormo
