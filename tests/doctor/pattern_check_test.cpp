// The regular-expression checks of a condition line's patterns.
#include "doctor/pattern_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kormo {
namespace {

// Checks CheckPattern from two sides: which codes it reports for a pattern, and which columns a
// problem covers. Codes drops the positions and keeps the codes in the order returned, so the
// first table compares whole lists, count and order included. The second table uses patterns with
// a single problem and reads its columns directly.
std::vector<std::string> Codes(std::u16string_view pattern) {
  std::vector<std::string> codes;
  for (const Problem& p : CheckPattern(pattern)) codes.emplace_back(p.code);
  return codes;
}

TEST(CheckPattern, FindsEachProblemOnce) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::u16string_view pattern;
    V codes;
  };
  // An empty list means a pattern without problems. A quantifier may carry one lazy or possessive
  // mark, so a*?b++ passes while a** does not. A star at the very start is reported as
  // wildcard-star, a plus there as regex-quantifier. The last row shows that the order is not by
  // position: its star stands first but is listed last.
  const Case cases[] = {
      {"empty", u"", {}},
      {"converted wildcard", u".*hello..*", {}},
      {"escaped specials", u"\\(a\\+b\\)\\?\\\\", {}},
      {"group and alternation", u"(a|b)+c", {}},
      {"non-capturing group", u"(?:ab)*", {}},
      {"lazy and possessive", u"a*?b++", {}},
      {"counted", u"a{2,3}b{2}", {}},
      {"counted, equal ends and open end", u"a{2,2}b{5,}", {}},
      {"backwards range", u"x{2,1}", {"regex-range"}},
      {"backwards range of many digits", u"x{10,9}", {"regex-range"}},
      {"tag braces are text", u"{$:name}x", {}},
      {"class with parens", u"[()*+?]", {}},
      {"bracket first in class", u"[]a][^]b]", {}},
      {"negated class", u"[^ab]c", {}},
      {"full-width parens are text", u"（あ", {}},
      {"unclosed paren", u"(abc", {"regex-paren"}},
      {"stray paren", u"abc)", {"regex-paren"}},
      {"unclosed bracket", u"[abc", {"regex-bracket"}},
      {"escaped bracket closes nothing", u"[a\\]", {"regex-bracket"}},
      {"quantifier first", u"+abc", {"regex-quantifier"}},
      {"quantifier after bar", u"a|?b", {"regex-quantifier"}},
      {"quantifier after open paren", u"(*a)", {"regex-quantifier"}},
      {"double star", u"a**", {"regex-quantifier"}},
      {"counted first", u"{2}a", {"regex-quantifier"}},
      {"trailing backslash", u"abc\\", {"regex-backslash"}},
      {"escaped backslash at end", u"abc\\\\", {}},
      {"wildcard negation", u"[!ab]c", {"wildcard-negation"}},
      {"leading star", u"*abc", {"wildcard-star"}},
      {"several", u"*(a[!b]", {"regex-paren", "wildcard-negation", "wildcard-star"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Codes(c.pattern), c.codes);
  }
}

// Where a problem starts and ends, in characters of the pattern (1-based, the end after the last).
TEST(CheckPattern, SaysWhere) {
  struct Case {
    std::u16string_view pattern;
    std::size_t column;
    std::size_t end_column;
  };
  // In ab(c(d) the closing paren pairs with the inner one, leaving the paren at column 3 open. In
  // x{12,3}y the braces fill columns 2 to 7, so the end is 8.
  const Case cases[] = {{u"ab(c(d)", 3, 4}, {u"あい)", 3, 4}, {u"x{12,3}y", 2, 8},
                        {u"a|+b", 3, 4},    {u"a[!b]", 2, 4}, {u"ab\\", 3, 4}};
  for (const Case& c : cases) {
    const std::vector<Problem> problems = CheckPattern(c.pattern);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].column, c.column);
    EXPECT_EQ(problems[0].end_column, c.end_column);
  }
}

}  // namespace
}  // namespace kormo
