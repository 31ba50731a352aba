#pragma once
// Replace-all under folding: matches are found on folded copies (case- and width-insensitive),
// everything outside the matches is copied from the unfolded text.

#include <string>
#include <string_view>

namespace kormo {

// Replaces every non-overlapping folded occurrence of `needle` in `text`, left to right, by
// `replacement` (inserted unchanged, never scanned again). An empty needle matches nothing.
// Linear in the text's length however many matches there are.
// Example: text u"a{$b{$", needle u"{$", replacement u"{$:" gives u"a{$:b{$:"
void FoldedReplace(std::u16string& text, std::u16string_view needle, std::u16string_view replacement);

}  // namespace kormo
