#include "text/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "text/atomic_file_writer.h"
#include "text/faulty_file_system.h"
#include "text/file_error.h"
#include "text/file_io.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::ReadRaw;
using testing::TempDir;
using testing::WriteRaw;
using Names = std::vector<std::string>;

TEST(PosixFileSystem, TellsTheKindOfFileAndNeverWaitsOnAFifo) {
  TempDir dir;
  FileSystem& host = HostFileSystem();
  WriteRaw(dir / "a.txt", "abc");
  fs::create_directory(dir / "sub");
  fs::create_symlink("a.txt", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  struct Case {
    fs::path path;
    FileType stat;
    FileType link_stat;
  };
  const std::vector<Case> cases = {
      {dir / "a.txt", FileType::kRegular, FileType::kRegular},
      {dir / "sub", FileType::kDirectory, FileType::kDirectory},
      {dir / "link", FileType::kRegular, FileType::kSymlink},
      {dir / "pipe", FileType::kFifo, FileType::kFifo},
      {"/dev/null", FileType::kCharDevice, FileType::kCharDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileInfo info;
    ASSERT_EQ(host.Stat(c.path, &info), 0);
    EXPECT_EQ(info.type, c.stat);
    ASSERT_EQ(host.LinkStat(c.path, &info), 0);
    EXPECT_EQ(info.type, c.link_stat);
  }
  FileInfo info;
  EXPECT_EQ(host.Stat(dir / "missing", &info), ENOENT);

  // A FIFO without a writer opens at once and reads as empty; writing to one without a reader
  // is refused at once.
  FileHandle file = -1;
  ASSERT_EQ(host.OpenForReading(dir / "pipe", &file), 0);
  char buf[8];
  std::size_t got = 99;
  EXPECT_EQ(host.Read(file, buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(host.Close(file), 0);
  EXPECT_EQ(host.OpenForWriting(dir / "pipe", &file), ENXIO);

  EXPECT_EQ(host.CreateNew(dir / "a.txt", 0600, &file), EEXIST);
  EXPECT_EQ(host.CreateFolder(dir / "sub"), EEXIST);
  Names names;
  ASSERT_EQ(host.List(dir.path(), &names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"a.txt", "link", "pipe", "sub"}));
  EXPECT_EQ(host.List(dir / "a.txt", &names), ENOTDIR);
}

TEST(PosixFileSystem, CreationMaskIsTheUmask) {
  const mode_t old = ::umask(027);
  EXPECT_EQ(HostFileSystem().CreationMask(), 027u);
  ::umask(old);
}

TEST(FaultyFileSystem, RecordsCallsAndFailsTheChosenOne) {
  TempDir dir;
  WriteRaw(dir / "a.txt", "abc");
  FaultyFileSystem faulty;
  ScopedFileSystem scope(faulty);
  EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "abc");
  std::vector<std::string> ops;
  for (const auto& call : faulty.calls()) ops.push_back(call.op);
  EXPECT_EQ(ops, (Names{"OpenForReading", "StatOpen", "Read", "Read", "Close"}));
  EXPECT_EQ(faulty.calls()[2].path, (dir / "a.txt").string());

  faulty.Reset();
  faulty.FailCall(2, EIO);
  EXPECT_THROW(ReadFileBytes(dir / "a.txt"), EFOpenError);
  EXPECT_EQ(faulty.calls().back().op, "Close");  // the file is closed after the failure

  faulty.Reset();
  faulty.FailEvery("OpenForReading", EACCES, "a.txt");
  EXPECT_THROW(ReadFileBytes(dir / "a.txt"), EFOpenError);
}

// What a save left: the error thrown ("" for none), the target's content, the folder's names.
struct SaveRun {
  std::string error;
  std::string content;
  Names folder;
};

SaveRun Save(const fs::path& target, const std::function<void(const fs::path&)>& save) {
  SaveRun run;
  try {
    save(target);
  } catch (const EFileError& e) {
    run.error = e.what();
  }
  run.content = ReadRaw(target);
  run.folder = Listing(target.parent_path());
  return run;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Saves through the faulty file system: whole, and in pieces long enough to send a part to
// disk early.
const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> kSaves = {
    {"whole", [](const fs::path& p) { WriteFileAtomic(p, "new content\r\n"); }},
    {"pieces",
     [](const fs::path& p) {
       AtomicFileWriter writer(p);
       writer.Write(std::string(2 << 20, 'a'));  // enough to start writing early
       writer.Write("b");
       writer.Commit();
     }},
};

// Every call of a save fails once, for a target that is replaced by a rename and for one that
// is rewritten in place (a second link to it). The target keeps its old content or has the new
// one whole, and nothing but the target's names is left in the folder.
TEST(FaultyFileSystem, EverySaveCallThatFailsKeepsTheOldFileAndLeavesNoTemporary) {
  for (const bool linked : {false, true}) {
    for (const auto& [name, save] : kSaves) {
      SCOPED_TRACE(name + (linked ? " in place" : " renamed"));
      TempDir dir;
      const fs::path target = dir / "t.txt";
      const std::string old = "old\r\n";
      WriteRaw(target, old);
      Names names = {"t.txt"};
      if (linked) {
        fs::create_hard_link(target, dir / "u.txt");
        names.push_back("u.txt");
      }
      FaultyFileSystem faulty;
      ScopedFileSystem scope(faulty);
      const SaveRun clean = Save(target, save);
      ASSERT_EQ(clean.error, "");
      ASSERT_EQ(clean.folder, names);
      if (linked) {
        EXPECT_EQ(ReadRaw(dir / "u.txt"), clean.content);
      }
      const std::string new_content = clean.content;
      const std::size_t calls = faulty.calls().size();
      const std::string create_error = "ファイル " + target.string() + " を作成できません: ";

      for (std::size_t i = 0; i < calls; ++i) {
        for (const int error : {EIO, ENOSPC, EACCES}) {
          // A copy of old content that a failed removal left stays for good (it may be the
          // only one): the next round starts without it.
          for (const std::string& n : testing::Listing(dir.path())) {
            if (n.find("~kormo-") != std::string::npos) fs::remove(dir / n);
          }
          WriteRaw(target, old);
          faulty.Reset();
          faulty.FailCall(i, error);
          const SaveRun run = Save(target, save);
          const auto& call = faulty.calls()[i];
          SCOPED_TRACE(std::to_string(i) + " " + call.op + " " + call.path + " " +
                       std::to_string(error) + "\n" + faulty.Describe());
          const bool is_new = run.content == new_content;
          const bool is_old = run.content == old;
          if (run.error.empty()) {
            // Only these failures leave a save that still succeeds: looking at a temporary name
            // before making it, removing the copy of the old content after a save in place, a
            // folder that takes no new name (the temporary folder takes the file instead), and
            // closing a file or folder that was only read.
            // A temporary file that cannot be made beside the target (EACCES) is made in the
            // temporary folder, and the target rewritten in place; closing a temporary file
            // or copy once it is synced can tell nothing more.
            EXPECT_TRUE(call.op == "LinkStatAt" || call.op == "RemoveAt" ||
                        (call.op == "Close" && call.reading) ||
                        (call.op == "Close" && call.path.find("~kormo-") != std::string::npos) ||
                        (error == EACCES && (call.op == "OpenFolder" ||
                                             call.path.find("~kormo-") != std::string::npos)));
            EXPECT_TRUE(is_new);
          } else {
            EXPECT_TRUE(StartsWith(run.error, create_error)) << run.error;
            // After a failed sync of the folder the new content is in place but maybe not
            // durable: reported, not undone.
            EXPECT_TRUE(call.op == "Sync" && call.path == dir.path().string() ? is_new : is_old);
          }
          if (call.op == "RemoveAt") continue;  // what it was to remove may stay
          if (linked) {
            EXPECT_EQ(ReadRaw(dir / "u.txt"), run.content);
          }
          EXPECT_EQ(run.folder, names);
        }
      }
    }
  }
}

TEST(FaultyFileSystem, ShortWritesAreContinued) {
  TempDir dir;
  FaultyFileSystem faulty;
  ScopedFileSystem scope(faulty);
  for (std::size_t i = 0; i < 12; ++i) faulty.ShortWriteAt(i);
  WriteFileAtomic(dir / "t.txt", "0123456789abcdef");
  EXPECT_EQ(ReadRaw(dir / "t.txt"), "0123456789abcdef");
  EXPECT_EQ(Listing(dir.path()), Names{"t.txt"});
}

// A fresh copy (a backup) that may not take the original's owner and group stays this user's, and
// then gives its own group none of the rights the original's group had.
TEST(FaultyFileSystem, AFreshCopyThatCannotTakeTheGroupDropsTheGroupBits) {
  struct Case {
    const char* name;
    bool owner_refused;
    unsigned mode_after;
  };
  const Case cases[] = {{"owner and group set", false, 0640}, {"refused", true, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FaultyFileSystem faulty;
    if (c.owner_refused) faulty.FailEvery("SetOwner", EPERM);
    ScopedFileSystem scoped(faulty);
    FileInfo like;
    like.mode = 0640;
    like.uid = static_cast<unsigned>(geteuid());
    like.gid = static_cast<unsigned>(getegid()) + 1;  // a group this test is not running as
    if (!c.owner_refused && geteuid() != 0) like.gid = static_cast<unsigned>(getegid());
    AtomicFileWriter writer(dir / "x.bak", like);
    writer.Write("plain");
    writer.Commit();
    struct stat st {};
    ASSERT_EQ(stat((dir / "x.bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode_after);
  }
}

}  // namespace
}  // namespace kormo
