/*
 * Puts the limits of a real disk in front of an inner file system that lacks them, and forwards
 * what passes. Calls by path go through CheckName first, calls by folder handle and name through
 * CheckPart, and a nonzero errno value from either is returned before the inner file system is
 * touched. Calls on an open handle alone go straight through, since their path was checked when
 * the handle was opened. Locks and attributes are answered here without asking the inner file
 * system at all. The object holds only a reference to the inner one, which must outlive it.
 */
#include "web/page_file_system.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace kormo::web {
namespace {

// Both limits are counted in bytes, not characters, and are inclusive: a part of 255 bytes passes
// and one of 256 fails. A Japanese name in UTF-8 takes three bytes for each kana, so 85 kana fit
// and 86 do not.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kPathMax = 4095;

// One name part, as the calls relative to a folder take it.
int CheckPart(const std::string& name) { return name.size() > kNameMax ? ENAMETOOLONG : 0; }

}  // namespace

// Runs in two passes, first over a trailing "/" and then over the parts from left to right. A
// result of 0 means only that nothing here objects: the caller must still make the inner call,
// which may fail for its own reasons.
int CheckName(FileSystem& fs, const std::filesystem::path& path, bool creating) {
  const std::string& s = path.native();
  if (s.size() > kPathMax) return ENAMETOOLONG;
  // A name ending in "/" names a folder: anything else by that name is not one.
  const std::size_t last = s.find_last_not_of('/');
  // For "a/b/" `last` is the index of "b", so "a/b" is what gets looked up. A path that is empty
  // or made only of slashes gives npos and skips this, which leaves the root alone.
  if (last != std::string::npos && last + 1 < s.size()) {
    FileInfo info;
    if (fs.Stat(s.substr(0, last + 1), &info) == 0) {
      if (info.type != FileType::kDirectory) return ENOTDIR;
    } else if (creating) {
      // Nothing exists by that name, and a file cannot be created under a folder's name. Without
      // `creating` the missing name falls through, so that the inner call reports it.
      return EISDIR;
    }
  }
  std::size_t start = 0;
  // `<=` lets the part after a final "/" be visited as an empty one, which is harmless. At the end
  // of the text `start` becomes size + 1 and the loop stops.
  while (start <= s.size()) {
    std::size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    if (end - start > kNameMax) {
      // Parts are looked up in turn: a missing folder before the long name is what fails.
      FileInfo info;
      // The folder that holds the long part: for "out/" followed by 300 bytes, `start` is 4 and
      // the folder is "out". At 0 the path is relative and starts in the current folder. At 1 the
      // only character before it is the leading "/", and cutting that off would leave an empty
      // name.
      const std::string folder = start == 0 ? "." : start == 1 ? "/" : s.substr(0, start - 1);
      // When the folder cannot be found the answer is 0, and the inner call then meets the missing
      // folder itself and gives that error. Later parts need no look, as the first long one
      // decides.
      return fs.Stat(folder, &info) == 0 ? ENAMETOOLONG : 0;
    }
    start = end + 1;
  }
  return 0;
}

