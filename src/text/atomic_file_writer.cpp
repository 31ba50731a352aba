// AtomicFileWriter and WriteFileAtomic (declared in file_io.h): the save by a temporary file,
// renamed over the target or copied into it in place.
#include "text/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include "text/file_error.h"
#include "text/file_io_internal.h"
#include "text/file_system.h"
#include "text/stop_request.h"

namespace kormo {

using file_io_internal::FolderOf;
using file_io_internal::IsMissing;
using file_io_internal::OpenFile;
using file_io_internal::WriteAll;

namespace {

namespace fs = std::filesystem;

// How much a long save writes before it sends that part on to disk.
constexpr std::uint64_t kWritebackStep = std::uint64_t{2} << 20;
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;
constexpr std::string_view kTempMark = ".kormo-";
constexpr std::size_t kSuffixLength = 6;

// Six letters or digits, as the temporary names of a save end.
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string s(kSuffixLength, ' ');
  for (char& c : s) c = kChars[pick(random)];
  return s;
}

bool IsSuffix(std::string_view s) {
  if (s.size() != kSuffixLength) return false;
  for (const char c : s) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}
// The folder for a temporary file when the target's own folder takes none.
fs::path TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
}

// Creates "<folder>/<stem><six random characters>" with mode 0600.
int CreateTemporary(FileSystem& fs, const fs::path& folder, const std::string& stem, fs::path* made,
                    FileHandle* file) {
  for (int attempt = 0;; ++attempt) {
    *made = folder / (stem + RandomSuffix());
    const int error = fs.CreateNew(*made, 0600, file);
    if (error != EEXIST || attempt == 100) return error;
  }
}
// Copies what is left to read of `in` to `out`, cuts `out` there and syncs it. Returns 0 or the
// errno value.
int CopyAll(FileSystem& fs, FileHandle in, FileHandle out) {
  std::string piece(kCopyPiece, '\0');
  std::uint64_t total = 0;
  for (;;) {
    std::size_t n = 0;
    if (const int error = fs.Read(in, piece.data(), piece.size(), &n); error != 0) return error;
    if (n == 0) break;
    if (const int error = WriteAll(fs, out, std::string_view(piece.data(), n)); error != 0) {
      return error;
    }
    total += n;
  }
  if (const int error = fs.Truncate(out, total); error != 0) return error;
  return fs.Sync(out);
}

// Replaces the content of the existing file `to` by that of `from`, in place: `to` keeps its
// name, links, owner and mode. Returns 0 or the errno value.
int CopyInto(FileSystem& fs, const fs::path& from, const fs::path& to) {
  FileHandle in_handle = -1;
  if (const int error = fs.OpenForReading(from, &in_handle); error != 0) return error;
  OpenFile in(fs, in_handle);
  FileHandle out_handle = -1;
  if (const int error = fs.OpenForWriting(to, &out_handle); error != 0) return error;
  OpenFile out(fs, out_handle);
  if (const int error = CopyAll(fs, in.get(), out.get()); error != 0) return error;
  return out.Close();
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const fs::path& target)
    : target_(target), fs_(&CurrentFileSystem()) {
  // A link is written through, so the user's link stays a link and its target gets the content.
  path_ = target;
  FileInfo link;
  const int link_error = fs_->LinkStat(target, &link);
  if (link_error != 0 && !IsMissing(link_error)) {
    throw EFCreateError(target, SystemReason(link_error));
  }
  if (link_error == 0 && link.type == FileType::kSymlink) {
    fs::path resolved;
    if (const int error = fs_->ResolveLinks(target, &resolved); error != 0) {
      throw EFCreateError(target, SystemReason(error));
    }
    path_ = resolved;
  }
  const fs::path folder = FolderOf(path_);
  FileInfo info;
  const int stat_error = fs_->Stat(path_, &info);
  if (stat_error != 0 && !IsMissing(stat_error)) {
    throw EFCreateError(target, SystemReason(stat_error));
  }
  const bool exists = stat_error == 0;
  if (exists && info.type == FileType::kDirectory)
    throw EFCreateError(target, SystemReason(EISDIR));
  if (exists && info.type != FileType::kRegular) {
    throw EFCreateError(target, std::string(kNotARegularFile));
  }
  // What truncating the file would refuse is refused: a file this user may not write.
  if (exists) {
    if (const int error = fs_->CheckWritable(path_); error != 0) {
      throw EFCreateError(target, SystemReason(error));
    }
  }

  const std::string stem = TempStem(folder);
  int error = CreateTemporary(*fs_, folder, stem, &temp_, &file_);
  // Without a new name in the folder the file can still be written in place, as truncating it
  // would; the new content waits in the temporary folder meanwhile.
  if (exists && (error == EACCES || error == EPERM)) {
    in_place_ = true;
    error = CreateTemporary(*fs_, TemporaryFolder(), std::string(kTempMark), &temp_, &file_);
  }
  if (error != 0) throw EFCreateError(target, SystemReason(error));
  try {
    TakeOver(exists, info);
  } catch (...) {
    fs_->Close(file_);
    fs_->Remove(temp_);
    throw;
  }
}

