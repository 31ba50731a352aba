#pragma once
// Pieces shared by the file layer's units (file_io.cpp, atomic_file_writer.cpp, write_plan.cpp);
// not for callers.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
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

// A long save asks the disk to start writing every this many bytes.
inline constexpr std::uint64_t kWritebackStep = std::uint64_t{2} << 20;

// Copies what is left to read of `in` to `out`, cuts `out` there and syncs it. Returns 0 or the
// errno value; `read_failed`, when given, tells whether that error came from reading `in`.
inline int CopyAll(FileSystem& fs, FileHandle in, FileHandle out, bool* read_failed = nullptr) {
  constexpr std::size_t kCopyPiece = std::size_t{1} << 20;
  // Not filled first: a small file touches only the start of it.
  const std::unique_ptr<char[]> piece(new char[kCopyPiece]);
  std::uint64_t total = 0;
  for (;;) {
    std::size_t n = 0;
    if (const int error = fs.Read(in, piece.get(), kCopyPiece, &n); error != 0) {
      if (read_failed != nullptr) *read_failed = true;
      return error;
    }
    if (n == 0) break;
    if (const int error = WriteAll(fs, out, std::string_view(piece.get(), n)); error != 0) {
      return error;
    }
    total += n;
  }
  if (const int error = fs.Truncate(out, total); error != 0) return error;
  return fs.Sync(out);
}

// True for the errors of a name that does not exist (yet).
inline bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

inline std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace kormo::file_io_internal
