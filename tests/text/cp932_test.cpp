/*
 * Pins down the conversion between CP932 bytes and UTF-16 in both directions, including bytes that
 * form no character. A stray lead byte, or each byte of an undefined pair, becomes the lone low
 * surrogate U+DC00 plus its value, which lets the encoder put it back. Tables of chosen cases come
 * first, then duplicate codes and characters that cannot be encoded, then a sweep of short byte
 * strings and a long mixed text. Together they hold the codec to one rule: decoded bytes come back
 * unchanged unless they were a duplicate code.
 */
#include "text/cp932.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kormo {
namespace {

// The loop variable is unsigned because a negative char would keep its sign when promoted to int,
// and 0x82 would print as FFFFFF82.
std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    // Two digits, a space and the terminating NUL fill the four bytes of buf exactly.
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  return out;
}

TEST(Cp932, DecodesAndEncodesTableOfCases) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string wide;
  };
  // Literals containing a NUL carry an explicit length, since construction from a plain pointer
  // stops at the first NUL. The literals before "a" are split because \x7Ba would be read as one
  // escape. The user-defined range is consecutive: ten lead bytes, F0 to F9, with 188 trail bytes
  // each give 1880 characters, U+E000 to U+E757.
  const Case cases[] = {
      {"empty", "", u""},
      {"ascii", "abc {|} \\~\x7F", u"abc {|} \\~\x7F"},
      {"control bytes kept", std::string("\x00\x1A\x1C", 3), std::u16string(u"\0\x1A\x1C", 3)},
      {"hiragana", "\x82\xA0\x82\xA2", u"\u3042\u3044"},
      {"katakana", "\x83\x41", u"\u30A2"},
      {"kanji", "\x8A\xBF\x8E\x9A", u"\u6F22\u5B57"},
      {"half-width kana", "\xB1\xDF\xA1", u"\uFF71\uFF9F\uFF61"},
      {"fullwidth reverse solidus", "\x81\x5F", u"\uFF3C"},
      {"wave dash is fullwidth tilde", "\x81\x60", u"\uFF5E"},
      {"0x80", "\x80", u"\u0080"},
      {"0xA0", "\xA0", u"\uF8F0"},
      {"0xFD-0xFF", "\xFD\xFE\xFF", u"\uF8F1\uF8F2\uF8F3"},
      {"user-defined first", "\xF0\x40", u"\uE000"},
      {"user-defined last", "\xF9\xFC", u"\uE757"},
      {"trail is backslash", "\x95\x5C", u"\u8868"},
      {"trail is brace", "\x83\x7B", u"\u30DC"},
      {"trail is bar", "\x83\x7C", u"\u30DD"},
      {"trail is close brace", "\x83\x7D", u"\u30DE"},
      {"NEC row 13", "\x87\x40", u"\u2460"},
      {"IBM extension", "\xFA\x5C", u"\u7E8A"},
      {"undefined pair", "\x85\x40", u"\xDC85\xDC40"},
      {"undefined pair with brace trail",
       "\x85\x7B"
       "a",
       u"\xDC85\xDC7B"
       "a"},
      {"undefined pair with bar trail", "\xEF\x7C", u"\xDCEF\xDC7C"},
      {"undefined pair with close brace trail", "\x86\x7D", u"\xDC86\xDC7D"},
      {"undefined pair with backslash trail", "\xEB\x5C", u"\xDCEB\xDC5C"},
      {"undefined pair with high trail", "\xFC\xFC", u"\xDCFC\xDCFC"},
      {"lead and non-trail", "\x82\x20x", u"\xDC82 x"},
      {"lead and control", std::string("\x82\x00", 2), std::u16string(u"\xDC82\0", 2)},
      {"lead and 0x7F", "\x82\x7F", u"\xDC82\x7F"},
      {"lead and 0xFD", "\x82\xFD", u"\xDC82\uF8F1"},
      {"lone lead at end", "a\x82", u"a\xDC82"},
      {"lead and lead-range trail is a pair", "\x82\x82\xA0", u"\uFF42\uF8F0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeCp932(c.bytes), c.wide);
    // Each row is checked in both directions, so it may only use a code that the encoder itself
    // would choose; a duplicate such as ED 40 would fail here.
    EXPECT_EQ(Hex(EncodeCp932(c.wide)), Hex(c.bytes));
  }
}

