// The key as text: the same characters give the same bytes from every source, or a refusal.
#include "core/crypt_key.h"

#include <gtest/gtest.h>

#include <string>

namespace kormo {
namespace {

// A text is either turned into exact cp932 bytes or refused with EInvalidKey, with no substitute
// character. If "é" became "?", the keys "café" and "caf?" would give the same bytes, so the first
// row takes a real question mark and the later é row expects a refusal.
TEST(CryptKey, KeyFromTextIsExactOrRefused) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string key;      // when taken
    const char* refusal;  // the whole message, when refused
  };
  const Case cases[] = {
      {"ascii", "caf?", "caf?", nullptr},
      {"japanese", "鍵key",
       "\x8C\xAE"
       "key",
       nullptr},
      {"empty", "", "", nullptr},
      {"e acute is not a question mark", "caf\xC3\xA9", "",
       "キーの文字「é」(U+00E9) は cp932 (Shift_JIS) にないため使えません"},
      {"an invisible character shows by its number", "a\xE2\x80\x8B", "",
       "キーの文字(U+200B) は cp932 (Shift_JIS) にないため使えません"},
      {"supplementary character", "\xF0\x9F\x94\x91", "",
       "キーの文字「🔑」(U+1F511) は cp932 (Shift_JIS) にないため使えません"},
      {"cp932 bytes where UTF-8 is expected", "\x8C\xAE", "",
       "キーが UTF-8 の文字列として正しくありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refusal == nullptr) {
      EXPECT_EQ(KeyFromText(c.utf8), c.key);
      continue;
    }
    // The catch is written out rather than left to EXPECT_THROW because the whole message is
    // compared. The message must quote a visible character and show an invisible one, such as
    // U+200B, by its number only.
    try {
      KeyFromText(c.utf8);
      ADD_FAILURE() << "taken";
    } catch (const EInvalidKey& e) {
      EXPECT_STREQ(e.what(), c.refusal);
    }
  }
}

// The encoding decides how the bytes are read: UTF-8 content is converted to cp932, while kCp932
// content is passed on byte for byte, even 0xFF and 0x80. In both, the key stops before the first
// line break.
TEST(CryptKey, KeyFileGivesItsFirstLineInItsEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    KeyEncoding encoding;
    std::string key;
  };
  const Case cases[] = {
      {"utf-8, first line only", "鍵\r\nnot the key\n", KeyEncoding::kUtf8, "\x8C\xAE"},
      {"utf-8, lone CR ends the line", "ab\rc", KeyEncoding::kUtf8, "ab"},
      {"utf-8, byte-order mark dropped", "\xEF\xBB\xBF鍵\n", KeyEncoding::kUtf8, "\x8C\xAE"},
      {"utf-8, empty file", "", KeyEncoding::kUtf8, ""},
      {"cp932 bytes as they stand", "\x8C\xAE\r\n", KeyEncoding::kCp932, "\x8C\xAE"},
      {"cp932, any byte", "\xFF\x80?\n", KeyEncoding::kCp932, "\xFF\x80?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyFromFileBytes(c.bytes, c.encoding), c.key);
  }
  // The bytes accepted above as kCp932 fail as UTF-8, since 0x8C cannot start a UTF-8 sequence.
  // The next line is valid UTF-8 but holds a character that cp932 lacks.
  EXPECT_THROW(KeyFromFileBytes("\x8C\xAE\r\n", KeyEncoding::kUtf8), EInvalidKey);
  EXPECT_THROW(KeyFromFileBytes("caf\xC3\xA9\n", KeyEncoding::kUtf8), EInvalidKey);
}

}  // namespace
}  // namespace kormo
