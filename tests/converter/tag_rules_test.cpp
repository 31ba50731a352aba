#include "converter/tag_rules.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "core/fold_table.h"
#include "text/utf8.h"

namespace kormo {
namespace {

// Folded, the text begins with "{" and holds no other: two matches can then never overlap, and a
// match is found where a brace is.
bool OneBraceFirst(std::u16string_view folded) {
  return !folded.empty() && folded[0] == u'{' && folded.find(u'{', 1) == std::u16string_view::npos;
}

// The rules the rows keep, on which both forms of the migration rely when they try every row at a
// brace in one pass instead of running the rows one after another: each needle, replacement and
// finding tag begins with "{" and holds no other; no two needles match at the same place; and no
// replacement holds another row's needle, so no rename makes a match for another.
TEST(TagRules, EveryRowKeepsTheRulesOfTheTable) {
  for (std::size_t r = 0; r < std::size(kTagRenames); ++r) {
    SCOPED_TRACE("rename " + Utf16ToUtf8(kTagRenames[r].needle));
    EXPECT_EQ(FoldedTagRename(r), FoldChars(kTagRenames[r].needle));
    EXPECT_TRUE(OneBraceFirst(FoldedTagRename(r)));
    const std::u16string replacement = FoldChars(kTagRenames[r].replacement);
    EXPECT_TRUE(OneBraceFirst(replacement));
    for (std::size_t s = 0; s < std::size(kTagRenames); ++s) {
      if (s == r) continue;
      SCOPED_TRACE("against " + Utf16ToUtf8(kTagRenames[s].needle));
      EXPECT_FALSE(FoldedTagRename(s).starts_with(FoldedTagRename(r)));
      EXPECT_EQ(replacement.find(FoldedTagRename(s)), std::u16string::npos);
    }
  }
  for (std::size_t k = 0; k < kTagFindingCount; ++k) {
    SCOPED_TRACE("finding " + Utf16ToUtf8(kTagFindings[k].tag));
    EXPECT_TRUE(OneBraceFirst(FoldedTagFinding(k)));
  }
}

}  // namespace
}  // namespace kormo
