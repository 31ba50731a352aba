#include "text/file_io.h"

#include <cerrno>
#include <random>
#include <string>

#include "text/file_error.h"
#include "text/file_system.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

// Closes a file of `fs` when it goes out of scope.
class OpenFile {
 public:
  OpenFile(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { fs_.Close(file_); }
  FileHandle get() const { return file_; }

 private:
  FileSystem& fs_;
  FileHandle file_;
};

// Writes all of `bytes`, continuing after short writes. Returns 0 or the errno value.
int WriteAll(FileSystem& fs, FileHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t n = 0;
    if (const int error = fs.Write(file, bytes.data(), bytes.size(), &n); error != 0) return error;
    if (n == 0) return EIO;  // no progress: give up rather than spin
    bytes.remove_prefix(n);
  }
  return 0;
}

// How much a long save writes before it sends that part on to disk.
constexpr std::uint64_t kWritebackStep = std::uint64_t{2} << 20;

// Six letters or digits, as the temporary names of a save end.
std::string RandomSuffix() {
  static constexpr char kChars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string s(6, ' ');
  for (char& c : s) c = kChars[pick(random)];
  return s;
}

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

}  // namespace

std::string ReadFileBytes(const fs::path& path) {
  FileSystem& fs = CurrentFileSystem();
  FileHandle handle = -1;
  if (fs.OpenForReading(path, &handle) != 0) throw EFOpenError(path);
  OpenFile file(fs, handle);
  FileInfo info;
  if (fs.StatOpen(file.get(), &info) != 0 || info.type == FileType::kDirectory) {
    throw EFOpenError(path);
  }
  std::string data;
  if (info.type == FileType::kRegular && info.size > 0) {
    data.reserve(static_cast<std::size_t>(info.size));
  }
  char buf[1 << 16];
  for (;;) {
    std::size_t n = 0;
    if (fs.Read(file.get(), buf, sizeof buf, &n) != 0) throw EFOpenError(path);
    if (n == 0) break;
    data.append(buf, n);
  }
  return data;
}

FileReader::FileReader(const fs::path& path) : path_(path), fs_(&CurrentFileSystem()) {
  if (fs_->OpenForReading(path, &file_) != 0) throw EFOpenError(path);
  FileInfo info;
  if (fs_->StatOpen(file_, &info) != 0 || info.type == FileType::kDirectory) {
    fs_->Close(file_);
    throw EFOpenError(path);
  }
}

FileReader::~FileReader() { fs_->Close(file_); }

std::size_t FileReader::Read(char* buf, std::size_t size) {
  std::size_t got = 0;
  // A short read is not the end: only a read that returns nothing is.
  while (got < size) {
    std::size_t n = 0;
    if (fs_->Read(file_, buf + got, size - got, &n) != 0) throw EFOpenError(path_);
    if (n == 0) break;
    got += n;
  }
  return got;
}

AtomicFileWriter::AtomicFileWriter(const fs::path& target)
    : target_(target), fs_(&CurrentFileSystem()) {
  // A link is written through, so the user's link stays a link and its target gets the content.
  path_ = target;
  FileInfo link;
  if (fs_->LinkStat(target, &link) == 0 && link.type == FileType::kSymlink) {
    fs::path resolved;
    if (fs_->ResolveLinks(target, &resolved) != 0) throw EFCreateError(target);
    path_ = resolved;
  }
  const fs::path folder = FolderOf(path_);
  FileInfo info;
  const bool exists = fs_->Stat(path_, &info) == 0;
  if (exists && info.type == FileType::kDirectory) throw EFCreateError(target);
  mode_ = exists ? info.mode : (0666 & ~fs_->CreationMask());

  // The temporary name carries the target's name where it fits in a file name's 255 bytes.
  std::string stem(".");
  stem += path_.filename().string();
  stem += ".kormo-";
  if (stem.size() + 6 > 255) stem = ".kormo-";
  for (int attempt = 0;; ++attempt) {
    temp_ = folder / (stem + RandomSuffix());
    const int error = fs_->CreateNew(temp_, 0600, &file_);
    if (error == 0) break;
    if (error != EEXIST || attempt == 100) throw EFCreateError(target);
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (file_ >= 0) fs_->Close(file_);
  if (!committed_) fs_->Remove(temp_);
}

void AtomicFileWriter::Fail() {
  broken_ = true;
  throw EFCreateError(target_);
}

void AtomicFileWriter::Write(std::string_view bytes) {
  if (broken_ || committed_ || WriteAll(*fs_, file_, bytes) != 0) Fail();
  written_ += bytes.size();
  if (written_ - hinted_ >= kWritebackStep) StartWriteback();
}

void AtomicFileWriter::StartWriteback() {
  // Only starts the writing: the sync at Commit still decides whether the save is durable. A
  // write error the disk reports already is a failed save.
  if (writeback_hint_) {
    const int error = fs_->StartWriteback(file_, hinted_, written_ - hinted_);
    if (error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ESPIPE) {
      writeback_hint_ = false;  // no such hint here: Commit's sync does all the writing
    } else if (error != 0 && error != EINTR) {
      Fail();
    }
  }
  hinted_ = written_;
}

void AtomicFileWriter::Commit() {
  if (broken_ || committed_) Fail();
  if (fs_->SetMode(file_, mode_) != 0) Fail();
  if (fs_->Sync(file_) != 0) Fail();
  const FileHandle file = file_;
  file_ = -1;
  if (fs_->Close(file) != 0) Fail();
  if (fs_->Rename(temp_, path_) != 0) Fail();
  committed_ = true;
  // The new name is only durable once the folder is synced; a failure here is a failed save too,
  // although the new content is already in place.
  if (fs_->SyncFolder(FolderOf(path_)) != 0) throw EFCreateError(target_);
}

void WriteFileAtomic(const fs::path& target_path, std::string_view bytes) {
  AtomicFileWriter writer(target_path);
  writer.Write(bytes);
  writer.Commit();
}

bool FileExists(const fs::path& path) {
  FileInfo info;
  return CurrentFileSystem().Stat(path, &info) == 0 && info.type != FileType::kDirectory;
}

bool CreateFolder(const fs::path& path) {
  FileSystem& fs = CurrentFileSystem();
  const int error = fs.CreateFolder(path);
  if (error == 0) return true;
  FileInfo info;
  return error == EEXIST && fs.Stat(path, &info) == 0 && info.type == FileType::kDirectory;
}

}  // namespace kormo
