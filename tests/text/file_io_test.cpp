#include "text/file_io.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "text/atomic_file_writer.h"
#include "text/file_error.h"
#include "text/faulty_file_system.h"
#include "text/line_list.h"
#include "text/show_path.h"
#include "text/temp_file.h"
#include "text/write_plan.h"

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
                     const std::string& old_content, const std::string& reason) {
  return {"ファイル " + (folder / target).string() + " を作成できません: " + reason,
          old_content,
          {target}};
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

// RunInChild with no file written past 4 KiB in the child: a write beyond fails with "File too
// large" (SIGXFSZ ignored), as a write cut by a full disk or quota would.
std::string RunWithFileSizeLimit(const std::function<std::string()>& body) {
  return RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("skip: setrlimit failed");
    return body();
  });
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
    EXPECT_EQ(o.error,
              "ファイル " + (dir / "folder.txt").string() + " を作成できません: Is a directory");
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
      EXPECT_EQ(std::string(e.what()), "ファイル " + (missing / "a.txt").string() +
                                           " を作成できません: No such file or directory");
    }
    EXPECT_FALSE(fs::exists(missing));
  }
}

// A write that fails halfway (here: the file size limit) must not leave a short file behind.
TEST(WriteFileAtomic, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  WriteRaw(dir / "t.txt", kOld);
  const std::string report =
      RunWithFileSizeLimit([&] { return Serialise(SaveAndLook(dir.path(), "t.txt", 1000)); });
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(Deserialise(report), Expected(dir.path(), "t.txt", kOld, "File too large"));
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
  EXPECT_EQ(Deserialise(report), Expected(mnt, "t.txt", kOld, "No space left on device"));
}

// Runs `body` in a child that, when the test runs as root, has become an unprivileged user
// (root ignores permissions). Returns what the body returned, or "skip: ..." .
std::string AsUnprivileged(uid_t uid, const std::function<std::string()>& body) {
  const bool root = ::geteuid() == 0;
  return RunInChild([&]() -> std::string {
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) {
      return "skip: cannot become an unprivileged user";
    }
    return body();
  });
}

// Saving behaves as truncating the file would: a writable file in a folder the user may not
// write is written in place; a file the user may not write is refused with the create error.
TEST(WriteFileAtomic, WritableFileInAReadOnlyFolderIsWrittenAndAReadOnlyFileRefused) {
  TempDir dir;
  const fs::path folder = dir / "ro";
  fs::create_directory(folder);
  const fs::path tmp = dir / "tmp";  // the temporary folder while the folder takes no new name
  fs::create_directory(tmp);
  WriteRaw(folder / "t.txt", kOld);
  WriteRaw(dir / "r.txt", kOld);
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const fs::path& p : {dir.path(), folder, folder / "t.txt", dir / "r.txt", tmp}) {
      ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
    }
  }
  ASSERT_EQ(::chmod((folder / "t.txt").c_str(), 0640), 0);
  ASSERT_EQ(::chmod((dir / "r.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const std::string written = AsUnprivileged(kNobody, [&]() -> std::string {
    if (::access((folder / "t.txt").c_str(), W_OK) != 0) return "skip: file not writable";
    return Serialise(SaveAndLook(folder, "t.txt", 1));
  });
  const std::string refused = AsUnprivileged(kNobody, [&]() -> std::string {
    if (::access((dir / "r.txt").c_str(), W_OK) == 0) return "skip: a read-only file is writable";
    return Serialise(SaveAndLook(dir.path(), "r.txt", 1));
  });
  ::unsetenv("TMPDIR");
  ::chmod(folder.c_str(), 0755);
  if (written.rfind("skip: ", 0) == 0) GTEST_SKIP() << written;
  EXPECT_EQ(Deserialise(written),
            (SaveOutcome{"no error", std::string(99, 'x') + "\r\n", {"t.txt"}}));
  EXPECT_EQ(Mode(folder / "t.txt"), 0640u);
  EXPECT_EQ(Listing(tmp), Names{});
  if (refused.rfind("skip: ", 0) == 0) GTEST_SKIP() << refused;
  SaveOutcome o = Deserialise(refused);
  EXPECT_EQ(o.error,
            "ファイル " + (dir / "r.txt").string() + " を作成できません: Permission denied");
  EXPECT_EQ(o.old_content, kOld);
}

