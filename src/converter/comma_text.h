#pragma once
// The comma-text split of a condition line's cp932 text: blanks (0x01-0x20) and commas separate
// fields, a quoted field runs to its closing quote with a doubled quote standing for one, and a
// double-byte character is stepped over whole.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kormo {

// The fields of `text`.
// Example: SplitCommaText("a,,b") == {"a", "", "b"}; SplitCommaText("a,") == {"a"}
std::vector<std::string> SplitCommaText(std::string_view text);

// The same into `fields`, reusing its strings; returns the number of fields (the vector may hold
// more, left over from an earlier call).
// `starts`, when given, receives where each field's content begins in `text` (after an opening
// quote), one byte offset a field.
std::size_t SplitCommaTextInto(std::string_view text, std::vector<std::string>& fields,
                               std::vector<std::size_t>* starts = nullptr);

}  // namespace kormo
