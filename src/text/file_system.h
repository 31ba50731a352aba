#pragma once
// The one door to the disk: every read, stat, create, write, sync, rename, link check, folder
// creation and listing of the program goes through a FileSystem. HostFileSystem() is the real one;
// tests put a recording fake in front of it (text/faulty_file_system.h) that can fail any call.
// Calls never throw: they return 0, or the errno value of the failure (EINTR is retried inside).
// What a failure means to the user (file_io.h) is decided above this layer.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kormo {

enum class FileType : std::uint8_t {
  kRegular,
  kDirectory,
  kSymlink,  // only from LinkStat
  kFifo,
  kCharDevice,
  kBlockDevice,
  kSocket,
  kOther,
};

struct FileInfo {
  FileType type = FileType::kOther;
  unsigned mode = 0;  // permission bits, 07777
  unsigned uid = 0;
  unsigned gid = 0;
  std::uint64_t links = 0;
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t mtime_ns = 0;  // the last change of the content, in nanoseconds since 1970
  // Flags the system keeps beside the mode: a file that may not be changed at all, or only
  // appended to, and may not be removed or replaced either, whatever the mode bits say.
  bool immutable = false;
  bool append_only = false;
  bool SameFileAs(const FileInfo& other) const {
    return device == other.device && inode == other.inode;
  }
};

// An open file, as the file system that opened it numbers it.
using FileHandle = int;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading. Opening never waits: a FIFO without a writer opens at once.
  virtual int OpenForReading(const std::filesystem::path& path, FileHandle* out) = 0;
  // Reads at most `size` bytes at the current offset; *got == 0 only at the end.
  virtual int Read(FileHandle file, char* buf, std::size_t size, std::size_t* got) = 0;

  // Creates a new file for writing with permission bits `mode` (less the umask); EEXIST when the
  // name is taken, whatever it is.
  virtual int CreateNew(const std::filesystem::path& path, unsigned mode, FileHandle* out) = 0;
  // Opens an existing file for writing in place, without truncating it; never waits.
  virtual int OpenForWriting(const std::filesystem::path& path, FileHandle* out) = 0;
  // Writes at most `size` bytes at the current offset: *written may be short.
  virtual int Write(FileHandle file, const char* data, std::size_t size, std::size_t* written) = 0;
  virtual int Truncate(FileHandle file, std::uint64_t size) = 0;
  virtual int Sync(FileHandle file) = 0;
  // Starts sending [offset, offset + size) to disk without waiting; ENOSYS where there is no such
  // hint.
  virtual int StartWriteback(FileHandle file, std::uint64_t offset, std::uint64_t size) = 0;
  virtual int SetMode(FileHandle file, unsigned mode) = 0;
  virtual int SetOwner(FileHandle file, unsigned uid, unsigned gid) = 0;
  virtual int StatOpen(FileHandle file, FileInfo* out) = 0;
  // Closes the file; the handle is gone even when this fails.
  virtual int Close(FileHandle file) = 0;

  // The file a name leads to, after links.
  virtual int Stat(const std::filesystem::path& path, FileInfo* out) = 0;
  // The name itself: a link is kSymlink.
  virtual int LinkStat(const std::filesystem::path& path, FileInfo* out) = 0;
  // The name with every link on the way resolved; the last part need not exist.
  virtual int ResolveLinks(const std::filesystem::path& path, std::filesystem::path* out) = 0;
  // 0 when this process may write the file or folder (by its permissions), else EACCES, EROFS...
  virtual int CheckWritable(const std::filesystem::path& path) = 0;
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Removes a name that is not a folder.
  virtual int Remove(const std::filesystem::path& path) = 0;
  // Creates one folder whose parent exists (EEXIST when the name is taken).
  virtual int CreateFolder(const std::filesystem::path& path) = 0;
  // Makes the folder's entries durable.
  virtual int SyncFolder(const std::filesystem::path& path) = 0;
  // The names in a folder, "." and ".." left out, in no particular order.
  virtual int List(const std::filesystem::path& folder, std::vector<std::string>* names) = 0;

  // Relative to an open folder. `dir` is a handle from OpenFolder or OpenFolderAt; `name` is one
  // part of a path (no "/"). None of these follows a symbolic link at `name`, so a link planted
  // there cannot redirect what they do; the folder itself stays the one opened, whatever happens
  // to the names on the way to it. Sync(dir) makes the folder's entries durable.

  // Opens a folder by its path; a link on the way or at the end is followed (the user's choice).
  virtual int OpenFolder(const std::filesystem::path& path, FileHandle* out) = 0;
  // Opens the folder `name` in `dir`; ELOOP or ENOTDIR when `name` is a link or no folder.
  virtual int OpenFolderAt(FileHandle dir, const std::string& name, FileHandle* out) = 0;
  // The name itself: a link is kSymlink.
  virtual int LinkStatAt(FileHandle dir, const std::string& name, FileInfo* out) = 0;
  // Where the link `name` leads, as it is written.
  virtual int ReadLinkAt(FileHandle dir, const std::string& name, std::string* out) = 0;
  // Creates a new file with permission bits `mode` (less the umask); EEXIST when the name is
  // taken, a link included.
  virtual int CreateNewAt(FileHandle dir, const std::string& name, unsigned mode,
                          FileHandle* out) = 0;
  // Opens an existing file for reading, or for writing in place without truncating it; never
  // waits, and ELOOP for a link.
  virtual int OpenAt(FileHandle dir, const std::string& name, bool write, FileHandle* out) = 0;
  // Moves `from` in `from_dir` to `to` in `to_dir`. With `no_replace`, EEXIST when `to` is
  // taken (where the system cannot promise that, the name is looked at just before).
  virtual int RenameAt(FileHandle from_dir, const std::string& from, FileHandle to_dir,
                       const std::string& to, bool no_replace) = 0;
  // Removes a name that is not a folder.
  virtual int RemoveAt(FileHandle dir, const std::string& name) = 0;
  // Removes an empty folder.
  virtual int RemoveFolderAt(FileHandle dir, const std::string& name) = 0;
  // Creates one folder with permission bits `mode` (less the umask).
  virtual int CreateFolderAt(FileHandle dir, const std::string& name, unsigned mode) = 0;
  // 0 when this process may write `name` (by its permissions; a link is not followed).
  virtual int CheckWritableAt(FileHandle dir, const std::string& name) = 0;
  // Takes the exclusive lock of an open file without waiting: EWOULDBLOCK while another open
  // file holds it. The lock goes with the last handle of this open file.
  virtual int Lock(FileHandle file) = 0;
  // Extended attributes of an open file (POSIX ACLs among them, as system.posix_acl_*).
  virtual int ListAttributes(FileHandle file, std::vector<std::string>* names) = 0;
  virtual int GetAttribute(FileHandle file, const std::string& name, std::string* value) = 0;
  virtual int SetAttribute(FileHandle file, const std::string& name, const std::string& value) = 0;
  // This process's effective user id. Cannot fail.
  virtual unsigned EffectiveUser() = 0;

  // The bits a new file loses (the umask). Cannot fail.
  virtual unsigned CreationMask() = 0;
};

// The file system every file access of the program uses: the host's, unless a test has put
// another in its place.
FileSystem& CurrentFileSystem();

// The host's file system (one object for the whole program).
FileSystem& HostFileSystem();

// Puts `fs` in the place of the current file system until the end of the scope. For tests: set
// it while no other thread touches files.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& fs);
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
  ~ScopedFileSystem();

 private:
  FileSystem* previous_;
};

}  // namespace kormo