AtomicFileWriter::AtomicFileWriter(const fs::path& target, const FileInfo& like)
    : target_(target), path_(target), fs_(&CurrentFileSystem()) {
  FileInfo info;
  const int link_error = fs_->LinkStat(target, &info);
  if (link_error != 0 && !IsMissing(link_error)) {
    throw EFCreateError(target, SystemReason(link_error));
  }
  if (link_error == 0 && info.type == FileType::kDirectory) {
    throw EFCreateError(target, SystemReason(EISDIR));
  }
  const fs::path folder = FolderOf(path_);
  const std::string stem = TempStem(folder);
  if (const int error = CreateTemporary(*fs_, folder, stem, &temp_, &file_); error != 0) {
    throw EFCreateError(target, SystemReason(error));
  }
  try {
    TakeOverCopy(like);
  } catch (...) {
    fs_->Close(file_);
    fs_->Remove(temp_);
    throw;
  }
}

void AtomicFileWriter::TakeOverCopy(const FileInfo& like) {
  unsigned mode = like.mode & 0777;
  FileInfo mine;
  int error = fs_->StatOpen(file_, &mine);
  if (error == 0 && (mine.uid != like.uid || mine.gid != like.gid) &&
      fs_->SetOwner(file_, like.uid, like.gid) != 0) {
    // Not allowed to give the file away: it stays this user's. Its group, where it cannot be
    // the original's, must not get the original group's rights.
    if (mine.gid != like.gid && fs_->SetOwner(file_, mine.uid, like.gid) != 0) mode &= ~0070u;
  }
  if (error == 0) error = fs_->SetMode(file_, mode);
  if (error != 0) Fail(error);
}

void AtomicFileWriter::TakeOver(bool exists, const FileInfo& info) {
  int error = 0;
  if (!exists) {
    error = fs_->SetMode(file_, 0666 & ~fs_->CreationMask());
  } else if (info.links > 1) {
    in_place_ = true;  // a rename would part the file from its other names
  } else if (!in_place_) {
    // The new file takes the target's owner, group and mode from the start; where this user may
    // not give it the owner or group, the target is written in place instead.
    FileInfo mine;
    error = fs_->StatOpen(file_, &mine);
    if (error == 0 && (mine.uid != info.uid || mine.gid != info.gid)) {
      error = fs_->SetOwner(file_, info.uid, info.gid);
      if (error == EPERM) {
        in_place_ = true;
        error = 0;
      }
    }
    if (error == 0 && !in_place_) error = fs_->SetMode(file_, info.mode);
  }
  if (error != 0) Fail(error);
}

// The temporary name carries the target's name where it fits in a file name's 255 bytes; a
// leftover of a killed run under that name is removed first.
std::string AtomicFileWriter::TempStem(const fs::path& folder) {
  std::string stem(".");
  stem += path_.filename().string();
  stem += kTempMark;
  if (stem.size() + kSuffixLength > 255) return std::string(kTempMark);
  RemoveLeftovers(folder, stem);
  return stem;
}

