/*
 * Checks that trimming removes bytes from 0x00 to 0x20 at the chosen end and leaves those inside
 * the text alone.
 */
#include "text/trim.h"

#include <gtest/gtest.h>

#include <string>

namespace kormo {
namespace {

TEST(Trim, RemovesBytesUpTo0x20) {
  struct Case {
    const char* name;
    std::string text, trim, left, right;
  };
  // High bytes must be compared as unsigned: where char is signed, 0x82 is negative and would pass
  // for a blank. The explicit lengths keep the NUL in the strings.
  const Case cases[] = {
      {"empty", "", "", "", ""},
      {"only spaces and tabs", " \t \t", "", "", ""},
      {"no blanks", "a b", "a b", "a b", "a b"},
      {"both ends", " \ta b\r\n", "a b", "a b\r\n", " \ta b"},
      {"control bytes and NUL are blanks", std::string("\x01\x1F\0x\x7F\x20", 6), "x\x7F", "x\x7F ",
       std::string("\x01\x1F\0x\x7F", 5)},
      {"0x21 and 0x7F are not blanks", "!\x7F", "!\x7F", "!\x7F", "!\x7F"},
      // No byte of a double-byte character is 0x20 or less, and high bytes are never blanks.
      {"double-byte and high bytes kept", " \x82\xA0\x81\x40\xA0\xFF ", "\x82\xA0\x81\x40\xA0\xFF",
       "\x82\xA0\x81\x40\xA0\xFF ", " \x82\xA0\x81\x40\xA0\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Trim(c.text), c.trim);
    EXPECT_EQ(TrimLeft(c.text), c.left);
    EXPECT_EQ(TrimRight(c.text), c.right);
  }
}

}  // namespace
}  // namespace kormo
