#pragma once
// cp932 bytes read as the tag and wildcard rows see them, without decoding the line: each
// character's folded code. A row's needle is ASCII after folding, "…" aside, so one byte a
// character is enough to match it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/cp932.h"

namespace kormo {

// The code of "…", the one character a needle holds that does not fold to ASCII.
inline constexpr std::uint8_t kEllipsisCode = 0x80;
// The code of every other character, of bytes that are no character and of undefined pairs
// (they decode to more than one unit).
inline constexpr std::uint8_t kNoCode = 0xFF;

// A folded needle as codes. Every character of a needle has a code.
std::string CodesOf(std::u16string_view folded);

struct FoldCodeTables {
  std::array<std::uint8_t, 256> single{};      // a character of one byte
  std::array<std::uint8_t, 128 * 256> pair{};  // [(lead - 0x80) * 256 + trail]
};
// Built from the decoder and the folding table on first use.
const FoldCodeTables* BuildFoldCodes();
inline const FoldCodeTables& FoldCodes() {
  static const FoldCodeTables* const codes = BuildFoldCodes();
  return *codes;
}

// Reads the characters of cp932 bytes as the decoder does, giving each one's folded code.
class CodeReader {
 public:
  explicit CodeReader(std::string_view s)
      : p_(reinterpret_cast<const unsigned char*>(s.data())), n_(s.size()), codes_(FoldCodes()) {}

  // The code of the character at byte `i` (< size); `len` is set to its length.
  std::uint8_t At(std::size_t i, std::size_t& len) const {
    const unsigned char b = p_[i];
    if (i + 1 < n_ && IsLeadByte(b) && IsTrailByte(p_[i + 1])) {
      len = 2;
      return codes_.pair[(b - 0x80u) * 256u + p_[i + 1]];
    }
    len = 1;
    return codes_.single[b];
  }

  // True when the characters from byte `i` on have the codes `codes`; `end` is then the byte
  // after them.
  bool Matches(std::size_t i, std::string_view codes, std::size_t& end) const {
    for (char want : codes) {
      if (i >= n_) return false;
      std::size_t len = 0;
      if (At(i, len) != static_cast<unsigned char>(want)) return false;
      i += len;
    }
    end = i;
    return true;
  }

  std::size_t size() const { return n_; }

 private:
  const unsigned char* p_;
  std::size_t n_;
  const FoldCodeTables& codes_;
};

}  // namespace kormo
