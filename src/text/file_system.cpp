/*
 * Answers every FileSystem call with the matching POSIX call and keeps the pointer that decides
 * which FileSystem callers get. CurrentFileSystem() gives the one installed by a ScopedFileSystem,
 * or else the single host object. Open files are plain descriptors: an open call hands one out,
 * the other calls take it, and Close ends it. The stat calls meet in StatWithFlags and InfoOf, the
 * non-waiting opens in OpenInNoWait, so link and blocking rules are set by the flags passed down.
 * Failures come back as errno values, which must be picked up before another system call can
 * change errno.
 */
#include "text/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#if !defined(__EMSCRIPTEN__)
#include <sys/xattr.h>
#endif
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace kormo {
namespace {

namespace fs = std::filesystem;

// Null stands for the host's file system, so nothing has to be constructed before the first
// lookup. The pointer does not own its object.
std::atomic<FileSystem*> current_file_system{nullptr};

// The S_IS macros compare the whole type field, so the order of the tests does not matter.
// kSymlink can come out only when the stat did not follow links.
FileType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kRegular;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  if (S_ISLNK(mode)) return FileType::kSymlink;
  if (S_ISFIFO(mode)) return FileType::kFifo;
  if (S_ISCHR(mode)) return FileType::kCharDevice;
  if (S_ISBLK(mode)) return FileType::kBlockDevice;
  if (S_ISSOCK(mode)) return FileType::kSocket;
  return FileType::kOther;
}

// Splits st_mode in two: 0100644 gives kRegular and mode 0644, and the 07777 mask keeps the set-id
// and sticky bits. The immutable and append_only flags stay false, since struct stat has no place
// for them.
FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.type = TypeOf(st.st_mode);
  info.mode = st.st_mode & 07777;
  info.uid = st.st_uid;
  info.gid = st.st_gid;
  info.links = st.st_nlink;
  // A negative off_t would turn into a huge unsigned size, so it counts as 0.
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  // Widened to 64 bits before the multiplication, which a 32-bit time_t would overflow. 2 s and 5
  // ns give 2000000005.
  info.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}

