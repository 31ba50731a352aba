#pragma once
// Finding a file as Windows finds it: names there ignore the case of ASCII and full-width Latin
// letters, so a character written there may name "Chara\Talk.txt" for "chara/talk.txt". A
// character copied through a file system that stores names decomposed (a kana and its voiced
// mark as two characters, as macOS writes them) is found too. Every look goes through
// CurrentFileSystem().

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kormo {

// `name` (UTF-8) with A-Z made a-z and Ａ-Ｚ made ａ-ｚ; other bytes as they are.
std::string FoldNameCase(std::string_view name);

// FoldNameCase of `name` with each kana and its (semi-)voiced mark U+3099/U+309A made the one
// character Shift_JIS has for them. Example: FoldName("か\u3099") == FoldName("が").
std::string FoldName(std::string_view name);

struct NameLookup {
  // The existing file or folder, spelt as on disk; empty when none was found.
  std::filesystem::path found;
  // Two or more entries of one folder that differ from the wanted part only in letter case:
  // then nothing is found.
  std::vector<std::filesystem::path> candidates;
};

// Looks up folder/relative ("/" between the parts of `relative`) part by part: a part that does
// not exist as spelt is the one entry of its folder that equals it under FoldName. Example:
// with "chara/talk.txt" on disk, LookUpName(dir, "Chara/Talk.txt").found is dir/"chara/talk.txt".
NameLookup LookUpName(const std::filesystem::path& folder, std::string_view relative);

}  // namespace kormo