TEST(Cp932, EncodesDuplicatesWithTheWindowsChoice) {
  struct Case {
    const char* name;
    std::u16string wide;
    std::string code;
  };
  const Case cases[] = {
      {"approximately equal: JIS, not NEC row 13", u"\u2252", "\x81\xE0"},
      {"Roman numeral one: NEC row 13, not IBM", u"\u2160", "\x87\x54"},
      {"small Roman numeral one: IBM, not NEC-selected", u"\u2170", "\xFA\x40"},
      {"kanji: IBM, not NEC-selected", u"\u7E8A", "\xFA\x5C"},
      {"not sign: JIS, of three", u"\uFFE2", "\x81\xCA"},
      {"because: JIS, not NEC row 13", u"\u2235", "\x81\xE6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(EncodeCp932(c.wide)), Hex(c.code));
    // Confirms that the expected code really belongs to the character, not just that the encoder
    // produces it.
    EXPECT_EQ(DecodeCp932(c.code), c.wide);
  }
  // Every other code of those characters decodes to the same character and is re-coded.
  EXPECT_EQ(Hex(EncodeCp932(DecodeCp932("\x87\x90"))), Hex("\x81\xE0"));
  EXPECT_EQ(Hex(EncodeCp932(DecodeCp932("\xFA\x4A"))), Hex("\x87\x54"));
  EXPECT_EQ(Hex(EncodeCp932(DecodeCp932("\xEE\xEF"))), Hex("\xFA\x40"));
  // Here the higher code wins: ED 40 is re-coded to FA 5C.
  EXPECT_EQ(Hex(EncodeCp932(DecodeCp932("\xED\x40"))), Hex("\xFA\x5C"));
  // U+FFE2 has a NEC-selected code, EE F9, and an IBM code, FA 54; both must end at the JIS code.
  EXPECT_EQ(Hex(EncodeCp932(DecodeCp932("\xEE\xF9"))), Hex("\x81\xCA"));
  EXPECT_EQ(Hex(EncodeCp932(DecodeCp932("\xFA\x54"))), Hex("\x81\xCA"));
}

TEST(Cp932, EncodesWhatTheCodePageLacksAsQuestionMark) {
  struct Case {
    const char* name;
    std::u16string wide;
    std::string bytes;
  };
  // U+1F4A9 is the pair D83D DCA9. Its second half lies in the range DC00 to DCFF that stands for
  // kept bytes, so the encoder must take the pair as a whole; otherwise a stray A9 would follow
  // the question mark.
  const Case cases[] = {
      {"euro sign", u"a\u20ACb", "a?b"},
      {"yen sign has no best fit", u"\u00A5", "?"},
      {"hangul", u"\uAC00", "?"},
      {"supplementary character is one question mark", u"x\U0001F600y", "x?y"},
      {"supplementary with low surrogate in the kept-byte range", u"\U0001F4A9", "?"},
      {"lone high surrogate", u"\xD800z", "?z"},
      {"lone high surrogate at end", u"\xDBFF", "?"},
      {"lone low surrogate outside kept bytes", u"\xDD00\xDFFF", "??"},
      {"kept bytes come back", u"\xDC00\xDC41\xDCFF", std::string("\x00\x41\xFF", 3)},
      {"replacement character", u"\uFFFD", "?"},
  };
  // Only encoding is checked, because a question mark does not decode back to the character it
  // replaced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(EncodeCp932(c.wide)), Hex(c.bytes));
  }
}

// Decoding then encoding gives the bytes back for every single byte and every two-byte string,
// except a valid character that has a lower-ranked duplicate code: exactly the 398 NEC/IBM
// duplicates, re-coded to a code of the same character.
TEST(Cp932, EveryByteStringUpToTwoBytesRoundTripsExceptDuplicates) {
  for (int b = 0; b < 256; ++b) {
    const std::string s(1, static_cast<char>(b));
    const std::u16string wide = DecodeCp932(s);
    // One byte must give exactly one UTF-16 unit, even a lead byte with nothing after it.
    ASSERT_EQ(wide.size(), 1u) << b;
    ASSERT_EQ(EncodeCp932(wide), s) << b;
  }
  int recoded = 0;
  for (int v = 0; v < 0x10000; ++v) {
    const std::string s{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    const std::u16string wide = DecodeCp932(s);
    const std::string back = EncodeCp932(wide);
    // Strings such as 41 42, which decode to two characters, and undefined pairs must pass here;
    // only duplicates may go further.
    if (back == s) continue;
    ++recoded;
    SCOPED_TRACE(Hex(s));
    // A single unit shows that the two bytes were one valid character, so no kept byte was
    // changed.
    ASSERT_EQ(wide.size(), 1u);
    const bool duplicate_range = (v >= 0x8790 && v <= 0x879C) || (v >= 0xED40 && v <= 0xEEFC) ||
                                 (v >= 0xFA40 && v <= 0xFC4B);
    EXPECT_TRUE(duplicate_range);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(DecodeCp932(back), wide);
    // The casts stop a negative char from spreading its sign bits over the combined code.
    const int code = static_cast<unsigned char>(back[0]) << 8 | static_cast<unsigned char>(back[1]);
    const bool nec_selected = v >= 0xED40 && v <= 0xEEFC;
    if (nec_selected) {
      EXPECT_FALSE(code >= 0xED40 && code <= 0xEEFC) << "NEC-selected codes are never written";
    } else {
      // For example, 87 90 is re-coded to 81 E0, and FA 4A to 87 54.
      EXPECT_LT(code, v) << "otherwise the lowest code of the character is written";
    }
  }
  EXPECT_EQ(recoded, 398);
}

TEST(Cp932, LongMixedTextRoundTripsAndAppendKeepsPrefix) {
  // Long enough to cross the word-at-a-time ASCII path at every alignment.
  std::string bytes;
  // The run of letters grows from 0 to 18 and starts again, while the fixed tail mixes a valid
  // pair, an undefined pair, single bytes, and braces and a bar, whose values can also be trail
  // bytes.
  for (int i = 0; i < 200; ++i) {
    bytes += std::string(static_cast<std::size_t>(i % 19), 'a');
    bytes += "\x82\xA0{\x85\x7B|\xB1\x80\xFF}";
  }
  // Ends the text with a lead byte that has no trail, which must survive as a kept byte.
  bytes += "\x82";
  const std::u16string wide = DecodeCp932(bytes);
  EXPECT_EQ(EncodeCp932(wide), bytes);

  // The appending forms must add to the output string and leave its earlier content alone.
  std::u16string out = u"pre";
  DecodeCp932Append("\x82\xA0", out);
  EXPECT_EQ(out, u"pre\u3042");
  std::string enc = "pre";
  EncodeCp932Append(u"\u3042", enc);
  EXPECT_EQ(enc, "pre\x82\xA0");
}

}  // namespace
}  // namespace kormo
