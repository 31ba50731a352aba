#pragma once
// The script formatter of the unit KUtils: lays a one-line KormoScript expression out over lines.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/kormo_error.h"

namespace kormo {

// The largest laid-out text FormatScript builds, in UTF-16 units.
inline constexpr std::size_t kMaxFormattedSize = std::size_t{16} << 20;

// Lays a one-line script out over lines: each bar alone, each group holding a bar or a nested
// group as a block indented two spaces per level. Throws EInvalidKormoScript when a "{" has no
// "}"; a stray "}" is kept as text. Throws EScriptTooLarge when the result would exceed
// kMaxFormattedSize. Works without recursion at any nesting depth.
// Example: FormatScript(u"a}b") == u"a}b"
std::u16string FormatScript(std::u16string_view script);

// Every line of `text` with `prefix` in front, joined with CR LF, trailing blanks of the whole
// removed (the final CR LF with them). No lines gives "".
std::string IndentLines(std::string_view text, std::string_view prefix);

// True when `built` is empty or ends with LF.
bool EndsWithLineBreak(std::u16string_view built);

}  // namespace kormo
