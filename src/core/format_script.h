#pragma once
// The script formatter of the unit KUtils: lays a one-line KormoScript expression out over lines.
// Callers get wide text in and out; what the area shows and how errors reach the user is theirs.
// It is the one-pass form of a recursive definition (format_script_internal.h), which the tests
// check it against: ARCHITECTURE.md, "Fast forms and their references".

#include <cstddef>
#include <string>
#include <string_view>

#include "core/kormo_error.h"

namespace kormo {

// The largest laid-out text FormatScript builds, in UTF-16 units. Deep nesting grows the result
// with the square of the depth; no real script comes near this.
inline constexpr std::size_t kMaxFormattedSize = std::size_t{16} << 20;

// The message of the EScriptTooLarge that FormatScript throws (UTF-8).
std::string ScriptTooLargeText();

// Lays a one-line script out over lines: each bar alone, each group holding a bar or a nested
// group as a block indented two spaces per level. Throws EInvalidKormoScript when a "{" has no
// "}"; a stray "}" is kept as text. Throws EScriptTooLarge when the result would exceed
// kMaxFormattedSize. Works without recursion at any nesting depth, in time linear in the input
// and the result.
// Each block's body passes through cp932 once per enclosing level, as IndentLines text: a NUL in
// it cuts the rest of that block, a CR or LF in it breaks a line, trailing blanks go.
// Example: FormatScript(u"a}b") == u"a}b"
std::u16string FormatScript(std::u16string_view script);

}  // namespace kormo
