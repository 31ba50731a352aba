/*
 * Lists a folder's entries for a chooser, filtered and sorted. Hidden names go first, then what is
 * not a folder must match a pattern, so folders stay listed whatever the patterns say. NameBefore
 * gives the order within each group.
 */
#include "text/folder_listing.h"

#include <algorithm>

#include "text/ascii.h"

namespace kormo {
namespace {

bool EndsWithIgnoringAsciiCase(std::string_view name, std::string_view tail) {
  // Must come first: with a longer tail, the start computed below would lie before the name.
  if (tail.size() > name.size()) return false;
  return std::equal(tail.begin(), tail.end(), name.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

bool NameBefore(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
  });
}

}  // namespace

bool MatchesAnyPattern(std::string_view name, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (pattern == "*") return true;
    // "*.txt" leaves the tail ".txt"; a pattern without a leading '*' matches nothing.
    if (pattern.size() > 1 && pattern[0] == '*' &&
        EndsWithIgnoringAsciiCase(name, std::string_view(pattern).substr(1))) {
      return true;
    }
  }
  return false;
}

int ListFolderForChoice(FileSystem& fs, const std::filesystem::path& folder,
                        const std::vector<std::string>& patterns, std::vector<FolderEntry>* out) {
  out->clear();
  std::vector<std::string> names;
  if (const int error = fs.List(folder, &names)) return error;
  for (std::string& name : names) {
    if (name.empty() || name[0] == '.') continue;
    FileInfo info;
    // A failed Stat gives false, so such an entry is still listed only if a pattern matches it.
    const bool is_folder = fs.Stat(folder / std::filesystem::path(name), &info) == 0 &&
                           info.type == FileType::kDirectory;
    if (!is_folder && !MatchesAnyPattern(name, patterns)) continue;
    out->push_back({std::move(name), is_folder});
  }
  std::sort(out->begin(), out->end(), [](const FolderEntry& a, const FolderEntry& b) {
    if (a.folder != b.folder) return a.folder;
    if (NameBefore(a.name, b.name)) return true;
    if (NameBefore(b.name, a.name)) return false;
    return a.name < b.name;  // names that differ only in case keep one order
  });
  return 0;
}

}  // namespace kormo
