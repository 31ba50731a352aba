#include "text/write_plan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "text/file_error.h"
#include "tree_snapshot.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using testing::ReadRaw;
using testing::Snapshot;
using testing::TempDir;
using testing::Tree;
using testing::WriteRaw;

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Every problem of a plan is found at once, each names its file, and a commit of the plan is
// refused without writing anything.
TEST(WritePlan, ListsEveryProblemAtOnceAndWritesNothing) {
  TempDir dir;
  const fs::path out = dir / "out";
  WriteRaw(out / "ok.kmd", "old");
  fs::create_symlink("../../victim", out / "link.kmd");
  WriteRaw(dir / "victim", "secret");
  fs::create_directories(dir / "elsewhere");
  fs::create_symlink(dir / "elsewhere", out / "linked");
  fs::create_directories(out / "folder.kmd");
  ASSERT_EQ(::mkfifo((out / "fifo.kmd").c_str(), 0600), 0);
  WriteRaw(out / "ro.kmd", "read-only");
  ASSERT_EQ(::chmod((out / "ro.kmd").c_str(), 0444), 0);
  WriteRaw(out / "plain", "a file");
  const Tree before = Snapshot(dir.path());

  struct Case {
    const char* name;
    fs::path relative;
    std::string reason;   // the end of the message
    fs::path named = {};  // the name the message gives, when not `relative`: a folder on the way
  };
  const Case cases[] = {
      {"link at the name", "link.kmd",
       "シンボリックリンクなので書き込みません (リンク先: ../../victim)"},
      {"link on a folder below", "linked/a.kmd",
       "フォルダの代わりにシンボリックリンクがあるので書き込みません (リンク先: " +
           (dir / "elsewhere").string() + ")",
       "linked"},
      {"folder at the name", "folder.kmd", "Is a directory"},
      {"fifo at the name", "fifo.kmd", NotARegularFile()},
      {"read-only, for root too", "ro.kmd", "Permission denied"},
      {"a file on the way", "plain/a.kmd", "Not a directory", "plain"},
      {"out of the root", "../a.kmd", "書き出し先フォルダの外を指す名前です"},
  };
  WritePlan plan(out);
  plan.AddFile("ok.kmd", {std::nullopt, "ok.kmd~"});
  for (const Case& c : cases) plan.AddFile(c.relative);
  ASSERT_EQ(plan.problems().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string& message = plan.problems()[i].message;
    const fs::path named = cases[i].named.empty() ? cases[i].relative : cases[i].named;
    EXPECT_EQ(message.rfind("ファイル " + (out / named).string() + " を作成", 0), 0u) << message;
    EXPECT_TRUE(message.ends_with(cases[i].reason)) << message;
  }
  EXPECT_THROW(PlanCommit commit(plan), EPlanRefused);
  EXPECT_EQ(Snapshot(dir.path()), before);
}

// New folders at any depth, new files and replaced ones with their backups: all in place at the
// end, with the modes asked for, and nothing else left.
TEST(WritePlan, CommitsNewAndReplacedFilesWithBackups) {
  TempDir dir;
  WriteRaw(dir / "old.kmd", "old content");
  ASSERT_EQ(::chmod((dir / "old.kmd").c_str(), 0640), 0);
  fs::create_symlink("nowhere", dir / "old.kmd~");  // a link at the backup's name is replaced
  // The root may be a link: the user chose it.
  fs::create_symlink(dir.path(), dir / "root-link");

  WritePlan plan(dir / "root-link");
  const std::size_t replaced = plan.AddFile("old.kmd", {0600, "old.kmd~"});
  const std::size_t deep = plan.AddFile("a/b/c/new.kmd", {0640, "new.kmd~"});
  plan.AddFolder("empty/one");
  ASSERT_TRUE(plan.ok()) << plan.problems()[0].message;
  EXPECT_EQ(plan.Replaced(), std::vector<fs::path>{dir / "root-link" / "old.kmd"});
  EXPECT_EQ(plan.NewFolders().size(), 5u);
  EXPECT_TRUE(plan.files()[replaced].exists);
  EXPECT_FALSE(plan.files()[deep].exists);
  {
    PlanCommit commit(plan);
    commit.Write(replaced, "new ");
    commit.Write(replaced, "content");
    commit.Write(deep, "deep");
    commit.Commit();
  }
  EXPECT_EQ(ReadRaw(dir / "old.kmd"), "new content");
  EXPECT_EQ(ModeOf(dir / "old.kmd"), 0600u);  // never more than asked, never more than before
  EXPECT_EQ(ReadRaw(dir / "old.kmd~"), "old content");
  EXPECT_EQ(ModeOf(dir / "old.kmd~"), 0640u);
  EXPECT_EQ(ReadRaw(dir / "a/b/c/new.kmd"), "deep");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir / "a/b/c/new.kmd"), 0640u & ~mask);
  EXPECT_TRUE(fs::is_directory(dir / "empty/one"));
  for (const auto& [name, entry] : Snapshot(dir.path())) {
    EXPECT_EQ(name.find("~kormo-"), std::string::npos) << name;
  }
}

