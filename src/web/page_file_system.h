#pragma once
// The file system of the web page: the module's memory file system, reached through the host's
// calls, with the limits of the disks the results go to. The memory file system takes a name of
// any length; the disk the author unpacks the results on does not, so a name part longer than
// 255 bytes, or a path longer than 4095, fails here with ENAMETOOLONG as it would there; and a
// name ending in "/" is a folder's, as the host's calls read it. Calls relative to an open
// folder take one name part, which fails with ENAMETOOLONG past 255 bytes. The memory file system
// keeps no locks, extended attributes or ACLs: a lock is always granted (the page's worker is the
// only one to see its files), a file has no attributes, and none can be given.

#include <filesystem>

#include "text/file_system.h"

namespace kormo::web {

class PageFileSystem final : public FileSystem {
 public:
  explicit PageFileSystem(FileSystem& inner = HostFileSystem()) : inner_(inner) {}

  int OpenForReading(const std::filesystem::path& path, FileHandle* out) override;
  int Read(FileHandle file, char* buf, std::size_t size, std::size_t* got) override;
  int CreateNew(const std::filesystem::path& path, unsigned mode, FileHandle* out) override;
  int OpenForWriting(const std::filesystem::path& path, FileHandle* out) override;
  int Write(FileHandle file, const char* data, std::size_t size, std::size_t* written) override;
  int Truncate(FileHandle file, std::uint64_t size) override;
  int Sync(FileHandle file) override;
  int StartWriteback(FileHandle file, std::uint64_t offset, std::uint64_t size) override;
  int SetMode(FileHandle file, unsigned mode) override;
  int SetOwner(FileHandle file, unsigned uid, unsigned gid) override;
  int StatOpen(FileHandle file, FileInfo* out) override;
  int Close(FileHandle file) override;
  int Stat(const std::filesystem::path& path, FileInfo* out) override;
  int LinkStat(const std::filesystem::path& path, FileInfo* out) override;
  int ResolveLinks(const std::filesystem::path& path, std::filesystem::path* out) override;
  int CheckWritable(const std::filesystem::path& path) override;
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int Remove(const std::filesystem::path& path) override;
  int CreateFolder(const std::filesystem::path& path) override;
  int SyncFolder(const std::filesystem::path& path) override;
  int List(const std::filesystem::path& folder, std::vector<std::string>* names) override;
  int OpenFolder(const std::filesystem::path& path, FileHandle* out) override;
  int OpenFolderAt(FileHandle dir, const std::string& name, FileHandle* out) override;
  int LinkStatAt(FileHandle dir, const std::string& name, FileInfo* out) override;
  int ReadLinkAt(FileHandle dir, const std::string& name, std::string* out) override;
  int CreateNewAt(FileHandle dir, const std::string& name, unsigned mode, FileHandle* out) override;
  int OpenAt(FileHandle dir, const std::string& name, bool write, FileHandle* out) override;
  int RenameAt(FileHandle from_dir, const std::string& from, FileHandle to_dir,
               const std::string& to, bool no_replace) override;
  int RemoveAt(FileHandle dir, const std::string& name) override;
  int RemoveFolderAt(FileHandle dir, const std::string& name) override;
  int CreateFolderAt(FileHandle dir, const std::string& name, unsigned mode) override;
  int CheckWritableAt(FileHandle dir, const std::string& name) override;
  int Lock(FileHandle file) override;
  int ListAttributes(FileHandle file, std::vector<std::string>* names) override;
  int GetAttribute(FileHandle file, const std::string& name, std::string* value) override;
  int SetAttribute(FileHandle file, const std::string& name, const std::string& value) override;
  unsigned EffectiveUser() override;
  unsigned CreationMask() override;

 private:
  FileSystem& inner_;
};

// 0, or the error the host's file system gives for `path` where the memory file system would go
// ahead: ENAMETOOLONG when the path is longer than 4095 bytes, or a part of it longer than 255
// bytes lies in a folder that `fs` has; ENOTDIR for "name/" when the name is not a folder, and
// EISDIR when `creating` a file by such a name.
int CheckName(FileSystem& fs, const std::filesystem::path& path, bool creating);

}  // namespace kormo::web
