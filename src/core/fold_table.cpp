/*
 * Builds the lookup behind FoldChar at compile time from two parallel strings, a character and its
 * replacement standing at the same position. The lookup has two levels: the high byte picks a
 * page, the low byte the entry in it. FoldChars and FoldCharsInto pass text through it one UTF-16
 * unit at a time, so the length never changes.
 */
#include "core/fold_table.h"

#include <cstddef>
#include <cstdint>

namespace kormo {
namespace {

constexpr char16_t kSource[] =
    u"abcdefghijklmnopqrstuvwxyz"                                    // 1: a
    u"\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18\uFF19"  // 27: full-width 0
    u"\u3000"                                                        // 37: ideographic space
    u"\uFF21\uFF22\uFF23\uFF24\uFF25\uFF26\uFF27\uFF28\uFF29\uFF2A\uFF2B\uFF2C\uFF2D"  // 38: Ａ
    u"\uFF2E\uFF2F\uFF30\uFF31\uFF32\uFF33\uFF34\uFF35\uFF36\uFF37\uFF38\uFF39\uFF3A"
    u"\uFF41\uFF42\uFF43\uFF44\uFF45\uFF46\uFF47\uFF48\uFF49\uFF4A\uFF4B\uFF4C\uFF4D"  // 64: ａ
    u"\uFF4E\uFF4F\uFF50\uFF51\uFF52\uFF53\uFF54\uFF55\uFF56\uFF57\uFF58\uFF59\uFF5A"
    u"\uFF01\u201D\uFF03\uFF04\uFF05\uFF06\u2019\uFF08\uFF09\uFF0A\uFF0B"  // 90: ！
    u"\uFF0C\uFF0D\uFF0E\uFF0F\uFF1A\uFF1B\uFF1C\uFF1D\uFF1E\uFF1F\uFF20"  // 101: ，
    u"\uFF3B\uFFE5\uFF3D\uFF3E\uFF3F\uFF40\uFF5B\uFF5C\uFF5D\uFFE3";       // 112: ［

constexpr char16_t kTarget[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"  // 1
    u"0123456789"                  // 27
    u" "                           // 37
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"  // 38
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"  // 64
    u"!\"#$%&'()*+"                // 90
    u",-./:;<=>?@"                 // 101
    u"[\\]^_`{|}~";                // 112

// The 1 taken off is the literal's terminating NUL.
constexpr std::size_t kTableSize = sizeof kSource / sizeof kSource[0] - 1;
static_assert(kTableSize == 121);
static_assert(sizeof kTarget / sizeof kTarget[0] - 1 == kTableSize);

using fold_detail::Lookup;

constexpr Lookup BuildLookup() {
  Lookup l{};
  std::uint8_t used = 0;
  for (std::size_t n = 0; n < kTableSize; ++n) {
    const unsigned hi = kSource[n] >> 8;
    if (l.page_of[hi] == 0) {
      // Pages are numbered from 1 in order of first use, since 0 means no page: high bytes 00, FF,
      // 30 and 20 get 1 to 4. A fifth high byte in kSource would need a larger pages array.
      l.page_of[hi] = ++used;
      // A new page starts as the identity, so its unlisted characters fold to themselves.
      for (unsigned lo = 0; lo < 256; ++lo) {
        l.pages[used][lo] = static_cast<char16_t>((hi << 8) | lo);
      }
    }
  }
  for (std::size_t n = 0; n < kTableSize; ++n) {
    // U+FF21, for example, goes to page 2, entry 0x21, which becomes "A".
    l.pages[l.page_of[kSource[n] >> 8]][kSource[n] & 0xFF] = kTarget[n];
  }
  return l;
}

}  // namespace

constinit const fold_detail::Lookup fold_detail::kLookup = BuildLookup();

const std::u16string_view kFoldSource(kSource, kTableSize);
const std::u16string_view kFoldTarget(kTarget, kTableSize);

void FoldCharsInto(std::u16string_view text, std::u16string& out) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = FoldChar(text[i]);
}

std::u16string FoldChars(std::u16string_view text) {
  std::u16string out;
  FoldCharsInto(text, out);
  return out;
}

}  // namespace kormo
