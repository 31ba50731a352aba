#pragma once
// What a fix would change in a file, as a unified diff for a person to read: the lines decoded
// from Shift_JIS to UTF-8, a line break other than CR LF shown as ␊ (LF) or ␍ (CR) at the end of
// its line, and a BOM as <BOM> at the start.

#include <string>
#include <string_view>

namespace kormo {

// "--- a/NAME\n+++ b/NAME\n" and hunks of three lines of context; empty when the texts are equal.
std::string UnifiedDiff(std::string_view name, std::string_view old_bytes,
                        std::string_view new_bytes);

}  // namespace kormo
