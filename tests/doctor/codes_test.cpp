// The table of codes: each code once, with a meaning for the help and an explanation; the README
// lists every one with its meaning; spelling suggestions for codes typed wrong.
#include "doctor/codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "doctor/spelling.h"

namespace kormo {
namespace {

TEST(DiagnosisCodes, EachOnceWithItsTextsAndInTheReadme) {
  std::ifstream in(KORMO_README);
  std::stringstream readme;
  readme << in.rdbuf();
  std::set<std::string_view> seen;
  for (const CodeInfo& c : DiagnosisCodes()) {
    SCOPED_TRACE(std::string(c.code));
    EXPECT_TRUE(seen.insert(c.code).second) << "twice";
    EXPECT_EQ(FindCode(c.code), &c);
    EXPECT_FALSE(c.summary.empty());
    EXPECT_FALSE(c.summary_ja.empty());
    EXPECT_TRUE(c.explanation.ends_with("\n"));
    EXPECT_TRUE(c.explanation_en.ends_with("\n")) << c.code;
    std::string row = "| `" + std::string(c.code) + "` |";
    EXPECT_NE(readme.str().find(row), std::string::npos) << row;
  }
  EXPECT_EQ(FindCode("nope"), nullptr);
}

TEST(EditDistance, CountsEditsAndSwaps) {
  struct Case {
    std::u16string_view a, b;
    std::size_t distance;
  };
  const Case cases[] = {{u"", u"", 0},
                        {u"abc", u"", 3},
                        {u"RandomB", u"RandmB", 1},
                        {u"RnadomV", u"RandomV", 1},
                        {u"SoundZ", u"SoundS", 1},
                        {u"ab", u"ba", 1},
                        {u"Topic", u"Like", 5}};
  for (const Case& c : cases) EXPECT_EQ(EditDistance(c.a, c.b), c.distance);
}

TEST(NearestCode, SuggestsOnlyWhatIsClose) {
  EXPECT_EQ(NearestCode("brace"), "braces");
  EXPECT_EQ(NearestCode("doublecolon"), "double-colon");
  EXPECT_EQ(NearestCode("something-else"), "");
}

}  // namespace
}  // namespace kormo
