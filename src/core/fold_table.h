#pragma once
// The folding table of the unit KUtils: Latin letters upper-cased, full-width digits, letters,
// ideographic space and 32 signs made their ASCII counterparts. Used to match tags and pattern
// characters without regard to case or width.

#include <string>
#include <string_view>

namespace kormo {

// The table itself: the character at position n of kFoldSource folds to the one at position n of
// kFoldTarget. 121 characters each; no character occurs twice in the source.
extern const std::u16string_view kFoldSource;
extern const std::u16string_view kFoldTarget;

// The folded character of one UTF-16 unit (the unit itself when the table does not list it).
char16_t FoldChar(char16_t c);

// Each character folded; same length as the input.
// Example: FoldChars(u"ａｂｃ１２３　ｘ") == u"ABC123 X"
std::u16string FoldChars(std::u16string_view text);

// The same, written over `out` (whose capacity is reused).
void FoldCharsInto(std::u16string_view text, std::u16string& out);

}  // namespace kormo
