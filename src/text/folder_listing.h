#pragma once
// What a file chooser shows of a folder: the names exactly as they are on disk (bytes, valid UTF-8
// or not), so that a file whose name is not UTF-8 can be chosen and opened all the same.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/file_system.h"

namespace kormo {

struct FolderEntry {
  std::string name;     // the name's bytes as the folder holds them
  bool folder = false;  // a folder, or a link to one
};

// Whether `name` matches one of `patterns`: "*" matches every name, "*.ext" a name ending in
// ".ext", ASCII letters compared without case (a Windows author's "TALK.TXT" is a text file too).
// Example: MatchesAnyPattern("TALK.TXT", {"*.txt", "*.kmd"}) == true
bool MatchesAnyPattern(std::string_view name, const std::vector<std::string>& patterns);

// The entries of `folder` a chooser lists: names not starting with "." (hidden, as everywhere on
// the desktop), folders first, then the files matching `patterns`, each group in name order with
// ASCII letters compared without case. An entry that cannot be looked at counts as a file.
// Returns 0, or the errno value of the failure to read the folder (`out` then empty).
int ListFolderForChoice(FileSystem& fs, const std::filesystem::path& folder,
                        const std::vector<std::string>& patterns, std::vector<FolderEntry>* out);

}  // namespace kormo
