#pragma once
// Where a character's folder and data files are found, for Convert and Dr.Pelmo alike. A name
// is looked for as spelt first; where it is missing, as Windows would find it (letter case
// ignored) and as a system that stores names decomposed writes it (a kana and its voiced mark as
// two characters), and only where exactly one entry of its folder fits. Every look goes through
// CurrentFileSystem().

#include <filesystem>
#include <vector>

#include "text/file_system.h"

namespace kormo {

struct FoundName {
  std::filesystem::path spelt;  // folder/relative: where it was looked for first
  // What was found: the name as spelt, or the one entry spelt otherwise; empty when none was.
  std::filesystem::path path;
  bool other_spelling = false;       // found only spelt otherwise
  FileType type = FileType::kOther;  // of what was found, after links
  // Two or more entries differ from a part of the name only in spelling: then nothing is found.
  std::vector<std::filesystem::path> candidates;
};

// Looks for `relative` (a host path of name parts) below `folder` (empty: the current folder;
// what is found is then relative too). Throws EFOpenError naming folder/relative when the file
// system cannot say whether it is there (anything but a missing name).
// Example: with "chara/talk.txt" on disk, FindName(dir, "Chara/Talk.txt") finds
// dir/"chara/talk.txt", other_spelling.
FoundName FindName(const std::filesystem::path& folder, const std::filesystem::path& relative);

}  // namespace kormo
