#include "text/utf8.h"

#include <cstdint>

#include "text/cp932.h"

namespace kormo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// Reads one well-formed UTF-8 sequence at bytes[i]. On success stores the code point, advances i
// past it and returns true. Otherwise advances i past the longest prefix that could have begun a
// well-formed sequence (at least one byte), so each ill-formed part counts once, and returns false.
bool NextCodePoint(std::string_view bytes, std::size_t& i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  int length;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    ++i;
    return false;
  }
  std::size_t k = i + 1;
  for (int n = 1; n < length; ++n, ++k) {
    if (k >= bytes.size()) break;
    const unsigned char b = byte(k);
    const bool fits = n == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!fits) break;
    cp = (cp << 6) | (b & 0x3F);
    if (n == length - 1) {
      i = k + 1;
      return true;
    }
  }
  i = k;
  return false;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsSurrogate(c)) {
      c = kReplacement;
    }
    AppendUtf8(c, out);
  }
  return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  char32_t cp = 0;
  while (i < bytes.size()) {
    if (!NextCodePoint(bytes, i, cp)) return std::nullopt;
    AppendUtf16(cp, out);
  }
  return out;
}

std::string Cp932ToUtf8(std::string_view bytes) {
  std::u16string wide = DecodeCp932(bytes);
  // Kept bytes (U+DC00 + byte) are lone surrogates, which Utf16ToUtf8 shows as U+FFFD.
  return Utf16ToUtf8(wide);
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::u16string wide;
  wide.reserve(utf8.size());
  std::size_t i = 0;
  char32_t cp = 0;
  while (i < utf8.size()) {
    if (NextCodePoint(utf8, i, cp)) {
      AppendUtf16(cp, wide);
    } else {
      wide.push_back(u'?');
    }
  }
  // Valid UTF-8 holds no surrogates, so nothing here can pass for a kept byte.
  return EncodeCp932(wide);
}

ExactCp932 Utf8ToCp932Exact(std::string_view utf8) {
  ExactCp932 result;
  std::u16string wide;
  std::size_t i = 0;
  char32_t cp = 0;
  while (i < utf8.size()) {
    if (!NextCodePoint(utf8, i, cp)) {
      result.refusal = ExactCp932::Refusal::kInvalidUtf8;
      return result;
    }
    if (cp > 0xFFFF || !Cp932CanHold(static_cast<char16_t>(cp))) {
      result.refusal = ExactCp932::Refusal::kNotInCp932;
      result.refused_char = cp;
      return result;
    }
    wide.push_back(static_cast<char16_t>(cp));
  }
  result.bytes = EncodeCp932(wide);
  return result;
}

}  // namespace kormo