int PageFileSystem::OpenForReading(const std::filesystem::path& path, FileHandle* out) {
  // `inner_` is handed over rather than `*this`, because this class's own Stat calls CheckName:
  // the lookups inside the check would otherwise be checked again.
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.OpenForReading(path, out);
}
int PageFileSystem::Read(FileHandle file, char* buf, std::size_t size, std::size_t* got) {
  return inner_.Read(file, buf, size, got);
}
int PageFileSystem::CreateNew(const std::filesystem::path& path, unsigned mode, FileHandle* out) {
  // The one call that passes `creating` as true, so a missing "name/" gives EISDIR here.
  if (const int e = CheckName(inner_, path, true)) return e;
  return inner_.CreateNew(path, mode, out);
}
int PageFileSystem::OpenForWriting(const std::filesystem::path& path, FileHandle* out) {
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.OpenForWriting(path, out);
}
int PageFileSystem::Write(FileHandle file, const char* data, std::size_t size,
                          std::size_t* written) {
  return inner_.Write(file, data, size, written);
}
int PageFileSystem::Truncate(FileHandle file, std::uint64_t size) {
  return inner_.Truncate(file, size);
}
int PageFileSystem::Sync(FileHandle file) { return inner_.Sync(file); }
int PageFileSystem::StartWriteback(FileHandle file, std::uint64_t offset, std::uint64_t size) {
  return inner_.StartWriteback(file, offset, size);
}
int PageFileSystem::SetMode(FileHandle file, unsigned mode) { return inner_.SetMode(file, mode); }
int PageFileSystem::SetOwner(FileHandle file, unsigned uid, unsigned gid) {
  return inner_.SetOwner(file, uid, gid);
}
int PageFileSystem::StatOpen(FileHandle file, FileInfo* out) { return inner_.StatOpen(file, out); }
int PageFileSystem::Close(FileHandle file) { return inner_.Close(file); }
int PageFileSystem::Stat(const std::filesystem::path& path, FileInfo* out) {
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.Stat(path, out);
}
int PageFileSystem::LinkStat(const std::filesystem::path& path, FileInfo* out) {
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.LinkStat(path, out);
}
int PageFileSystem::ResolveLinks(const std::filesystem::path& path, std::filesystem::path* out) {
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.ResolveLinks(path, out);
}
int PageFileSystem::CheckWritable(const std::filesystem::path& path) {
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.CheckWritable(path);
}
int PageFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Both names are checked before anything moves, and an error in `from` is reported ahead of one
  // in `to`.
  if (const int e = CheckName(inner_, from, false)) return e;
  if (const int e = CheckName(inner_, to, false)) return e;
  return inner_.Rename(from, to);
}
int PageFileSystem::Remove(const std::filesystem::path& path) {
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.Remove(path);
}
int PageFileSystem::CreateFolder(const std::filesystem::path& path) {
  // `creating` stays false although something is made: "new/" is a proper name for a folder that
  // does not exist yet, and EISDIR would refuse it.
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.CreateFolder(path);
}
int PageFileSystem::SyncFolder(const std::filesystem::path& path) {
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.SyncFolder(path);
}
int PageFileSystem::List(const std::filesystem::path& folder, std::vector<std::string>* names) {
  if (const int e = CheckName(inner_, folder, false)) return e;
  return inner_.List(folder, names);
}
int PageFileSystem::OpenFolder(const std::filesystem::path& path, FileHandle* out) {
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.OpenFolder(path, out);
}
int PageFileSystem::OpenFolderAt(FileHandle dir, const std::string& name, FileHandle* out) {
  // The folder is already open, so there is no missing parent to look for and the length of the
  // name settles it.
  if (const int e = CheckPart(name)) return e;
  return inner_.OpenFolderAt(dir, name, out);
}
int PageFileSystem::LinkStatAt(FileHandle dir, const std::string& name, FileInfo* out) {
  if (const int e = CheckPart(name)) return e;
  return inner_.LinkStatAt(dir, name, out);
}
int PageFileSystem::ReadLinkAt(FileHandle dir, const std::string& name, std::string* out) {
  if (const int e = CheckPart(name)) return e;
  return inner_.ReadLinkAt(dir, name, out);
}
int PageFileSystem::CreateNewAt(FileHandle dir, const std::string& name, unsigned mode,
                                FileHandle* out) {
  if (const int e = CheckPart(name)) return e;
  return inner_.CreateNewAt(dir, name, mode, out);
}
int PageFileSystem::OpenAt(FileHandle dir, const std::string& name, bool write, FileHandle* out) {
  if (const int e = CheckPart(name)) return e;
  return inner_.OpenAt(dir, name, write, out);
}
int PageFileSystem::RenameAt(FileHandle from_dir, const std::string& from, FileHandle to_dir,
                             const std::string& to, bool no_replace) {
  if (const int e = CheckPart(from)) return e;
  if (const int e = CheckPart(to)) return e;
  return inner_.RenameAt(from_dir, from, to_dir, to, no_replace);
}
int PageFileSystem::RemoveAt(FileHandle dir, const std::string& name) {
  if (const int e = CheckPart(name)) return e;
  return inner_.RemoveAt(dir, name);
}
int PageFileSystem::RemoveFolderAt(FileHandle dir, const std::string& name) {
  if (const int e = CheckPart(name)) return e;
  return inner_.RemoveFolderAt(dir, name);
}
int PageFileSystem::CreateFolderAt(FileHandle dir, const std::string& name, unsigned mode) {
  if (const int e = CheckPart(name)) return e;
  return inner_.CreateFolderAt(dir, name, mode);
}
int PageFileSystem::CheckWritableAt(FileHandle dir, const std::string& name) {
  if (const int e = CheckPart(name)) return e;
  return inner_.CheckWritableAt(dir, name);
}
// No other program sees the memory file system: a lock is always granted. No attributes either.
int PageFileSystem::Lock(FileHandle) { return 0; }
int PageFileSystem::ListAttributes(FileHandle, std::vector<std::string>* names) {
  // Cleared so that a vector the caller has used before does not keep old names and pass them off
  // as attributes.
  names->clear();
  return 0;
}
// ENODATA says that the attribute is absent, and the output text is left as it was.
int PageFileSystem::GetAttribute(FileHandle, const std::string&, std::string*) { return ENODATA; }
int PageFileSystem::SetAttribute(FileHandle, const std::string&, const std::string&) {
  return ENOTSUP;
}
unsigned PageFileSystem::EffectiveUser() { return inner_.EffectiveUser(); }
unsigned PageFileSystem::CreationMask() { return inner_.CreationMask(); }

}  // namespace kormo::web