TEST(WriteFileAtomic, HardLinksStayOneFile) {
  TempDir dir;
  WriteRaw(dir / "t.txt", kOld);
  fs::create_hard_link(dir / "t.txt", dir / "u.txt");
  struct stat before {};
  ASSERT_EQ(::stat((dir / "t.txt").c_str(), &before), 0);
  WriteFileAtomic(dir / "t.txt", "new");
  EXPECT_EQ(ReadRaw(dir / "u.txt"), "new");
  struct stat after {};
  ASSERT_EQ(::stat((dir / "t.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(Listing(dir.path()), (Names{"t.txt", "u.txt"}));
}

// The owner and group of a replaced file stay: given to the new file where this user may (root
// here), else the file is written in place (a user who may write another user's file).
TEST(WriteFileAtomic, OwnerAndGroupStay) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "files of another owner can only be made as root (CI runs the tests as root)";
  }
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const fs::path path = dir / "t.txt";
  WriteRaw(path, kOld);
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody - 1), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0646), 0);
  WriteFileAtomic(path, "by root");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody - 1);
  EXPECT_EQ(st.st_mode & 07777, 0646u);
  EXPECT_EQ(ReadRaw(path), "by root");

  const std::string report = AsUnprivileged(
      kNobody - 2, [&]() -> std::string { return Serialise(SaveAndLook(dir.path(), "t.txt", 1)); });
  ASSERT_EQ(Deserialise(report).error, "no error");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody - 1);
  EXPECT_EQ(ReadRaw(path), std::string(99, 'x') + "\r\n");
  EXPECT_EQ(Listing(dir.path()), Names{"t.txt"});
}

// A killed save leaves its temporary file; the next save of the same target removes it. It
// leaves alone: a copy of the old content (left when a save in place was killed: it may be the only
// one), another target's temporary file, a live save's (locked) one, and a user's file whose name
// only resembles the form.
TEST(WriteFileAtomic, RemovesOnlyAnUnlockedTemporaryFileOfItsOwnForm) {
  TempDir dir;
  WriteRaw(dir / "t.txt", kOld);
  WriteRaw(dir / ".t.txt~kormo-new0", "half");
  WriteRaw(dir / ".t.txt~kormo-new1", "live");
  WriteRaw(dir / ".t.txt~kormo-old0", kOld);
  WriteRaw(dir / ".u.txt~kormo-new0", "another file's");
  WriteRaw(dir / ".t.txt.kormo-backup", "the user's");
  WriteRaw(dir / ".t.txt~kormo-newer", "the user's too");
  const int live = ::open((dir / ".t.txt~kormo-new1").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  WriteFileAtomic(dir / "t.txt", "new");
  ::close(live);
  EXPECT_EQ(ReadRaw(dir / "t.txt"), "new");
  EXPECT_EQ(Listing(dir.path()),
            (Names{".t.txt.kormo-backup", ".t.txt~kormo-new1", ".t.txt~kormo-newer",
                   ".t.txt~kormo-old0", ".u.txt~kormo-new0", "t.txt"}));
}

// The clean-up of leftovers looks only at the names its own form can take: no save lists the
// folder, so a save beside ten thousand files costs what one beside ten does (the figures are
// bench/save_bench.cpp's). A save, a plan's commit and a leftover taken away, all without a list.
TEST(WriteFileAtomic, NoSaveListsItsFolder) {
  TempDir dir;
  for (int i = 0; i < 50; ++i) WriteRaw(dir / ("other" + std::to_string(i) + ".txt"), "x");
  WriteRaw(dir / "t.txt", kOld);
  WriteRaw(dir / ".t.txt~kormo-new0", "a killed run's");
  FaultyFileSystem recording;
  ScopedFileSystem scope(recording);
  WriteFileAtomic(dir / "t.txt", "new");
  WritePlan plan(dir.path());
  const std::size_t file = plan.AddFile("u.txt", {std::nullopt, "u.txt~"});
  {
    PlanCommit commit(plan);
    commit.Write(file, "u");
    commit.Commit();
  }
  EXPECT_EQ(ReadRaw(dir / "t.txt"), "new");
  EXPECT_EQ(ReadRaw(dir / "u.txt"), "u");
  EXPECT_FALSE(fs::exists(dir / ".t.txt~kormo-new0"));
  EXPECT_FALSE(recording.Ran("List"));
}

// Read-only is what the mode bits say, for root too (whom the access check would let write).
TEST(WriteFileAtomic, RefusesAFileWithoutAnyWriteBit) {
  TempDir dir;
  WriteRaw(dir / "t.txt", kOld);
  ASSERT_EQ(::chmod((dir / "t.txt").c_str(), 0444), 0);
  try {
    WriteFileAtomic(dir / "t.txt", "new");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ファイル " + (dir / "t.txt").string() + " を作成できません: Permission denied");
  }
  EXPECT_EQ(ReadRaw(dir / "t.txt"), kOld);
  EXPECT_EQ(Listing(dir.path()), Names{"t.txt"});
}

// Two saves of one target side by side each keep their own temporary file.
TEST(WriteFileAtomic, TwoWritersOfOneTargetBothCommit) {
  TempDir dir;
  AtomicFileWriter first(dir / "t.txt");
  AtomicFileWriter second(dir / "t.txt");
  first.Write("one");
  second.Write("two");
  first.Commit();
  second.Commit();
  EXPECT_EQ(ReadRaw(dir / "t.txt"), "two");
  EXPECT_EQ(Listing(dir.path()), Names{"t.txt"});
}

TEST(WriteFileAtomic, RefusesAFifoOrAFolderAsTarget) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  try {
    WriteFileAtomic(dir / "pipe", "x");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ファイル " + (dir / "pipe").string() + " を作成できません: " + NotARegularFile());
  }
}

