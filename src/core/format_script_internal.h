#pragma once
// The pieces of the formatter's recursive definition, for the tests' reference layout: a block's
// body is its inner text laid out, then IndentLines; a "{" or "|" starts a line of its own unless
// the text built so far EndsWithLineBreak. FormatScript (format_script.h) gives the same without
// recursion.

#include <string>
#include <string_view>

namespace kormo {

// Every line of `text` with `prefix` in front, joined with CR LF, trailing blanks of the whole
// removed (the final CR LF with them). No lines gives "".
// Example: IndentLines("a\rb\n \n", "  ") == "  a\r\n  b"
std::string IndentLines(std::string_view text, std::string_view prefix);

// True when `built` is empty or ends with LF.
bool EndsWithLineBreak(std::u16string_view built);

}  // namespace kormo
