#include "text/file_io.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "text/file_error.h"
#include "text/line_list.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::ReadRaw;
using testing::TempDir;
using testing::WriteRaw;
using Names = std::vector<std::string>;

constexpr uid_t kNobody = 65534;
const std::string kOld = "old line\r\n";

mode_t Mode(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// What a save left behind, gathered so that a child process can hand it to the test.
struct SaveOutcome {
  std::string error;  // the message of the EFCreateError, or "no error" / another exception
  std::string old_content;
  Names folder;
  bool operator==(const SaveOutcome&) const = default;
};

void PrintTo(const SaveOutcome& o, std::ostream* os) {
  *os << "{error: \"" << o.error << "\", old content: \"" << o.old_content << "\", folder:";
  for (const auto& n : o.folder) *os << " " << n;
  *os << "}";
}

// Saves a list of `lines` lines to folder/target and records what came of it.
SaveOutcome SaveAndLook(const fs::path& folder, const std::string& target, std::size_t lines) {
  SaveOutcome o;
  LineList list;
  for (std::size_t i = 0; i < lines; ++i) list.Add(std::string(99, 'x'));
  try {
    list.SaveToFile(folder / target);
    o.error = "no error";
  } catch (const EFCreateError& e) {
    o.error = e.what();
  } catch (const std::exception& e) {
    o.error = std::string("other exception: ") + e.what();
  }
  const fs::path old = folder / target;
  std::error_code ec;
  o.old_content = fs::is_regular_file(old, ec) ? ReadRaw(old) : "(not a file)";
  o.folder = Listing(folder);
  return o;
}

SaveOutcome Expected(const fs::path& folder, const std::string& target,
                     const std::string& old_content) {
  return {"ファイル " + (folder / target).string() + " を作成できません", old_content, {target}};
}

// Runs `body` in a forked child and returns what it reported: "skip: why" to skip the test,
// otherwise the outcome serialised as three fields separated by NUL bytes.
std::string RunInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "skip: no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "skip: cannot fork";
  if (pid == 0) {
    ::close(fds[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& e) {
      report = std::string("child failed: ") + e.what();
    }
    const char* p = report.data();
    std::size_t left = report.size();
    while (left > 0) {
      const ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child died";
  return report;
}

std::string Serialise(const SaveOutcome& o) {
  std::string s = o.error + '\0' + o.old_content + '\0';
  for (const auto& n : o.folder) s += n + '/';
  return s;
}

SaveOutcome Deserialise(const std::string& s) {
  SaveOutcome o;
  const std::size_t a = s.find('\0');
  const std::size_t b = s.find('\0', a + 1);
  if (a == std::string::npos || b == std::string::npos) return {s, "", {}};
  o.error = s.substr(0, a);
  o.old_content = s.substr(a + 1, b - a - 1);
  for (std::size_t i = b + 1; i < s.size();) {
    const std::size_t slash = s.find('/', i);
    o.folder.push_back(s.substr(i, slash - i));
    i = slash + 1;
  }
  return o;
}

TEST(WriteFileAtomic, ReplacesContentAndLeavesNoTemporaryFile) {
  TempDir dir;
  WriteRaw(dir / "a.txt", "a much longer old content than the new one\r\n");
  WriteFileAtomic(dir / "a.txt", "new");
  EXPECT_EQ(ReadRaw(dir / "a.txt"), "new");
  WriteFileAtomic(dir / "b.txt", "");
  EXPECT_EQ(ReadRaw(dir / "b.txt"), "");
  EXPECT_EQ(Listing(dir.path()), (Names{"a.txt", "b.txt"}));
}

TEST(WriteFileAtomic, WritesThroughALinkAndTakesLongNames) {
  TempDir dir;
  testing::WriteRaw(dir / "real.txt", "old");
  fs::create_symlink("real.txt", dir / "link.txt");
  WriteFileAtomic(dir / "link.txt", "new");
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadRaw(dir / "real.txt"), "new");

  const std::string long_name(250, 'n');  // too long to carry a temporary suffix
  WriteFileAtomic(dir / long_name, "long");
  EXPECT_EQ(ReadRaw(dir / long_name), "long");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(WriteFileAtomic, KeepsPermissionBitsOfAnExistingFile) {
  TempDir dir;
  for (const mode_t mode : {0600, 0640, 0604, 0755}) {
    SCOPED_TRACE(mode);
    const fs::path path = dir / "kept.txt";
    WriteRaw(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    WriteFileAtomic(path, "new");
    EXPECT_EQ(Mode(path), mode);
  }
}

TEST(WriteFileAtomic, NewFileGetsTheUmaskMode) {
  TempDir dir;
  const mode_t old_mask = ::umask(027);
  WriteFileAtomic(dir / "new.txt", "x");
  ::umask(old_mask);
  EXPECT_EQ(Mode(dir / "new.txt"), 0640u);
}

TEST(WriteFileAtomic, FailsWithTheCreateErrorWhenTheTargetCannotBeMade) {
  TempDir dir;
  fs::create_directory(dir / "folder.txt");
  WriteRaw(dir / "folder.txt" / "inner", "inner");
  {
    SCOPED_TRACE("a folder at the target path");
    SaveOutcome o = SaveAndLook(dir.path(), "folder.txt", 1);
    EXPECT_EQ(o.error, "ファイル " + (dir / "folder.txt").string() + " を作成できません");
    EXPECT_EQ(o.folder, Names{"folder.txt"});
    EXPECT_EQ(Listing(dir / "folder.txt"), Names{"inner"});
  }
  {
    SCOPED_TRACE("a folder that does not exist");
    const fs::path missing = dir / "missing";
    LineList list;
    list.Add("x");
    try {
      list.SaveToFile(missing / "a.txt");
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()),
                "ファイル " + (missing / "a.txt").string() + " を作成できません");
    }
    EXPECT_FALSE(fs::exists(missing));
  }
}

// A write that fails halfway (here: the file size limit) must not leave a short file behind.
TEST(WriteFileAtomic, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  WriteRaw(dir / "t.txt", kOld);
  const std::string report = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("skip: setrlimit failed");
    return Serialise(SaveAndLook(dir.path(), "t.txt", 1000));
  });
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(Deserialise(report), Expected(dir.path(), "t.txt", kOld));
}

