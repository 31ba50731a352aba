#pragma once
// The Windows code page 932 (Shift_JIS) codec: ANSI text (cp932 bytes in std::string) to wide text
// (UTF-16 in std::u16string) and back, converting as Windows does. Bytes that are not a character
// are kept as U+DC00 + byte, so they survive the round trip unchanged.

#include <cstddef>
#include <string>
#include <string_view>

namespace kormo {

// True for a byte that starts a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// True for a byte that may stand second in a double-byte character (0x40-0x7E, 0x80-0xFC).
constexpr bool IsTrailByte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Bytes taken by the character at byte `i` of cp932 text, exactly as the decoder reads it: a lead
// byte followed by a trail byte is one character of two bytes, anything else one byte.
constexpr std::size_t Cp932CharLength(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && IsLeadByte(static_cast<unsigned char>(s[i])) &&
                 IsTrailByte(static_cast<unsigned char>(s[i + 1]))
             ? 2
             : 1;
}

// Decodes cp932 bytes. Every single byte has a meaning (0x80 -> U+0080, 0xA0 -> U+F8F0,
// 0xFD-0xFF -> U+F8F1-U+F8F3); an undefined pair decodes to U+DC00+lead, U+DC00+trail; a lead byte
// followed by a non-trail byte, or standing last, decodes to U+DC00+lead alone.
// Example: DecodeCp932("\x82\xA0{") == u"\u3042{"
std::u16string DecodeCp932(std::string_view bytes);
// The same, appending to `out` (no allocation when `out` has the room).
void DecodeCp932Append(std::string_view bytes, std::u16string& out);

// Encodes to cp932 choosing, among duplicate codes, the lowest one that is not a NEC-selected IBM
// extension (0xED40-0xEEFC), as Windows does. U+DC00-U+DCFF encode back to their byte; a character
// the code page cannot hold, or another lone surrogate, becomes "?".
std::string EncodeCp932(std::u16string_view text);
// True when the character `c` has a code in cp932, so that EncodeCp932 does not make it "?".
// Surrogates are no characters: false, kept bytes U+DC00-U+DCFF included.
bool Cp932CanHold(char16_t c);
void EncodeCp932Append(std::u16string_view text, std::string& out);

}  // namespace kormo
