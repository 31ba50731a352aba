#pragma once
// The folding table of the unit KUtils: Latin letters upper-cased, full-width digits, letters,
// ideographic space and 32 signs made their ASCII counterparts. Used to match tags and pattern
// characters without regard to case or width.

#include <string>
#include <string_view>

namespace kormo {

// The folded character of one UTF-16 unit (the unit itself when the table does not list it).
char16_t FoldChar(char16_t c);

// Each character folded; same length as the input.
// Example: FoldChars(u"ａｂｃ１２３　ｘ") == u"ABC123 X"
std::u16string FoldChars(std::u16string_view text);

}  // namespace kormo