// A real full disk: a 64 KiB tmpfs mounted in a private mount namespace of a child process, so
// nothing outside the test ever sees it.
TEST(WriteFileAtomic, NoSpaceLeftKeepsTheOldFile) {
  TempDir dir;
  const fs::path mnt = dir / "small";
  fs::create_directory(mnt);
  const std::string report = RunInChild([&]() -> std::string {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const int flags = uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    if (::unshare(flags) != 0) return "skip: cannot make a private mount namespace";
    if (uid != 0) {
      // Be root inside the new user namespace only, to be allowed to mount there.
      WriteRaw("/proc/self/setgroups", "deny");
      WriteRaw("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      WriteRaw("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return "skip: cannot mount a small tmpfs";
    }
    WriteRaw(mnt / "t.txt", kOld);
    return Serialise(SaveAndLook(mnt, "t.txt", 2000));  // 200 KB into 64 KiB
  });
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(Deserialise(report), Expected(mnt, "t.txt", kOld));
}

// A folder the user may not write into. Root ignores permissions, so as root the save runs in a
// child that has become the unprivileged user "nobody".
TEST(WriteFileAtomic, ReadOnlyFolderKeepsTheOldFile) {
  TempDir dir;
  const fs::path folder = dir / "ro";
  fs::create_directory(folder);
  WriteRaw(folder / "t.txt", kOld);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((folder / "t.txt").c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chmod((folder / "t.txt").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const std::string report = RunInChild([&]() -> std::string {
    if (root &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      return "skip: cannot become an unprivileged user";
    }
    // The file itself is writable: only the folder's permissions stand in the way.
    if (::access((folder / "t.txt").c_str(), W_OK) != 0) return "skip: file not writable";
    return Serialise(SaveAndLook(folder, "t.txt", 1));
  });
  ::chmod(folder.c_str(), 0755);
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(Deserialise(report), Expected(folder, "t.txt", kOld));
}

TEST(ReadFileBytes, ReadsEveryByteAndRaisesTheOpenError) {
  TempDir dir;
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  all += std::string(200000, 'z');  // more than one read
  WriteRaw(dir / "all.bin", all);
  EXPECT_EQ(ReadFileBytes(dir / "all.bin"), all);

  for (const fs::path& path : {dir / "missing", dir.path()}) {
    SCOPED_TRACE(path.string());
    try {
      ReadFileBytes(path);
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + path.string() + " は開けません");
    }
  }
}

TEST(AtomicFileWriter, PiecesReachTheTargetOnlyAtCommit) {
  TempDir dir;
  WriteRaw(dir / "t.txt", kOld);
  {
    AtomicFileWriter writer(dir / "t.txt");
    writer.Write("new ");
    writer.Write("");
    for (int i = 0; i < 5; ++i) writer.Write(std::string(1 << 20, 'p'));  // on to disk early
    EXPECT_EQ(ReadRaw(dir / "t.txt"), kOld);
    EXPECT_EQ(Listing(dir.path()).size(), 2u) << "the target and one temporary file";
    writer.Commit();
    EXPECT_THROW(writer.Write("late"), EFCreateError) << "a committed save takes no more";
  }
  const std::string written = "new " + std::string(5 << 20, 'p');
  EXPECT_TRUE(ReadRaw(dir / "t.txt") == written);
  {
    AtomicFileWriter abandoned(dir / "t.txt");
    abandoned.Write("never committed");
  }
  EXPECT_TRUE(ReadRaw(dir / "t.txt") == written);
  EXPECT_EQ(Listing(dir.path()), Names{"t.txt"});
}

// A piece that cannot be written breaks the save: a later Commit must not put a short file in
// the target's place.
TEST(AtomicFileWriter, AFailedPieceCannotBeCommitted) {
  TempDir dir;
  WriteRaw(dir / "t.txt", kOld);
  const std::string report = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("skip: setrlimit failed");
    SaveOutcome o;
    try {
      AtomicFileWriter writer(dir / "t.txt");
      writer.Write(std::string(3000, 'a'));
      try {
        writer.Write(std::string(3000, 'b'));
      } catch (const EFCreateError&) {
      }
      writer.Commit();
      o.error = "no error";
    } catch (const EFCreateError& e) {
      o.error = e.what();
    }
    o.old_content = ReadRaw(dir / "t.txt");
    o.folder = Listing(dir.path());
    return Serialise(o);
  });
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(Deserialise(report), Expected(dir.path(), "t.txt", kOld));
}

