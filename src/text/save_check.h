#pragma once
// What a save would meet, found out without writing: for a dry run, which must tell whether a run
// would succeed and write nothing. Every look goes through CurrentFileSystem().

#include <filesystem>

namespace kormo {

// Throws EFCreateError, with the reason WriteFileAtomic would give, when a save of `path` would be
// refused at once: the name (after links) is a folder or not a regular file, an existing file this
// user may not write, or its folder is missing, no folder, or takes no new file while the target
// does not exist yet (an existing file is then rewritten in place). A full disk is not foreseen.
void CheckSave(const std::filesystem::path& path);

// Throws EFCreateError when CreateFolder(path) would fail: `path` is taken by something other
// than a folder, or it is missing and its parent is missing, no folder or not writable. Returns
// false for a folder that is there already, true for one CreateFolder would make.
bool CheckCreateFolder(const std::filesystem::path& path);

}  // namespace kormo
