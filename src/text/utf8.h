#pragma once
// UTF-8 <-> UTF-16 for what crosses the program's edges: host paths, terminal text, the clipboard.

#include <optional>
#include <string>
#include <string_view>

namespace kormo {

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Decodes UTF-8; nullopt when the bytes are not valid UTF-8 (overlong forms and surrogates
// included).
std::optional<std::u16string> Utf8ToUtf16(std::string_view bytes);

// cp932 bytes shown to a person: decoded, then UTF-8. Bytes that are not a character show as
// U+FFFD.
std::string Cp932ToUtf8(std::string_view bytes);
// UTF-8 (valid or not: invalid sequences become "?") to cp932 as the tool's text areas hold it.
std::string Utf8ToCp932(std::string_view utf8);

// UTF-8 to cp932 losing nothing, for text that must stay exactly what was typed (a key).
struct ExactCp932 {
  enum class Refusal : unsigned char { kNone, kInvalidUtf8, kNotInCp932 };
  std::string bytes;  // the cp932 bytes when `refusal` is kNone
  Refusal refusal = Refusal::kNone;
  char32_t refused_char = 0;  // kNotInCp932: the first character cp932 lacks
};
// Example: Utf8ToCp932Exact("caf\xC3\xA9") refuses U+00E9; "caf?" and "鍵" convert.
ExactCp932 Utf8ToCp932Exact(std::string_view utf8);

}  // namespace kormo