TEST(FileReader, ReadsInPiecesAndRaisesTheOpenError) {
  TempDir dir;
  std::string all;
  for (int i = 0; i < 300000; ++i) all.push_back(static_cast<char>(i * 7));
  WriteRaw(dir / "all.bin", all);
  FileReader reader(dir / "all.bin");
  std::string got;
  char buf[100000];
  std::size_t n;
  while ((n = reader.Read(buf, sizeof buf)) > 0) {
    got.append(buf, n);
    if (n < sizeof buf) {
      EXPECT_EQ(reader.Read(buf, sizeof buf), 0u) << "short only at the end";
    }
  }
  EXPECT_EQ(got, all);

  for (const fs::path& path : {dir / "missing", dir.path()}) {
    SCOPED_TRACE(path.string());
    try {
      FileReader r(path);
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + path.string() + " は開けません");
    }
  }
}

TEST(FileSystem, FileExistsAndCreateFolder) {
  TempDir dir;
  WriteRaw(dir / "f", "");
  fs::create_symlink(dir / "f", dir / "link");
  EXPECT_TRUE(FileExists(dir / "f"));
  EXPECT_TRUE(FileExists(dir / "link"));
  EXPECT_FALSE(FileExists(dir / "missing"));
  EXPECT_FALSE(FileExists(dir.path()));

  EXPECT_TRUE(CreateFolder(dir / "new"));
  EXPECT_TRUE(fs::is_directory(dir / "new"));
  EXPECT_TRUE(CreateFolder(dir / "new")) << "an existing folder is a success";
  EXPECT_FALSE(CreateFolder(dir / "f")) << "a file is in the way";
  EXPECT_FALSE(CreateFolder(dir / "no" / "parent"));
  EXPECT_FALSE(fs::exists(dir / "no"));
}

}  // namespace
}  // namespace kormo