void AtomicFileWriter::RemoveLeftovers(const fs::path& folder, const std::string& stem) {
  // A run that was killed leaves its temporary file behind; the next save of the same target
  // takes it away. Failing to is no failure of this save.
  std::vector<std::string> names;
  if (fs_->List(folder, &names) != 0) return;
  for (const std::string& name : names) {
    if (name.size() == stem.size() + kSuffixLength && name.compare(0, stem.size(), stem) == 0 &&
        IsSuffix(std::string_view(name).substr(stem.size()))) {
      fs_->Remove(folder / name);
    }
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (file_ >= 0) fs_->Close(file_);
  if (!renamed_) fs_->Remove(temp_);
}

void AtomicFileWriter::Fail(int error, const std::string& more) {
  // A writer used after a failure reports that failure again.
  if (error == 0) error = error_;
  error_ = error;
  broken_ = true;
  std::string reason = SystemReason(error);
  if (!more.empty()) reason += more;
  throw EFCreateError(target_, reason);
}

void AtomicFileWriter::StopIfRequested() {
  if (const int signal = StopRequested(); signal != 0) {
    broken_ = true;
    error_ = EINTR;
    throw EStopped(signal);
  }
}

void AtomicFileWriter::Write(std::string_view bytes) {
  if (broken_ || committed_ || staged_) Fail(0);
  StopIfRequested();
  if (const int error = WriteAll(*fs_, file_, bytes); error != 0) Fail(error);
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
      Fail(error);
    }
  }
  hinted_ = written_;
}

void AtomicFileWriter::Stage() {
  if (broken_ || committed_) Fail(0);
  if (staged_) return;
  // The last point where stopping leaves the target as it was.
  StopIfRequested();
  // Content copied in place is synced in the target itself.
  if (!in_place_) {
    if (const int error = fs_->Sync(file_); error != 0) Fail(error);
  }
  const FileHandle file = file_;
  file_ = -1;
  if (const int error = fs_->Close(file); error != 0) Fail(error);
  staged_ = true;
}

void AtomicFileWriter::Commit() {
  Stage();
  if (in_place_) {
    CommitInPlace();
    return;
  }
  if (const int error = fs_->Rename(temp_, path_); error != 0) Fail(error);
  renamed_ = true;
  committed_ = true;
  // The new name is only durable once the folder is synced; a failure here is a failed save too,
  // although the new content is already in place.
  if (const int error = fs_->SyncFolder(FolderOf(path_)); error != 0) {
    throw EFCreateError(target_, SystemReason(error));
  }
}

void AtomicFileWriter::CommitInPlace() {
  // A copy of the old content first, synced, so that a failure while the target is rewritten can
  // be undone, and a crash leaves the old content on disk.
  const fs::path folder = FolderOf(path_);
  const std::string stem = "." + path_.filename().string() + ".kormo-old-";
  fs::path copy;
  FileHandle copy_handle = -1;
  int error = stem.size() + kSuffixLength > 255
                  ? ENAMETOOLONG
                  : CreateTemporary(*fs_, folder, stem, &copy, &copy_handle);
  if (error == EACCES || error == EPERM || error == ENAMETOOLONG) {
    error = CreateTemporary(*fs_, TemporaryFolder(), ".kormo-old-", &copy, &copy_handle);
  }
  if (error != 0) Fail(error);
  {
    OpenFile copy_file(*fs_, copy_handle);
    FileHandle old_handle = -1;
    error = fs_->OpenForReading(path_, &old_handle);
    if (error == 0) {
      OpenFile old_file(*fs_, old_handle);
      error = CopyAll(*fs_, old_file.get(), copy_file.get());
    }
    if (error == 0) error = copy_file.Close();
  }
  if (error != 0) {
    fs_->Remove(copy);
    Fail(error);
  }

  error = CopyInto(*fs_, temp_, path_);
  if (error != 0) {
    if (CopyInto(*fs_, copy, path_) == 0) {
      fs_->Remove(copy);
      Fail(error);
    }
    Fail(error, " (元の内容は " + copy.string() + " に残っています)");
  }
  committed_ = true;
  fs_->Remove(copy);
}

void WriteFileAtomic(const fs::path& target_path, std::string_view bytes) {
  AtomicFileWriter writer(target_path);
  writer.Write(bytes);
  writer.Commit();
}
}  // namespace kormo
