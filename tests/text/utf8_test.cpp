/*
 * Checks the conversions between UTF-8, UTF-16 and cp932, above all what each does with input it
 * cannot convert. Utf8ToUtf16 refuses the whole text, Utf16ToUtf8 and Cp932ToUtf8 put in U+FFFD,
 * and Utf8ToCp932 writes "?". Utf8ToCp932Exact neither replaces nor drops anything: it converts
 * the whole text or says why it cannot.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "text/cp932.h"

namespace kormo {
namespace {

TEST(Utf8, RoundTripsValidText) {
  const std::u16string cases[] = {u"", u"abc", u"\u00E9\u3042\u6F22", u"\uFFFF\uE000",
                                  u"\U0001F600 \U00010000 \U0010FFFF"};
  for (const std::u16string& wide : cases) {
    const std::string utf8 = Utf16ToUtf8(wide);
    EXPECT_EQ(Utf8ToUtf16(utf8), wide) << utf8;
  }
  // The bytes are spelled out because a round trip alone would still pass if both directions
  // shared the same mistake.
  EXPECT_EQ(Utf16ToUtf8(u"\u3042\U0001F600"), "\xE3\x81\x82\xF0\x9F\x98\x80");
}

TEST(Utf8, LoneSurrogateEncodesAsReplacementCharacter) {
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A low surrogate before a high one is not a pair, so each becomes a U+FFFD of its own.
  EXPECT_EQ(Utf16ToUtf8(u"\xDC41\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, RejectsInvalidUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Overlong forms and surrogates have the right bit layout and must be refused by value: E0 80 AF
  // would decode to "/", ED B2 80 to U+DC80, and F4 90 80 80 to U+110000, one past the last code
  // point. The valid "a" before a truncated sequence does not save the text.
  const Case cases[] = {
      {"lone continuation", "\x80"},
      {"C0 overlong", "\xC0\xAF"},
      {"C1 overlong", "\xC1\xBF"},
      {"three-byte overlong", "\xE0\x80\xAF"},
      {"four-byte overlong", "\xF0\x80\x80\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"kept-byte surrogate", "\xED\xB2\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"F5 lead", "\xF5\x80\x80\x80"},
      {"FF", "\xFF"},
      {"truncated at end", "a\xE3\x81"},
      {"truncated before ASCII",
       "\xE3\x81"
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Utf8ToUtf16(c.bytes).has_value());
  }
}

TEST(Utf8, Cp932ToUtf8ShowsKeptBytesAsReplacementCharacter) {
  EXPECT_EQ(Cp932ToUtf8(EncodeCp932(u"\u30D5\u30A1\u30A4\u30EB")), "ファイル");
  EXPECT_EQ(Cp932ToUtf8("a\x85\x7B"
                        "b\x82"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // Single bytes can be characters too: 0xB1 is the half-width kana U+FF71, and 0xA0 maps to the
  // private-use U+F8F0, so neither becomes U+FFFD.
  EXPECT_EQ(Cp932ToUtf8("\xB1\xA0"), "\xEF\xBD\xB1\xEF\xA3\xB0");
}

TEST(Utf8, Utf8ToCp932) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp932;
  };
  // The number of question marks follows how far a sequence was valid. E3 81 is a proper start of
  // a character and gives one; after ED the byte B2 is not allowed, so ED B2 80 gives three, and
  // C0 AF gives two.
  const Case cases[] = {
      {"ascii", "a{|}\\", "a{|}\\"},
      {"japanese", "表示ｱ", "\x95\x5C\x8E\xA6\xB1"},
      {"duplicate gets the Windows code", "\xE2\x88\xB5\xE2\x85\xB0", "\x81\xE6\xFA\x40"},
      {"character cp932 lacks", "\xE2\x82\xAC", "?"},
      {"supplementary character", "x\xF0\x9F\x92\xA9y", "x?y"},
      {"invalid byte",
       "a\xFF"
       "b",
       "a?b"},
      {"truncated sequence is one question mark",
       "a\xE3\x81"
       "b",
       "a?b"},
      {"surrogate cannot smuggle a raw byte", "\xED\xB2\x80", "???"},
      {"overlong", "\xC0\xAF", "??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
  }
}

// Nothing may turn into "?": "café", "cafè" and "caf?" must stay three texts.
TEST(Utf8, Utf8ToCp932ExactLosesNothing) {
  using Refusal = ExactCp932::Refusal;
  struct Case {
    const char* name;
    std::string utf8;
    Refusal refusal;
    std::string cp932;     // when converted
    char32_t refused = 0;  // when kNotInCp932
  };
  // A byte-order mark is not skipped but refused like any other character cp932 lacks. For
  // characters beyond U+FFFF the whole code point is reported, 0x1F4A9 and not half of a surrogate
  // pair.
  const Case cases[] = {
      {"empty", "", Refusal::kNone, ""},
      {"ascii with a real question mark", "caf?", Refusal::kNone, "caf?"},
      {"japanese and half-width kana", "表示ｱ鍵", Refusal::kNone, "\x95\x5C\x8E\xA6\xB1\x8C\xAE"},
      {"duplicate gets the Windows code", "\xE2\x88\xB5", Refusal::kNone, "\x81\xE6"},
      {"U+0080 and U+F8F0 have codes", "\xC2\x80\xEF\xA3\xB0", Refusal::kNone, "\x80\xA0"},
      {"e acute", "caf\xC3\xA9", Refusal::kNotInCp932, "", 0xE9},
      {"e grave", "caf\xC3\xA8", Refusal::kNotInCp932, "", 0xE8},
      {"euro sign", "\xE2\x82\xAC", Refusal::kNotInCp932, "", 0x20AC},
      {"supplementary character", "x\xF0\x9F\x92\xA9", Refusal::kNotInCp932, "", 0x1F4A9},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a",
       Refusal::kNotInCp932, "", 0xFEFF},
      {"invalid byte", "a\xFF", Refusal::kInvalidUtf8, ""},
      {"truncated sequence", "a\xE3\x81", Refusal::kInvalidUtf8, ""},
      {"cp932 bytes are not UTF-8", "\x8C\xAE", Refusal::kInvalidUtf8, ""},
      {"surrogate cannot smuggle a raw byte", "\xED\xB2\x80", Refusal::kInvalidUtf8, ""},
      {"overlong", "\xC0\xAF", Refusal::kInvalidUtf8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExactCp932 r = Utf8ToCp932Exact(c.utf8);
    EXPECT_EQ(r.refusal, c.refusal);
    // `bytes` and `refused_char` are compared only for the outcome they belong to, so the empty
    // cp932 column in the refused rows is not checked.
    if (c.refusal == Refusal::kNone) {
      EXPECT_EQ(r.bytes, c.cp932);
    }
    if (c.refusal == Refusal::kNotInCp932) {
      EXPECT_EQ(r.refused_char, c.refused);
    }
  }
}

}  // namespace
}  // namespace kormo
