#pragma once
// Reading files and saving them without losing anything, whole or in pieces. Only regular files
// are read (a link to one counts); a FIFO, a device, a socket or a folder is refused at once.
// A save writes the new content to a temporary file first (every write checked, short writes
// continued). It then renames that over the target when this loses nothing: a new file, or a
// regular file with one link whose owner, group and mode the new file could take, in a folder
// this user may write. Otherwise the target is rewritten in place, behind a synced copy of its
// old content that undoes a failure. A target this user may not write is refused. New files get
// 0666 less the umask. Any failure leaves the old target whole and throws EFCreateError with the
// system's reason; no temporary file stays behind. Every call goes through CurrentFileSystem().

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "text/file_system.h"

namespace kormo {

// The most ReadFileBytes holds: 1 GiB. A character's files are a few megabytes; a larger file is
// a mistake or a trap, and holding it whole could take all the memory there is.
inline constexpr std::uint64_t kMaxWholeFileSize = std::uint64_t{1} << 30;

// The file's bytes. Throws EFOpenError when it cannot be opened or read, is not a regular file,
// or holds more than kMaxWholeFileSize bytes ("…: 大きすぎます (1024 MiB を超えるファイルは読み込み
// ません)"), found before the bytes are read where the file's size tells.
std::string ReadFileBytes(const std::filesystem::path& path);

// Replaces the file's content by `bytes` atomically (by an AtomicFileWriter,
// text/atomic_file_writer.h). Throws EFCreateError.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// A file read from its start to its end through one descriptor, piece by piece.
class FileReader {
 public:
  // Opens the file. Throws EFOpenError when it cannot be opened or is not a regular file.
  explicit FileReader(const std::filesystem::path& path);
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // Reads the next bytes into buf[0, size): their number, below `size` only at the end of the
  // file. Throws EFOpenError.
  std::size_t Read(char* buf, std::size_t size);

  // The file as it was when opened (taken from the open file, not its name).
  const FileInfo& info() const { return info_; }

 private:
  std::filesystem::path path_;
  FileSystem* fs_;
  FileHandle file_ = -1;
  FileInfo info_;
};

}  // namespace kormo
