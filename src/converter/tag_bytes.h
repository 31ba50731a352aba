#pragma once
// The byte form of the tag rules: kTagRenames and kTagFindings matched on cp932 bytes at a brace,
// without decoding the line. Built from those rows at start-up.

#include <cstddef>
#include <cstdint>
#include <string>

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
struct TagRows;
const TagRows* BuildTagByteRows();
inline const TagRows& TagByteRows() {
  static const TagRows* const rows = BuildTagByteRows();
  return *rows;
}

// At a brace of `brace_len` bytes ("{" or "｛") at byte `b` of the reader's text: marks in `found`
// every finding whose tag starts there and returns the rename whose needle does (at most one).
TagRenameAt MatchTagsAtBrace(const TagRows& rows, const CodeReader& reader, std::size_t b,
                             std::size_t brace_len, TagFindingSet& found);

}  // namespace kormo
