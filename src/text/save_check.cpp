#include "text/save_check.h"

#include <cerrno>
#include <string>

#include "text/file_error.h"
#include "text/file_system.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// 0 when `folder` is a folder this user may add names to, else the errno value.
int FolderTakesNames(FileSystem& fs, const fs::path& folder) {
  FileInfo info;
  if (const int error = fs.Stat(folder, &info); error != 0) return error;
  if (info.type != FileType::kDirectory) return ENOTDIR;
  return fs.CheckWritable(folder);
}

}  // namespace

void CheckSave(const fs::path& path) {
  FileSystem& fs = CurrentFileSystem();
  fs::path target = path;
  FileInfo link;
  const int link_error = fs.LinkStat(path, &link);
  if (link_error != 0 && !IsMissing(link_error))
    throw EFCreateError(path, SystemReason(link_error));
  if (link_error == 0 && link.type == FileType::kSymlink) {
    if (const int error = fs.ResolveLinks(path, &target); error != 0) {
      throw EFCreateError(path, SystemReason(error));
    }
  }
  FileInfo info;
  const int stat_error = fs.Stat(target, &info);
  if (stat_error != 0 && !IsMissing(stat_error))
    throw EFCreateError(path, SystemReason(stat_error));
  const bool exists = stat_error == 0;
  if (exists && info.type == FileType::kDirectory) throw EFCreateError(path, SystemReason(EISDIR));
  if (exists && info.type != FileType::kRegular) {
    throw EFCreateError(path, NotARegularFile());
  }
  if (exists) {
    // A file without any write bit is read-only, for root too (whom the access check lets by).
    if ((info.mode & 0222) == 0) throw EFCreateError(path, SystemReason(EACCES));
    if (const int error = fs.CheckWritable(target); error != 0) {
      throw EFCreateError(path, SystemReason(error));
    }
  }
  const int folder_error = FolderTakesNames(fs, FolderOf(target));
  // A folder that takes no new name still lets an existing file be rewritten in place.
  const bool in_place = exists && (folder_error == EACCES || folder_error == EPERM);
  if (folder_error != 0 && !in_place) throw EFCreateError(path, SystemReason(folder_error));
}

bool CheckCreateFolder(const fs::path& path) {
  FileSystem& fs = CurrentFileSystem();
  FileInfo info;
  const int error = fs.Stat(path, &info);
  if (error == 0) {
    if (info.type != FileType::kDirectory) throw EFCreateError(path, SystemReason(EEXIST));
    return false;
  }
  if (!IsMissing(error)) throw EFCreateError(path, SystemReason(error));
  if (const int parent_error = FolderTakesNames(fs, FolderOf(path)); parent_error != 0) {
    throw EFCreateError(path, SystemReason(parent_error));
  }
  return true;
}

}  // namespace kormo
