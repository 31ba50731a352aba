// The facts of a file as a whole: its odd line breaks, and the line and column of its first NUL
// and of its first UTF-8 character.
#include "doctor/whole_file.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

namespace kormo {
namespace {

using namespace std::string_literals;

// Runs LookAtWholeFile on byte strings and compares its counts and places. Place turns an optional
// position into line:column, or - when there is none, so one string comparison covers presence,
// line and column.
std::string Place(const std::optional<FilePlace>& place) {
  return place ? std::to_string(place->line) + ":" + std::to_string(place->column) : "-";
}

TEST(WholeFile, CountsTheBreaksThatAreNotCrLfAndPlacesTheNulAndUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t lone_lf;
    std::size_t lone_cr;
    std::size_t first_odd_break;
    std::string nul;   // line:column, or "-"
    std::string utf8;  // line:column, or "-"
  };
  const Case cases[] = {
      {"CR LF only", "a\r\nb\r\n", 0, 0, 0, "-", "-"},
      {"empty", "", 0, 0, 0, "-", "-"},
      {"one of each", "a\r\nb\nc\rd", 1, 1, 2, "-", "-"},
      {"a CR last", "a\r\nb\r", 0, 1, 2, "-", "-"},
      {"CR, CR LF, LF", "\r\r\n\n", 1, 1, 1, "-", "-"},
      {"LF CR is two breaks", "a\n\rb", 1, 1, 1, "-", "-"},
      {"with a BOM", "\xEF\xBB\xBFx\ny", 1, 0, 1, "-", "-"},
      {"NUL on line 2", "ab\r\ncd\0ef"s, 0, 0, 0, "2:3", "-"},
      {"NUL after a lone CR", "a\r\0"s, 0, 1, 1, "2:1", "-"},
      {"breaks after the NUL do not count", "a\n\0\r\n\r"s, 1, 0, 1, "2:1", "-"},
      {"NUL column in characters", "\x82\xA0x\0"s, 0, 0, 0, "1:3", "-"},
      {"UTF-8 on line 2", "a\r\nb\xE3\x81\x82", 0, 0, 0, "-", "2:2"},
      {"UTF-8 after a lone CR", "\r\xC3\xA9", 0, 1, 1, "-", "2:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WholeFileFacts facts = LookAtWholeFile(c.bytes);
    EXPECT_EQ(facts.lone_lf, c.lone_lf);
    EXPECT_EQ(facts.lone_cr, c.lone_cr);
    EXPECT_EQ(facts.first_odd_break, c.first_odd_break);
    EXPECT_EQ(Place(facts.nul), c.nul);
    EXPECT_EQ(Place(facts.utf8), c.utf8);
  }
}

}  // namespace
}  // namespace kormo
