#include "text/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "text/file_error.h"

namespace kormo {
namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  bool Close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// Removes the temporary file unless the save went through.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard() {
    if (!committed_) ::unlink(path_.c_str());
  }
  void Commit() { committed_ = true; }

 private:
  std::string path_;
  bool committed_ = false;
};

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

mode_t CurrentUmask() {
  mode_t old = ::umask(0);
  ::umask(old);
  return old;
}

}  // namespace

std::string ReadFileBytes(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw EFOpenError(path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) throw EFOpenError(path);
  std::string data;
  if (S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFOpenError(path);
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

void WriteFileAtomic(const std::filesystem::path& target_path, std::string_view bytes) {
  namespace fs = std::filesystem;
  // A link is written through, so the user's link stays a link and its target gets the content.
  fs::path path = target_path;
  std::error_code ec;
  if (fs::is_symlink(target_path, ec)) {
    fs::path resolved = fs::weakly_canonical(target_path, ec);
    if (ec) throw EFCreateError(target_path);
    path = resolved;
  }
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) throw EFCreateError(target_path);
  const mode_t mode = exists ? (target.st_mode & 07777) : (0666 & ~CurrentUmask());

  // The temporary name carries the target's name where it fits in a file name's 255 bytes.
  std::string temp_name = "." + path.filename().string() + ".kormo-XXXXXX";
  if (temp_name.size() > 255) temp_name = ".kormo-XXXXXX";
  std::string temp = (folder / temp_name).string();
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) throw EFCreateError(target_path);
  TempFileGuard guard(temp);
  if (!WriteAll(fd.get(), bytes)) throw EFCreateError(target_path);
  if (::fchmod(fd.get(), mode) != 0) throw EFCreateError(target_path);
  if (::fsync(fd.get()) != 0) throw EFCreateError(target_path);
  if (!fd.Close()) throw EFCreateError(target_path);
  if (::rename(temp.c_str(), path.c_str()) != 0) throw EFCreateError(target_path);
  guard.Commit();
  // The new name is only durable once the folder is synced; a failure here is a failed save too,
  // although the new content is already in place.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) throw EFCreateError(target_path);
}

bool FileExists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  struct stat st {};
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kormo
