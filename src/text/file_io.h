#pragma once
// Reading files and saving them atomically, whole or in pieces. A save writes a temporary file in
// the target's folder (every write checked, short writes continued), syncs it, renames it over the
// target and syncs the folder; any failure removes the temporary file, leaves the old target whole
// and throws EFCreateError. An existing target keeps its permission bits; a new one gets 0666 less
// the umask. Every call goes through CurrentFileSystem().

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "text/file_system.h"

namespace kormo {

// The file's bytes. Throws EFOpenError when it cannot be opened or read (a folder included).
std::string ReadFileBytes(const std::filesystem::path& path);

// Replaces the file's content by `bytes` atomically. Throws EFCreateError.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// A file read from its start to its end through one descriptor, piece by piece.
class FileReader {
 public:
  // Opens the file. Throws EFOpenError when it cannot be opened or is a folder.
  explicit FileReader(const std::filesystem::path& path);
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // Reads the next bytes into buf[0, size): their number, below `size` only at the end of the
  // file. Throws EFOpenError.
  std::size_t Read(char* buf, std::size_t size);

 private:
  std::filesystem::path path_;
  FileSystem* fs_;
  FileHandle file_ = -1;
};

// An atomic save fed in pieces: the pieces go to a temporary file in the target's folder, and
// Commit puts it in the target's place by the rules of WriteFileAtomic. Until Commit the target is
// untouched; a writer destroyed without a successful Commit removes its temporary file. Every
// failure throws EFCreateError naming the target, and leaves a writer that refuses to go on.
// A long file starts going to disk while it is written, so the sync at Commit has less to wait for.
class AtomicFileWriter {
 public:
  // Creates the temporary file. A link as target is written through.
  explicit AtomicFileWriter(const std::filesystem::path& target);
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  // Appends `bytes`.
  void Write(std::string_view bytes);
  // Syncs the temporary file, renames it over the target and syncs the folder.
  void Commit();

 private:
  [[noreturn]] void Fail();  // leaves the writer broken and throws EFCreateError
  void StartWriteback();
  std::filesystem::path target_;  // as given: the name errors show
  std::filesystem::path path_;    // the file written: the target, or what its link points to
  FileSystem* fs_;
  std::filesystem::path temp_;
  FileHandle file_ = -1;
  unsigned mode_ = 0;
  bool committed_ = false;
  bool broken_ = false;
  bool writeback_hint_ = true;  // false where the system offers none
  std::uint64_t written_ = 0;   // bytes written so far
  std::uint64_t hinted_ = 0;    // bytes sent on their way to disk
};

// True for an existing file (after links); false for a missing one or a folder.
bool FileExists(const std::filesystem::path& path);

// Creates one folder whose parent exists. Returns false on failure (callers may ignore it);
// an existing folder is a success.
bool CreateFolder(const std::filesystem::path& path);

}  // namespace kormo
