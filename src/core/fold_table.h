#pragma once
// The folding table of the unit KUtils: Latin letters upper-cased, full-width digits, letters,
// ideographic space and 32 signs made their ASCII counterparts. Used to match tags and pattern
// characters without regard to case or width.

#include <cstdint>
#include <string>
#include <string_view>

namespace kormo {

// The table itself: the character at position n of kFoldSource folds to the one at position n of
// kFoldTarget. 121 characters each; no character occurs twice in the source.
extern const std::u16string_view kFoldSource;
extern const std::u16string_view kFoldTarget;

namespace fold_detail {
// The table as a two-level lookup: every source character lies in one of four 256-unit pages.
struct Lookup {
  std::uint8_t page_of[256];  // 0: no entry in this page
  char16_t pages[5][256];     // pages[0] unused
};
extern const Lookup kLookup;
}  // namespace fold_detail

// The folded character of one UTF-16 unit (the unit itself when the table does not list it).
inline char16_t FoldChar(char16_t c) {
  const std::uint8_t page = fold_detail::kLookup.page_of[c >> 8];
  return page == 0 ? c : fold_detail::kLookup.pages[page][c & 0xFF];
}

// Each character folded; same length as the input.
// Example: FoldChars(u"ａｂｃ１２３　ｘ") == u"ABC123 X"
std::u16string FoldChars(std::u16string_view text);

// The same, written over `out` (whose capacity is reused).
void FoldCharsInto(std::u16string_view text, std::u16string& out);

}  // namespace kormo
