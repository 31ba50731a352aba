// The regular-expression checks of a condition line's patterns.
#include "doctor/pattern_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kormo {
namespace {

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
  const Case cases[] = {
      {"empty", u"", {}},
      {"converted wildcard", u".*hello..*", {}},
      {"escaped specials", u"\\(a\\+b\\)\\?\\\\", {}},
      {"group and alternation", u"(a|b)+c", {}},
      {"non-capturing group", u"(?:ab)*", {}},
      {"lazy and possessive", u"a*?b++", {}},
      {"counted", u"a{2,3}b{2}", {}},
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

}  // namespace
}  // namespace kormo