#if defined(__linux__) && defined(STATX_ATTR_IMMUTABLE)
// stat, plus the immutable and append-only flags, which only statx shows without opening the
// file. AT_SYMLINK_NOFOLLOW and AT_EMPTY_PATH go in `flags`.
int StatWithFlags(int dir, const char* path, int flags, FileInfo* out) {
  struct statx sx {};
  if (::statx(dir, path, flags, STATX_BASIC_STATS, &sx) != 0) {
    // Only a missing system call leads to the fallback; any other error is the answer about the
    // file itself.
    if (errno != ENOSYS) return errno;
    // A kernel older than statx: the flags stay unknown.
    struct stat st {};
    // With AT_EMPTY_PATH, `dir` is the open file itself and `path` is "", so fstat takes the place
    // of the lookup by name.
    const int rc =
        (flags & AT_EMPTY_PATH) != 0 ? ::fstat(dir, &st) : ::fstatat(dir, path, &st, flags);
    if (rc != 0) return errno;
    *out = InfoOf(st);
    return 0;
  }
  // Copied into a struct stat so that InfoOf stays the one conversion for both ways.
  struct stat st {};
  st.st_mode = sx.stx_mode;
  st.st_uid = sx.stx_uid;
  st.st_gid = sx.stx_gid;
  st.st_nlink = sx.stx_nlink;
  st.st_size = static_cast<off_t>(sx.stx_size);
  // Joins the two halves into one number of the same form as st_dev, so SameFileAs can compare
  // results from either way.
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.st_ino = sx.stx_ino;
  st.st_mtim.tv_sec = sx.stx_mtime.tv_sec;
  st.st_mtim.tv_nsec = sx.stx_mtime.tv_nsec;
  *out = InfoOf(st);
  // Must follow the assignment from InfoOf, which resets both flags. A file system that does not
  // report an attribute leaves its bit clear, so false can also mean unknown.
  out->immutable = (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
  out->append_only = (sx.stx_attributes & STATX_ATTR_APPEND) != 0;
  return 0;
}
#else
// Without the statx attributes both flags stay false, whatever the file has.
int StatWithFlags(int dir, const char* path, int flags, FileInfo* out) {
  struct stat st {};
  const int rc =
      (flags & AT_EMPTY_PATH) != 0 ? ::fstat(dir, &st) : ::fstatat(dir, path, &st, flags);
  if (rc != 0) return errno;
  *out = InfoOf(st);
  return 0;
}
#endif

// For calls that return 0 on success. The call is made while the argument is evaluated, so errno
// is read right after it.
int ErrorOf(int rc) { return rc == 0 ? 0 : errno; }

// Opens `name` relative to `dir` (AT_FDCWD: the working folder) without waiting (a FIFO or a
// device could block the open), then makes the descriptor block again so reads and writes behave
// as on any file.
int OpenInNoWait(int dir, const char* name, int flags, FileHandle* out) {
  int fd;
  do {
    // O_NOCTTY keeps a terminal opened by name from becoming the controlling one. With O_NONBLOCK,
    // opening a FIFO for writing fails with ENXIO when it has no reader, instead of waiting.
    fd = ::openat(dir, name, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  const int fl = ::fcntl(fd, F_GETFL);
  // Clears only O_NONBLOCK and puts the other status flags back as they were read.
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return error;
  }
  *out = fd;
  return 0;
}

int OpenNoWait(const fs::path& path, int flags, FileHandle* out) {
  return OpenInNoWait(AT_FDCWD, path.c_str(), flags, out);
}

// OpenNoWait relative to a folder, never following a link at the name.
int OpenAtNoWait(int dir, const std::string& name, int flags, FileHandle* out) {
  // O_NOFOLLOW covers only the last part of a path, which is enough because `name` is a single
  // part.
  return OpenInNoWait(dir, name.c_str(), flags | O_NOFOLLOW, out);
}

// Has no fields: the state of an open file, its offset included, lives in the kernel behind the
// descriptor. Successive Read or Write calls on one handle therefore carry on where the last one
// stopped.
class PosixFileSystem final : public FileSystem {
 public:
  // Opens FIFOs and devices too; a caller that wants only regular files checks the type with
  // StatOpen afterwards, as OpenRegular does.
  int OpenForReading(const fs::path& path, FileHandle* out) override {
    return OpenNoWait(path, O_RDONLY, out);
  }

  int Read(FileHandle file, char* buf, std::size_t size, std::size_t* got) override {
    for (;;) {
      const ssize_t n = ::read(file, buf, size);
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        return 0;
      }
      // EINTR means that nothing was transferred, so repeating the same call loses no bytes.
      // `*got` is set only on success.
      if (errno != EINTR) return errno;
    }
  }

  int CreateNew(const fs::path& path, unsigned mode, FileHandle* out) override {
    int fd;
    do {
      // O_EXCL makes the check and the creation one step, and a dangling link at the name counts
      // as taken. The file is always a new regular one, so the open needs no O_NONBLOCK.
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    *out = fd;
    return 0;
  }

  int OpenForWriting(const fs::path& path, FileHandle* out) override {
    // Without O_CREAT a missing name gives ENOENT, and without O_TRUNC the old content stays until
    // it is overwritten or truncated.
    return OpenNoWait(path, O_WRONLY, out);
  }

  int Write(FileHandle file, const char* data, std::size_t size, std::size_t* written) override {
    for (;;) {
      const ssize_t n = ::write(file, data, size);
      if (n >= 0) {
        *written = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  }

  // Leaves the file offset where it is, so a later Write continues from there and not from the new
  // end.
  int Truncate(FileHandle file, std::uint64_t size) override {
    int rc;
    do {
      rc = ::ftruncate(file, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return ErrorOf(rc);
  }

  int Sync(FileHandle file) override { return ErrorOf(::fsync(file)); }

  int StartWriteback(FileHandle file, std::uint64_t offset, std::uint64_t size) override {
#if defined(__linux__)
    // Only starts the writing of dirty pages and makes no promise about metadata, so it does not
    // replace Sync.
    return ErrorOf(::sync_file_range(file, static_cast<off_t>(offset), static_cast<off_t>(size),
                                     SYNC_FILE_RANGE_WRITE));
#else
    (void)file;
    (void)offset;
    (void)size;
    return ENOSYS;
#endif
  }

  // Unlike the mode given to CreateNew, this one is not cut by the umask: with umask 022, creating
  // with 0666 gives 0644, while SetMode with 0666 gives 0666.
  int SetMode(FileHandle file, unsigned mode) override {
    return ErrorOf(::fchmod(file, static_cast<mode_t>(mode)));
  }

  // A change of owner can clear the set-id bits, so a caller that sets both should call SetMode
  // last.
  int SetOwner(FileHandle file, unsigned uid, unsigned gid) override {
    return ErrorOf(::fchown(file, static_cast<uid_t>(uid), static_cast<gid_t>(gid)));
  }

  int StatOpen(FileHandle file, FileInfo* out) override {
    // Asks about the descriptor, so the answer stays with the opened file even if its name now
    // leads elsewhere.
    return StatWithFlags(file, "", AT_EMPTY_PATH, out);
  }

  // No retry on EINTR: on Linux the descriptor is gone whatever close returns.
  int Close(FileHandle file) override { return ErrorOf(::close(file)); }

  int Stat(const fs::path& path, FileInfo* out) override {
    return StatWithFlags(AT_FDCWD, path.c_str(), 0, out);
  }

  int LinkStat(const fs::path& path, FileInfo* out) override {
    return StatWithFlags(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, out);
  }

  int ResolveLinks(const fs::path& path, fs::path* out) override {
    std::error_code ec;
    // Resolves the leading part that exists and appends the rest in normalized form, so a target
    // that is yet to be created is no error.
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) return ec.value();
    *out = std::move(resolved);
    return 0;
  }

  int CheckWritable(const fs::path& path) override {
    // AT_EACCESS checks with the effective ids, the ones used by a real open, instead of the real
    // ids that access uses by default.
    return ErrorOf(::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS));
  }

  int Rename(const fs::path& from, const fs::path& to) override {
    return ErrorOf(::rename(from.c_str(), to.c_str()));
  }

  int Remove(const fs::path& path) override { return ErrorOf(::unlink(path.c_str())); }

  int CreateFolder(const fs::path& path) override { return ErrorOf(::mkdir(path.c_str(), 0777)); }

  int SyncFolder(const fs::path& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Taken before the close, whose own result must not hide a failed sync.
    const int error = ErrorOf(::fsync(fd));
    ::close(fd);
    return error;
  }

  int List(const fs::path& folder, std::vector<std::string>* names) override {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return errno;
    names->clear();
    int error = 0;
    for (;;) {
      // readdir returns null both at the end and on failure, and leaves errno alone at the end.
      // Clearing it before each call tells the two apart. After a failure `names` holds what was
      // read so far.
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") names->emplace_back(name);
    }
    ::closedir(dir);
    return error;
  }

  int OpenFolder(const fs::path& path, FileHandle* out) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    *out = fd;
    return 0;
  }

  int OpenFolderAt(FileHandle dir, const std::string& name, FileHandle* out) override {
    // O_NOFOLLOW is the difference from OpenFolder: here a link is refused even when it leads to a
    // folder.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    *out = fd;
    return 0;
  }

  int LinkStatAt(FileHandle dir, const std::string& name, FileInfo* out) override {
    return StatWithFlags(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, out);
  }

  int ReadLinkAt(FileHandle dir, const std::string& name, std::string* out) override {
    std::string buf(256, '\0');
    for (;;) {
      const ssize_t n = ::readlinkat(dir, name.c_str(), buf.data(), buf.size());
      if (n < 0) return errno;
      // readlinkat cuts a long target without an error, so a full buffer may hold only part of it.
      // A target of 256 bytes fills the first buffer, is read again into 512 and is then trimmed
      // to 256.
      if (static_cast<std::size_t>(n) < buf.size()) {
        buf.resize(static_cast<std::size_t>(n));
        *out = std::move(buf);
        return 0;
      }
      buf.resize(buf.size() * 2);
    }
  }

  int CreateNewAt(FileHandle dir, const std::string& name, unsigned mode,
                  FileHandle* out) override {
    int fd;
    do {
      fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    *out = fd;
    return 0;
  }

  int OpenAt(FileHandle dir, const std::string& name, bool write, FileHandle* out) override {
    return OpenAtNoWait(dir, name, write ? O_WRONLY : O_RDONLY, out);
  }

  int RenameAt(FileHandle from_dir, const std::string& from, FileHandle to_dir,
               const std::string& to, bool no_replace) override {
#if defined(__linux__) && defined(SYS_renameat2)
    if (no_replace) {
      constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
      // The kernel checks and renames in one step here, so a name created meanwhile gives EEXIST
      // and is not replaced.
      if (::syscall(SYS_renameat2, from_dir, from.c_str(), to_dir, to.c_str(), kNoReplace) == 0) {
        return 0;
      }
      // A file system without the flag: the name is looked at, then replaced.
      if (errno != EINVAL && errno != ENOSYS) return errno;
    }
#endif
    if (no_replace) {
      struct stat st {};
      // Looks at the name itself, so a dangling link counts as taken; following it would report
      // nothing there, and the rename would replace the link.
      if (::fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    }
    return ErrorOf(::renameat(from_dir, from.c_str(), to_dir, to.c_str()));
  }

  int RemoveAt(FileHandle dir, const std::string& name) override {
    // Without AT_REMOVEDIR a folder is refused; RemoveFolderAt passes that flag and in turn
    // refuses anything but an empty folder.
    return ErrorOf(::unlinkat(dir, name.c_str(), 0));
  }

  int RemoveFolderAt(FileHandle dir, const std::string& name) override {
    return ErrorOf(::unlinkat(dir, name.c_str(), AT_REMOVEDIR));
  }

  int CreateFolderAt(FileHandle dir, const std::string& name, unsigned mode) override {
    return ErrorOf(::mkdirat(dir, name.c_str(), static_cast<mode_t>(mode)));
  }

  int CheckWritableAt(FileHandle dir, const std::string& name) override {
    return ErrorOf(::faccessat(dir, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW));
  }

  int Lock(FileHandle file) override {
    int rc;
    do {
      // The lock belongs to the open file, not to the process, so a second open of the same file
      // conflicts even within this program. It is advisory: it holds back only those who also take
      // it.
      rc = ::flock(file, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return ErrorOf(rc);
  }

#if defined(__EMSCRIPTEN__)
  // The module's memory file system keeps no extended attributes and no ACLs: a file has none,
  // and none can be given.
  int ListAttributes(FileHandle, std::vector<std::string>* names) override {
    names->clear();
    return 0;
  }
  int GetAttribute(FileHandle, const std::string&, std::string*) override { return ENODATA; }
  int SetAttribute(FileHandle, const std::string&, const std::string&) override { return ENOTSUP; }
#else
  int ListAttributes(FileHandle file, std::vector<std::string>* names) override {
    names->clear();
    for (;;) {
      const ssize_t size = ::flistxattr(file, nullptr, 0);
      // A file system without extended attributes counts as a file that has none: success with an
      // empty list.
      if (size < 0) return errno == ENOTSUP ? 0 : errno;
      std::string buf(static_cast<std::size_t>(size), '\0');
      const ssize_t n = ::flistxattr(file, buf.data(), buf.size());
      if (n < 0 && errno == ERANGE) continue;  // grew in between
      if (n < 0) return errno;
      // The names come back to back, each ended by a NUL. For "user.a", NUL, "user.b", NUL, n is
      // 14: the NULs are found at 6 and 13, `at` goes 0, 7, 14, and the loop ends.
      for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
        const std::size_t end = buf.find('\0', at);
        if (end == std::string::npos) break;
        if (end > at) names->emplace_back(buf, at, end - at);
        at = end + 1;
      }
      return 0;
    }
  }

  int GetAttribute(FileHandle file, const std::string& name, std::string* value) override {
    for (;;) {
      const ssize_t size = ::fgetxattr(file, name.c_str(), nullptr, 0);
      if (size < 0) return errno;
      std::string buf(static_cast<std::size_t>(size), '\0');
      const ssize_t n = ::fgetxattr(file, name.c_str(), buf.data(), buf.size());
      // The value grew between the size query and the read, so both are done again.
      if (n < 0 && errno == ERANGE) continue;
      if (n < 0) return errno;
      buf.resize(static_cast<std::size_t>(n));
      *value = std::move(buf);
      return 0;
    }
  }

  int SetAttribute(FileHandle file, const std::string& name, const std::string& value) override {
    // Flags of 0 create the attribute or replace its value. The length is passed along, so a value
    // may contain NUL bytes.
    return ErrorOf(::fsetxattr(file, name.c_str(), value.data(), value.size(), 0));
  }
#endif

  unsigned EffectiveUser() override { return ::geteuid(); }

  unsigned CreationMask() override {
    // Read where the system shows it, so no other thread ever sees a zero umask; setting it and
    // putting it back is the way left on older systems.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned mask = 0;
      bool found = false;
      while (!found && std::fgets(line, sizeof line, status) != nullptr) {
        // The space in the format matches the tab after the colon, and %o reads octal: "Umask:
        // 0022" gives 022, which is 18.
        found = std::sscanf(line, "Umask: %o", &mask) == 1;
      }
      std::fclose(status);
      if (found) return mask & 0777;
    }
    // umask can be read only by setting it, so the old value is put back at once.
    const mode_t old = ::umask(0);
    ::umask(old);
    return old;
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  // Built on the first call, and only once even when several threads call at the same time.
  static PosixFileSystem host;
  return host;
}

FileSystem& CurrentFileSystem() {
  // The acquire pairs with the release in ScopedFileSystem, so a thread that sees the new pointer
  // also sees the object behind it fully set up.
  FileSystem* fs = current_file_system.load(std::memory_order_acquire);
  return fs != nullptr ? *fs : HostFileSystem();
}

// Keeps the pointer it displaced, so scopes can nest but must end in reverse order. Only the
// address of `fs` is stored, so the object must outlive the scope.
ScopedFileSystem::ScopedFileSystem(FileSystem& fs)
    : previous_(current_file_system.exchange(&fs, std::memory_order_acq_rel)) {}

ScopedFileSystem::~ScopedFileSystem() {
  current_file_system.store(previous_, std::memory_order_release);
}

}  // namespace kormo
