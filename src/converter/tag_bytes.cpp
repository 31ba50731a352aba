/*
 * Prepares the tag rows once as codes and bytes, indexed by the character after the brace, so one
 * lookup there rules out rows that cannot match.
 */
#include "converter/tag_bytes.h"

#include "text/cp932.h"

namespace kormo {
namespace {

TagRows BuildTagRows() {
  TagRows t;
  for (std::size_t k = 0; k < kTagFindingCount; ++k) {
    t.findings[k] = CodesOf(FoldedTagFinding(k).substr(1));
    t.rows_by_second[static_cast<unsigned char>(t.findings[k][0])] |= std::uint16_t(1u << k);
  }
  for (std::size_t r = 0; r < kTagRenameCount; ++r) {
    t.renames[r] = CodesOf(FoldedTagRename(r).substr(1));
    // Renames take the bits above the findings: with three findings, rename 0 is bit 3.
    t.rows_by_second[static_cast<unsigned char>(t.renames[r][0])] |=
        std::uint16_t(1u << (kTagFindingCount + r));
    t.replacements[r] = EncodeCp932(kTagRenames[r].replacement);
    for (char c : t.replacements[r]) t.replacement_depth[r] += (c == '{') - (c == '}');
  }
  return t;
}

}  // namespace

const TagRows* BuildTagByteRows() {
  static const TagRows rows = BuildTagRows();
  return &rows;
}

}  // namespace kormo
