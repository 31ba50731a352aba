#include "text/file_io.h"

#include <cerrno>
#include <string>

#include "text/file_error.h"
#include "text/file_io_internal.h"
#include "text/file_system.h"
#include "text/message_language.h"

namespace kormo {

using file_io_internal::OpenFile;

namespace {

namespace fs = std::filesystem;

// The reason a file whose content is read must be refused, or "" for a regular file.
std::string NotReadable(const FileInfo& info) {
  if (info.type == FileType::kRegular) return "";
  if (info.type == FileType::kDirectory) return SystemReason(EISDIR);
  return NotARegularFile();
}

// Opens `path` for reading, refusing anything but a regular file. Throws EFOpenError.
FileHandle OpenRegular(FileSystem& fs, const fs::path& path, FileInfo* info) {
  FileHandle file = -1;
  if (const int error = fs.OpenForReading(path, &file); error != 0) {
    throw EFOpenError(path, SystemReason(error));
  }
  std::string reason;
  if (const int error = fs.StatOpen(file, info); error != 0) {
    reason = SystemReason(error);
  } else {
    reason = NotReadable(*info);
  }
  if (!reason.empty()) {
    fs.Close(file);
    throw EFOpenError(path, reason);
  }
  return file;
}

}  // namespace

std::string ReadFileBytes(const fs::path& path) {
  FileSystem& fs = CurrentFileSystem();
  FileInfo info;
  OpenFile file(fs, OpenRegular(fs, path, &info));
  // Refused before a byte is held, whatever the file claims: a sparse or growing file could
  // otherwise take all the memory there is.
  const std::string mib = std::to_string(kMaxWholeFileSize >> 20) + " MiB";
  const std::string too_large = Msg("大きすぎます (" + mib + " を超えるファイルは読み込みません)",
                                    "too large (a file over " + mib + " is not read)");
  if (info.size > kMaxWholeFileSize) throw EFOpenError(path, too_large);
  std::string data;
  if (info.size > 0) data.reserve(static_cast<std::size_t>(info.size));
  char buf[1 << 16];
  for (;;) {
    std::size_t n = 0;
    if (const int error = fs.Read(file.get(), buf, sizeof buf, &n); error != 0) {
      throw EFOpenError(path, SystemReason(error));
    }
    if (n == 0) break;
    if (data.size() + n > kMaxWholeFileSize) throw EFOpenError(path, too_large);
    data.append(buf, n);
  }
  return data;
}

FileReader::FileReader(const fs::path& path) : path_(path), fs_(&CurrentFileSystem()) {
  file_ = OpenRegular(*fs_, path, &info_);
}

FileReader::~FileReader() { fs_->Close(file_); }

std::size_t FileReader::Read(char* buf, std::size_t size) {
  std::size_t got = 0;
  // A short read is not the end: only a read that returns nothing is.
  while (got < size) {
    std::size_t n = 0;
    if (const int error = fs_->Read(file_, buf + got, size - got, &n); error != 0) {
      throw EFOpenError(path_, SystemReason(error));
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace kormo