#pragma once
// Whole-file reading and atomic whole-file writing. A save writes a temporary file in the target's
// folder (every write checked, short writes continued), syncs it, renames it over the target and
// syncs the folder; any failure removes the temporary file, leaves the old target whole and throws
// EFCreateError. An existing target keeps its permission bits; a new one gets 0666 less the umask.

#include <filesystem>
#include <string>
#include <string_view>

namespace kormo {

// The file's bytes. Throws EFOpenError when it cannot be opened or read (a folder included).
std::string ReadFileBytes(const std::filesystem::path& path);

// Replaces the file's content by `bytes` atomically. Throws EFCreateError.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// True for an existing file (after links); false for a missing one or a folder.
bool FileExists(const std::filesystem::path& path);

// Creates one folder whose parent exists. Returns false on failure (callers may ignore it);
// an existing folder is a success.
bool CreateFolder(const std::filesystem::path& path);

}  // namespace kormo
