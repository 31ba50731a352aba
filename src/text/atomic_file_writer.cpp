// AtomicFileWriter and WriteFileAtomic (declared in file_io.h): the save by a temporary file,
// renamed over the target or copied into it in place.
#include "text/atomic_file_writer.h"

#include "text/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "text/file_error.h"
#include "text/file_io_internal.h"
#include "text/file_system.h"
#include "text/show_path.h"
#include "text/stop_request.h"
#include "text/temp_file.h"
#include "text/message_language.h"

namespace kormo {

using file_io_internal::CopyAll;
using file_io_internal::FolderOf;
using file_io_internal::IsMissing;
using file_io_internal::kWritebackStep;
using file_io_internal::OpenFile;
using file_io_internal::WriteAll;

namespace {

namespace fs = std::filesystem;

// The folder for a temporary file when the target's own folder takes none.
fs::path TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
}

// Replaces the content of the existing file `to` by that of the temporary file `from` in the
// open folder `from_dir`, in place: `to` keeps its name, links, owner and mode. Returns 0 or the
// errno value.
int CopyInto(FileSystem& fs, FileHandle from_dir, const std::string& from, const fs::path& to) {
  FileHandle in_handle = -1;
  if (const int error = fs.OpenAt(from_dir, from, false, &in_handle); error != 0) return error;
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
    throw EFCreateError(target, NotARegularFile());
  }
  // What truncating the file would refuse is refused: a file this user may not write.
  if (exists) {
    if (const int error = fs_->CheckWritable(path_); error != 0) {
      throw EFCreateError(target, SystemReason(error));
    }
  }

  // A file without any write bit is read-only, for root too (whom the check above lets by).
  if (exists && (info.mode & 0222) == 0) throw EFCreateError(target, SystemReason(EACCES));

  int error = OpenTemporary(folder);
  // Without a new name in the folder the file can still be written in place, as truncating it
  // would; the new content waits in the temporary folder meanwhile.
  if (exists && (error == EACCES || error == EPERM)) {
    in_place_ = true;
    error = OpenTemporary(TemporaryFolder());
  }
  if (error != 0) throw EFCreateError(target, SystemReason(error));
  try {
    TakeOver(exists, info);
  } catch (...) {
    Discard();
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
  if (const int error = OpenTemporary(FolderOf(path_)); error != 0) {
    throw EFCreateError(target, SystemReason(error));
  }
  try {
    TakeOverCopy(like);
  } catch (...) {
    Discard();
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

int AtomicFileWriter::OpenTemporary(const fs::path& folder) {
  if (const int error = fs_->OpenFolder(folder, &temp_dir_); error != 0) return error;
  TemporaryFile temp;
  const int error = CreateTemporaryAt(*fs_, temp_dir_, path_.filename().string(), "new", &temp);
  if (error != 0) {
    fs_->Close(temp_dir_);
    temp_dir_ = -1;
    return error;
  }
  temp_ = temp.name;
  file_ = temp.handle;
  return 0;
}

// The temporary file is removed while it is still open, so its lock keeps another run from
// taking the name meanwhile.
void AtomicFileWriter::Discard() {
  if (!renamed_ && file_ >= 0) fs_->RemoveAt(temp_dir_, temp_);
  if (file_ >= 0) fs_->Close(file_);
  file_ = -1;
  if (temp_dir_ >= 0) fs_->Close(temp_dir_);
  temp_dir_ = -1;
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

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
  // The file stays open: its lock keeps other runs from taking it for a leftover until it has
  // its final name. A batch stages many files at once, so the limit of open files is raised.
  RaiseOpenFileLimit();
  staged_ = true;
}

void AtomicFileWriter::Commit() {
  Stage();
  if (in_place_) {
    CommitInPlace();
    return;
  }
  // Renamed while still open and locked: until it has its final name no other run may take the
  // temporary file for a leftover.
  if (const int error =
          fs_->RenameAt(temp_dir_, temp_, temp_dir_, path_.filename().string(), false);
      error != 0) {
    Fail(error);
  }
  renamed_ = true;
  committed_ = true;
  // The content was synced before the rename: closing can report nothing more about it.
  const FileHandle file = file_;
  file_ = -1;
  fs_->Close(file);
  // The new name is only durable once the folder is synced; a failure here is a failed save too,
  // although the new content is already in place.
  if (const int error = fs_->Sync(temp_dir_); error != 0) {
    throw EFCreateError(target_, SystemReason(error));
  }
}

void AtomicFileWriter::CommitInPlace() {
  // A copy of the old content first, synced, so that a failure while the target is rewritten can
  // be undone, and a crash leaves the old content on disk. It lives beside the target where the
  // folder takes one, else in the temporary folder.
  const std::string name = path_.filename().string();
  TemporaryFile copy;
  FileHandle copy_dir = -1;
  fs::path copy_folder_path = FolderOf(path_);
  int error = fs_->OpenFolder(copy_folder_path, &copy_dir);
  if (error == 0) error = CreateTemporaryAt(*fs_, copy_dir, name, "old", &copy);
  if (error == EACCES || error == EPERM) {
    if (copy_dir >= 0) fs_->Close(copy_dir);
    copy_dir = -1;
    copy_folder_path = TemporaryFolder();
    error = fs_->OpenFolder(copy_folder_path, &copy_dir);
    if (error == 0) error = CreateTemporaryAt(*fs_, copy_dir, name, "old", &copy);
  }
  if (error != 0) {
    if (copy_dir >= 0) fs_->Close(copy_dir);
    Fail(error);
  }
  OpenFile copy_folder(*fs_, copy_dir);
  OpenFile copy_file(*fs_, copy.handle);
  {
    FileHandle old_handle = -1;
    error = fs_->OpenForReading(path_, &old_handle);
    if (error == 0) {
      OpenFile old_file(*fs_, old_handle);
      error = CopyAll(*fs_, old_file.get(), copy_file.get());
    }
  }
  if (error != 0) {
    fs_->RemoveAt(copy_dir, copy.name);
    Fail(error);
  }

  error = CopyInto(*fs_, temp_dir_, temp_, path_);
  if (error != 0) {
    if (CopyInto(*fs_, copy_dir, copy.name, path_) == 0) {
      fs_->RemoveAt(copy_dir, copy.name);
      Fail(error);
    }
    // The copy stays for the user, under a name no clean-up of leftovers takes away.
    std::string kept = TemporaryName(name, "kept", 0);
    if (fs_->RenameAt(copy_dir, copy.name, copy_dir, kept, true) != 0) kept = copy.name;
    const std::string copy_path = ShowPath(copy_folder_path / kept);
    Fail(error, Msg(" (元の内容は " + copy_path + " に残っています)",
                    " (the old content is kept in " + copy_path + ")"));
  }
  committed_ = true;
  fs_->RemoveAt(copy_dir, copy.name);
}

void WriteFileAtomic(const fs::path& target_path, std::string_view bytes) {
  AtomicFileWriter writer(target_path);
  writer.Write(bytes);
  writer.Commit();
}
}  // namespace kormo
