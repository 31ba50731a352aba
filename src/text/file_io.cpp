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

// How much a long save writes before it sends that part on to disk.
constexpr std::uint64_t kWritebackStep = std::uint64_t{2} << 20;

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

FileReader::FileReader(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw EFOpenError(path);
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd_);
    throw EFOpenError(path);
  }
}

FileReader::~FileReader() { ::close(fd_); }

std::size_t FileReader::Read(char* buf, std::size_t size) {
  std::size_t got = 0;
  // A short read is not the end: only a read that returns nothing is.
  while (got < size) {
    const ssize_t n = ::read(fd_, buf + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFOpenError(path_);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& target) : target_(target) {
  namespace fs = std::filesystem;
  // A link is written through, so the user's link stays a link and its target gets the content.
  path_ = target;
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec) throw EFCreateError(target);
    path_ = resolved;
  }
  const fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
  struct stat st {};
  const bool exists = ::stat(path_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw EFCreateError(target);
  mode_ = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());

  // The temporary name carries the target's name where it fits in a file name's 255 bytes.
  std::string temp_name(".");
  temp_name += path_.filename().string();
  temp_name += ".kormo-XXXXXX";
  if (temp_name.size() > 255) temp_name = ".kormo-XXXXXX";
  temp_ = (folder / temp_name).string();
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) throw EFCreateError(target);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFileWriter::Fail() {
  broken_ = true;
  throw EFCreateError(target_);
}

void AtomicFileWriter::Write(std::string_view bytes) {
  if (broken_ || committed_ || !WriteAll(fd_, bytes)) Fail();
  written_ += bytes.size();
  if (written_ - hinted_ >= kWritebackStep) StartWriteback();
}

void AtomicFileWriter::StartWriteback() {
#if defined(__linux__)
  // Only starts the writing: the sync at Commit still decides whether the save is durable. A
  // write error the disk reports already is a failed save.
  if (writeback_hint_ &&
      ::sync_file_range(fd_, static_cast<off_t>(hinted_), static_cast<off_t>(written_ - hinted_),
                        SYNC_FILE_RANGE_WRITE) != 0) {
    if (errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == ESPIPE) {
      writeback_hint_ = false;  // no such hint here: Commit's sync does all the writing
    } else if (errno != EINTR) {
      Fail();
    }
  }
#endif
  hinted_ = written_;
}

void AtomicFileWriter::Commit() {
  namespace fs = std::filesystem;
  if (broken_ || committed_) Fail();
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) Fail();
  if (::fsync(fd_) != 0) Fail();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail();
  if (::rename(temp_.c_str(), path_.c_str()) != 0) Fail();
  committed_ = true;
  // The new name is only durable once the folder is synced; a failure here is a failed save too,
  // although the new content is already in place.
  const fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) throw EFCreateError(target_);
}

void WriteFileAtomic(const std::filesystem::path& target_path, std::string_view bytes) {
  AtomicFileWriter writer(target_path);
  writer.Write(bytes);
  writer.Commit();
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
