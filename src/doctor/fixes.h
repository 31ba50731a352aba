#pragma once
// The mechanical fixes of `check --fix`, as pure functions from a file's old bytes to its new ones:
// only the lines a finding flags change, and running them on their own result changes nothing.
// Which files to write, and the writing, are the caller's.

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doctor/diagnose_character.h"

namespace kormo {

// The fixable finding `code` mended on one line (cp932, without its break): "old-syntax" writes
// the migration's 2.10 form for each 2.00 tag not yet in it, "double-colon" leaves one colon (in
// a 2.00 file: writes the 2.00 form of a 2.10 tag, which the migration will turn back), "gif" and
// "base-gif" make ".gif" ".bmp", "name-trailing-blank" drops the trailing blanks. Other codes
// leave the line as it is. Example: FixLine("{$::a}{$b}", "double-colon") == "{$:a}{$b}"
std::string FixLine(std::string_view line, std::string_view code,
                    CharacterLayout layout = CharacterLayout::k210);

// What to mend in one file: the codes on each line (1-based, counted as the diagnosis counts
// them), and the whole-file ones.
struct FileFixes {
  std::map<std::size_t, std::set<std::string>> lines;
  bool bom = false;          // drop a leading BOM
  bool line_breaks = false;  // end every line with CR LF
  CharacterLayout layout = CharacterLayout::k210;
};

// `bytes` with `fixes` applied. Lines not named keep every byte, their breaks included unless
// line_breaks; a line holding a NUL is never changed.
std::string FixText(std::string_view bytes, const FileFixes& fixes);

// The fixes of the diagnosis's fixable findings whose code `wanted` accepts, by file. Line fixes
// are left out for a file saved as UTF-8 (its lines are not Shift_JIS to rewrite).
std::map<std::filesystem::path, FileFixes> FixesOf(const Diagnosis& diagnosis,
                                                   const std::set<std::string>& wanted);

}  // namespace kormo
