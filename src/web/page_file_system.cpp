#include "web/page_file_system.h"

#include <cerrno>
#include <cstddef>
#include <string>

namespace kormo::web {
namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::size_t kPathMax = 4095;

}  // namespace

int CheckName(FileSystem& fs, const std::filesystem::path& path, bool creating) {
  const std::string& s = path.native();
  if (s.size() > kPathMax) return ENAMETOOLONG;
  // A name ending in "/" names a folder: anything else by that name is not one.
  const std::size_t last = s.find_last_not_of('/');
  if (last != std::string::npos && last + 1 < s.size()) {
    FileInfo info;
    if (fs.Stat(s.substr(0, last + 1), &info) == 0) {
      if (info.type != FileType::kDirectory) return ENOTDIR;
    } else if (creating) {
      return EISDIR;
    }
  }
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    if (end - start > kNameMax) {
      // Parts are looked up in turn: a missing folder before the long name is what fails.
      FileInfo info;
      const std::string folder = start == 0 ? "." : start == 1 ? "/" : s.substr(0, start - 1);
      return fs.Stat(folder, &info) == 0 ? ENAMETOOLONG : 0;
    }
    start = end + 1;
  }
  return 0;
}

int PageFileSystem::OpenForReading(const std::filesystem::path& path, FileHandle* out) {
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.OpenForReading(path, out);
}
int PageFileSystem::Read(FileHandle file, char* buf, std::size_t size, std::size_t* got) {
  return inner_.Read(file, buf, size, got);
}
int PageFileSystem::CreateNew(const std::filesystem::path& path, unsigned mode, FileHandle* out) {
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
  if (const int e = CheckName(inner_, from, false)) return e;
  if (const int e = CheckName(inner_, to, false)) return e;
  return inner_.Rename(from, to);
}
int PageFileSystem::Remove(const std::filesystem::path& path) {
  if (const int e = CheckName(inner_, path, false)) return e;
  return inner_.Remove(path);
}
int PageFileSystem::CreateFolder(const std::filesystem::path& path) {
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
unsigned PageFileSystem::CreationMask() { return inner_.CreationMask(); }

}  // namespace kormo::web
