/*
 * Folds the tag rows once for all callers, and lists which finding tags a cp932 line holds by
 * decoding and folding the line and searching it for each.
 */
#include "converter/tag_rules.h"

#include "core/fold_table.h"
#include "text/cp932.h"

namespace kormo {
namespace {

struct FoldedRows {
  std::array<std::u16string, kTagFindingCount> findings;
  std::array<std::u16string, std::size(kTagRenames)> renames;
};

const FoldedRows& Folded() {
  // Static, so the views returned by the functions below stay valid after they return.
  static const FoldedRows rows = [] {
    FoldedRows r;
    for (std::size_t k = 0; k < kTagFindingCount; ++k)
      r.findings[k] = FoldChars(kTagFindings[k].tag);
    for (std::size_t k = 0; k < std::size(kTagRenames); ++k) {
      r.renames[k] = FoldChars(kTagRenames[k].needle);
    }
    return r;
  }();
  return rows;
}

}  // namespace

std::u16string_view FoldedTagFinding(std::size_t k) { return Folded().findings[k]; }
std::u16string_view FoldedTagRename(std::size_t r) { return Folded().renames[r]; }

std::vector<std::size_t> TagFindingsOf(std::string_view line) {
  const std::u16string folded = FoldChars(DecodeCp932(line));
  std::vector<std::size_t> found;
  for (std::size_t k = 0; k < kTagFindingCount; ++k) {
    // Both sides are folded, so case and width do not matter; a repeated tag is listed once.
    if (folded.find(FoldedTagFinding(k)) != std::u16string::npos) found.push_back(k);
  }
  return found;
}

}  // namespace kormo
