#pragma once
// The brace count of a line as the engine sees it: its ASCII "{" less its ASCII "}", the second
// byte of a double-byte character never counting.

#include <cstdint>
#include <string_view>

namespace kormo {

// "{" less "}" of the line's cp932 bytes. An undefined pair counts as one character as well.
// Example: BraceDepth("{{}") == 1; BraceDepth("\x83{") == 0 (the "{" is a trail byte)
std::int64_t BraceDepth(std::string_view line);

// True when the braces do not balance ('}{' balances).
inline bool BracesUnbalanced(std::string_view line) { return BraceDepth(line) != 0; }

// The finding of a migrated line whose braces do not balance.
inline constexpr std::u16string_view kBracesMessage = u"{} の数が合っていません";

}  // namespace kormo