// A file over the limit is refused before its bytes are held: a sparse 3 GiB file costs nothing.
TEST(ReadFileBytes, RefusesAFileOverTheLimitBeforeReadingIt) {
  TempDir dir;
  WriteRaw(dir / "huge", "");
  ASSERT_EQ(::truncate((dir / "huge").c_str(), 3ll << 30), 0);
  try {
    ReadFileBytes(dir / "huge");
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ファイル " + (dir / "huge").string() +
                  " は開けません: 大きすぎます (1024 MiB を超えるファイルは読み込みません)");
  }
}

// Names that cannot be read as a file, with the reason the error gives; none of them waits.
std::vector<std::pair<fs::path, std::string>> OpenErrors(const TempDir& dir) {
  const std::string not_regular = NotARegularFile();
  ::mkfifo((dir / "pipe").c_str(), 0600);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (dir / "sock").string();
  if (sock < 0 || sock_path.size() >= sizeof addr.sun_path) {
    throw std::runtime_error("no socket at " + sock_path);
  }
  sock_path.copy(addr.sun_path, sock_path.size());
  const bool bound = ::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(sock);
  if (!bound) throw std::runtime_error("no socket at " + sock_path);
  fs::create_symlink("/dev/zero", dir / "zero-link");
  return {{dir / "missing", "No such file or directory"},
          {dir.path(), "Is a directory"},
          {dir / "pipe", not_regular},
          {dir / "sock", "No such device or address"},  // a socket cannot be opened at all
          {"/dev/zero", not_regular},
          {dir / "zero-link", not_regular}};
}

TEST(ReadFileBytes, ReadsEveryByteAndRaisesTheOpenError) {
  TempDir dir;
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  all += std::string(200000, 'z');  // more than one read
  WriteRaw(dir / "all.bin", all);
  EXPECT_EQ(ReadFileBytes(dir / "all.bin"), all);

  for (const auto& [path, reason] : OpenErrors(dir)) {
    SCOPED_TRACE(path.string());
    try {
      ReadFileBytes(path);
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + path.string() + " は開けません: " + reason);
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
  const std::string report = RunWithFileSizeLimit([&] {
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
  EXPECT_EQ(Deserialise(report), Expected(dir.path(), "t.txt", kOld, "File too large"));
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

  for (const auto& [path, reason] : OpenErrors(dir)) {
    SCOPED_TRACE(path.string());
    try {
      FileReader r(path);
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + path.string() + " は開けません: " + reason);
    }
  }
}

// A save in place (the file has a second link) that fails, and whose old content cannot be put back
// either, leaves a copy of that content and names it in the message, quoted as every name is.
TEST(WriteFileAtomic, AFailedSaveInPlaceNamesTheCopyItLeaves) {
  TempDir dir;
  const fs::path target = dir / "a\nb.txt";
  WriteRaw(target, kOld);
  fs::create_hard_link(target, dir / "second-link.txt");
  FaultyFileSystem faulty;
  faulty.FailEvery("OpenForWriting", EIO, "b.txt");
  {
    ScopedFileSystem scope(faulty);
    try {
      WriteFileAtomic(target, "new\r\n");
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()),
                "ファイル " + ShowPath(target) + " を作成できません: " + SystemReason(EIO) +
                    " (元の内容は " + ShowPath(dir / TemporaryName("a\nb.txt", "kept", 0)) +
                    " に残っています)");
    }
  }
  EXPECT_EQ(ReadRaw(dir / TemporaryName("a\nb.txt", "kept", 0)), kOld);
}

}  // namespace
}  // namespace kormo
