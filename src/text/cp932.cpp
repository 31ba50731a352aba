#include "text/cp932.h"

#include <cstdint>
#include <cstring>

#include "text/cp932_table.h"

namespace kormo {
namespace {

namespace table = cp932_table;

constexpr char16_t kErrorBase = 0xDC00;  // a byte that is no character travels as U+DC00 + byte
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;       // eight bytes, any >= 0x80
constexpr std::uint64_t kNonAsciiUnits = 0xFF80FF80FF80FF80ULL;  // four UTF-16 units, any >= 0x80

// Widens eight bytes below 0x80, one to one.
inline void WidenAscii8(const unsigned char* p, char16_t* dst) {
  for (int i = 0; i < 8; ++i) dst[i] = p[i];
}

}  // namespace

void DecodeCp932Append(std::string_view bytes, std::u16string& out) {
  const std::size_t old_size = out.size();
  // Never more characters than bytes: one resize, then plain stores.
  out.resize(old_size + bytes.size());
  char16_t* dst = out.data() + old_size;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      // Text is mostly ASCII: take eight bytes at a time while they all are.
      std::uint64_t word;
      while (end - p >= 8 && (std::memcpy(&word, p, sizeof word), (word & kHighBits) == 0)) {
        WidenAscii8(p, dst);
        p += 8;
        dst += 8;
      }
      while (p < end && *p < 0x80) *dst++ = *p++;
      continue;
    }
    const unsigned char b = *p++;
    if (!IsLeadByte(b)) {
      *dst++ = table::kSingle[b];
      continue;
    }
    if (p == end) {  // a lead byte standing last
      *dst++ = static_cast<char16_t>(kErrorBase + b);
      break;
    }
    const unsigned char t = *p;
    const char16_t c = table::kPair[table::PairRow(b)][t];
    if (c != 0) {
      *dst++ = c;
      ++p;
    } else if (IsTrailByte(t)) {
      // An undefined pair stays a pair of kept bytes, so its second byte is never read as
      // "{", "|", "}" or "\".
      *dst++ = static_cast<char16_t>(kErrorBase + b);
      *dst++ = static_cast<char16_t>(kErrorBase + t);
      ++p;
    } else {
      *dst++ = static_cast<char16_t>(kErrorBase + b);  // the next byte is read afresh
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

std::u16string DecodeCp932(std::string_view bytes) {
  std::u16string out;
  DecodeCp932Append(bytes, out);
  return out;
}

void EncodeCp932Append(std::u16string_view text, std::string& out) {
  const std::size_t old_size = out.size();
  // At most two bytes per UTF-16 unit.
  out.resize(old_size + 2 * text.size());
  char* dst = out.data() + old_size;
  const char16_t* p = text.data();
  const char16_t* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      // Four ASCII units at a time while they last.
      std::uint64_t word;
      while (end - p >= 4 && (std::memcpy(&word, p, sizeof word), (word & kNonAsciiUnits) == 0)) {
        for (int i = 0; i < 4; ++i) dst[i] = static_cast<char>(p[i]);
        p += 4;
        dst += 4;
      }
      while (p < end && *p < 0x80) *dst++ = static_cast<char>(*p++);
      continue;
    }
    const char16_t c = *p++;
    const std::uint16_t code = table::kEncode[c];
    if (code >= 0x100) {
      *dst++ = static_cast<char>(code >> 8);
      *dst++ = static_cast<char>(code & 0xFF);
    } else if (code != 0) {
      *dst++ = static_cast<char>(code);
    } else if (c >= 0xDC00 && c <= 0xDCFF) {
      *dst++ = static_cast<char>(c - kErrorBase);  // a kept byte goes back as it came
    } else {
      // A surrogate pair is one character the code page lacks: one "?", not two.
      if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) ++p;
      *dst++ = '?';
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

bool Cp932CanHold(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c < 0x80 || table::kEncode[c] != 0;
}

std::string EncodeCp932(std::u16string_view text) {
  std::string out;
  EncodeCp932Append(text, out);
  return out;
}

}  // namespace kormo
