#pragma once
// Pieces shared by the file layer's units (file_io.cpp, atomic_file_writer.cpp); not for callers.

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "text/file_system.h"

namespace kormo::file_io_internal {

// Closes a file of `fs` when it goes out of scope.
class OpenFile {
 public:
  OpenFile(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (file_ >= 0) fs_.Close(file_);
  }
  FileHandle get() const { return file_; }
  // Closes now; returns 0 or the errno value.
  int Close() {
    const FileHandle file = file_;
    file_ = -1;
    return file < 0 ? 0 : fs_.Close(file);
  }

 private:
  FileSystem& fs_;
  FileHandle file_;
};

// Writes all of `bytes`, continuing after short writes. Returns 0 or the errno value.
inline int WriteAll(FileSystem& fs, FileHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t n = 0;
    if (const int error = fs.Write(file, bytes.data(), bytes.size(), &n); error != 0) return error;
    if (n == 0) return EIO;  // no progress: give up rather than spin
    bytes.remove_prefix(n);
  }
  return 0;
}

// True for the errors of a name that does not exist (yet).
inline bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

inline std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace kormo::file_io_internal
