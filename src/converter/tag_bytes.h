#pragma once
// The byte form of the tag rules: kTagRenames and kTagFindings matched on cp932 bytes at a brace,
// without decoding the line. Built from those rows at start-up.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "converter/folded_codes.h"
#include "converter/tag_rules.h"

namespace kormo {

// A rename found at a brace.
struct TagRenameAt {
  const std::string* replacement = nullptr;  // cp932; none when no rename matched
  std::int64_t replacement_depth = 0;        // "{" less "}" in the replacement
  std::size_t end = 0;                       // the byte after the needle
};

// The rows as codes, built on first use.
inline constexpr std::size_t kTagRenameCount = std::size(kTagRenames);
static_assert(kTagFindingCount + kTagRenameCount <= 16);

struct TagRows {
  // The rows as codes after their opening brace.
  std::array<std::string, kTagFindingCount> findings;
  std::array<std::string, kTagRenameCount> renames;
  std::array<std::string, kTagRenameCount> replacements;          // cp932
  std::array<std::int64_t, kTagRenameCount> replacement_depth{};  // "{" less "}" in each
  // Per code of the character after a brace, the findings (bit k) and renames (bit kTagFindingCount
  // + r) that have it there.
  std::array<std::uint16_t, 256> rows_by_second{};
};

const TagRows* BuildTagByteRows();
inline const TagRows& TagByteRows() {
  static const TagRows* const rows = BuildTagByteRows();
  return *rows;
}

// At a brace of `brace_len` bytes ("{" or "｛") at byte `b` of the reader's text: marks in `found`
// every finding whose tag starts there and returns the rename whose needle does (at most one).
inline TagRenameAt MatchTagsAtBrace(const TagRows& t, const CodeReader& reader, std::size_t b,
                                    std::size_t brace_len, TagFindingSet& found) {
  const std::size_t after = b + brace_len;
  TagRenameAt rename;
  if (after >= reader.size()) return rename;
  std::size_t len = 0;
  const unsigned rows = t.rows_by_second[reader.At(after, len)];
  if (rows == 0) return rename;
  // The character after the brace matches; the rest of each row is matched from the next one.
  const std::size_t third = after + len;
  std::size_t end = 0;
  for (std::size_t k = 0; k < kTagFindingCount; ++k) {
    if ((rows >> k) & 1u) {
      found[k] = found[k] || reader.Matches(third, std::string_view(t.findings[k]).substr(1), end);
    }
  }
  for (std::size_t r = 0; r < kTagRenameCount; ++r) {
    if (((rows >> (kTagFindingCount + r)) & 1u) != 0 &&
        reader.Matches(third, std::string_view(t.renames[r]).substr(1), end)) {
      rename.replacement = &t.replacements[r];
      rename.replacement_depth = t.replacement_depth[r];
      rename.end = end;
      return rename;
    }
  }
  return rename;
}

}  // namespace kormo