// Whatever changed between the plan and the commit stops the commit before anything is replaced;
// the temporary files and the folders the commit made go again.
TEST(WritePlan, AChangeAfterThePlanStopsTheCommitBeforeAnyReplace) {
  struct Case {
    const char* name;
    void (*change)(const fs::path& dir);
    const char* changed;  // the name the error gives
  };
  const Case cases[] = {
      {"a target appended to",
       [](const fs::path& d) { std::ofstream(d / "t.kmd", std::ios::app) << "more"; }, "t.kmd"},
      {"a target replaced",
       [](const fs::path& d) {
         WriteRaw(d / "other", "same size!!");
         fs::rename(d / "other", d / "t.kmd");
       },
       "t.kmd"},
      {"a link planted at a new name",
       [](const fs::path& d) { fs::create_symlink("../victim", d / "new.kmd"); }, "new.kmd"},
      {"an input appended to",
       [](const fs::path& d) { std::ofstream(d / "in.txt", std::ios::app) << "line"; }, "in.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteRaw(dir / "t.kmd", "old content");
    WriteRaw(dir / "in.txt", "input");
    FileInfo input;
    ASSERT_EQ(CurrentFileSystem().Stat(dir / "in.txt", &input), 0);
    WritePlan plan(dir.path());
    const std::size_t t = plan.AddFile("t.kmd", {std::nullopt, "t.kmd~"});
    const std::size_t n = plan.AddFile("new.kmd");
    const std::size_t deep = plan.AddFile("sub/deep.kmd");
    plan.AddInput(dir / "in.txt", input);
    ASSERT_TRUE(plan.ok());
    PlanCommit commit(plan);
    commit.Write(t, "new");
    commit.Write(n, "new");
    commit.Write(deep, "new");
    c.change(dir.path());
    // What the tree holds now, less what the commit staged (its temporary files, its folder).
    Tree changed = Snapshot(dir.path());
    std::erase_if(changed, [](const auto& entry) {
      return entry.first.find("~kormo-") != std::string::npos || entry.first.starts_with("sub");
    });
    try {
      commit.Commit();
      ADD_FAILURE() << "no error";
    } catch (const EChangedAfterCheck& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + (dir / c.changed).string() +
                                           " は確認のあとで変更されたため、何も書き換えずに"
                                           "中止しました");
    }
    EXPECT_EQ(Snapshot(dir.path()), changed);
  }
}

// A folder on the way swapped for a link between the plan and the commit cannot redirect a
// write: the commit works in the folders the plan opened (by handle), never through the link.
TEST(WritePlan, AFolderSwappedForALinkAfterThePlanLeadsNowhere) {
  TempDir dir;
  fs::create_directories(dir / "out/sub");
  fs::create_directories(dir / "elsewhere");
  WritePlan plan(dir / "out");
  const std::size_t file = plan.AddFile("sub/t.kmd");
  ASSERT_TRUE(plan.ok());
  PlanCommit commit(plan);
  commit.Write(file, "new");
  fs::rename(dir / "out/sub", dir / "out/moved");
  fs::create_directory_symlink(dir / "elsewhere", dir / "out/sub");
  commit.Commit();
  // The file went into the folder the plan opened, wherever that folder now is.
  EXPECT_EQ(ReadRaw(dir / "out/moved/t.kmd"), "new");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_TRUE(fs::is_symlink(dir / "out/sub"));
}

// A file with several names, or one whose extended attributes the new file could not take, is
// rewritten in place; attributes (an ACL among them) move with a replaced file and its backup.
TEST(WritePlan, KeepsHardLinksAndExtendedAttributes) {
  TempDir dir;
  WriteRaw(dir / "linked.kmd", "old");
  fs::create_hard_link(dir / "linked.kmd", dir / "other-name");
  WriteRaw(dir / "attr.kmd", "old");
  const bool has_xattr = ::setxattr((dir / "attr.kmd").c_str(), "user.kormo", "v", 1, 0) == 0;
  WritePlan plan(dir.path());
  const std::size_t linked = plan.AddFile("linked.kmd", {std::nullopt, "linked.kmd~"});
  const std::size_t attr = plan.AddFile("attr.kmd", {std::nullopt, "attr.kmd~"});
  ASSERT_TRUE(plan.ok());
  EXPECT_TRUE(plan.files()[linked].in_place);
  {
    PlanCommit commit(plan);
    commit.Write(linked, "new");
    commit.Write(attr, "new");
    commit.Commit();
  }
  EXPECT_EQ(ReadRaw(dir / "other-name"), "new");
  EXPECT_EQ(ReadRaw(dir / "linked.kmd~"), "old");
  EXPECT_EQ(ReadRaw(dir / "attr.kmd"), "new");
  if (has_xattr) {
    for (const char* name : {"attr.kmd", "attr.kmd~"}) {
      char value[4] = {};
      EXPECT_EQ(::getxattr((dir / name).c_str(), "user.kormo", value, sizeof value), 1) << name;
    }
  }
}

// Where the group of a backup cannot be the original's, the group's bits are left off; a file
// the plan would replace through a hard link keeps its other name's content in step.
TEST(WritePlan, ABackupIsNeverMoreOpenThanItsOriginal) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  WriteRaw(dir / "t.kmd", "private");
  ASSERT_EQ(::chown((dir / "t.kmd").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod((dir / "t.kmd").c_str(), 0600), 0);
  WritePlan plan(dir.path());
  const std::size_t t = plan.AddFile("t.kmd", {std::nullopt, "t.kmd~"});
  ASSERT_TRUE(plan.ok());
  {
    PlanCommit commit(plan);
    commit.Write(t, "new");
    commit.Commit();
  }
  struct stat st {};
  for (const char* name : {"t.kmd", "t.kmd~"}) {
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

}  // namespace
}  // namespace kormo
