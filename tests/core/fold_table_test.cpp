// The folding table and FoldChars.
#include "core/fold_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using kormo::FoldChar;
using kormo::FoldChars;

// The table written out independently of the code: each source character with its target.
std::vector<std::pair<char16_t, char16_t>> ExpectedTable() {
  // The order counts, because the test compares the tables index by index: 26 small letters, 10
  // full-width digits, the wide space, 26 full-width capitals, 26 full-width small letters and 32
  // signs, 121 in all.
  std::vector<std::pair<char16_t, char16_t>> t;
  for (char16_t i = 0; i < 26; ++i) t.emplace_back(u'a' + i, u'A' + i);
  for (char16_t i = 0; i < 10; ++i) t.emplace_back(0xFF10 + i, u'0' + i);
  t.emplace_back(0x3000, u' ');
  for (char16_t i = 0; i < 26; ++i) t.emplace_back(0xFF21 + i, u'A' + i);
  for (char16_t i = 0; i < 26; ++i) t.emplace_back(0xFF41 + i, u'A' + i);
  // The two strings pair up by position and must stay equally long. The double quote, apostrophe,
  // backslash and tilde come from ”, ’, ￥ and ￣, not from their own full-width forms.
  const std::u16string_view signs_from =
      u"！”＃＄％＆’（）＊＋，－．／：；＜＝＞？＠［￥］＾＿｀｛｜｝￣";
  const std::u16string_view signs_to = u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  for (std::size_t i = 0; i < signs_from.size(); ++i) t.emplace_back(signs_from[i], signs_to[i]);
  return t;
}

TEST(FoldTable, HoldsTheTableInOrder) {
  const auto expected = ExpectedTable();
  // The sizes are asserted first because the loop indexes all three tables with the same n.
  ASSERT_EQ(expected.size(), 121u);
  ASSERT_EQ(kormo::kFoldSource.size(), 121u);
  ASSERT_EQ(kormo::kFoldTarget.size(), 121u);
  for (std::size_t n = 0; n < expected.size(); ++n) {
    SCOPED_TRACE(n + 1);
    EXPECT_EQ(kormo::kFoldSource[n], expected[n].first);
    EXPECT_EQ(kormo::kFoldTarget[n], expected[n].second);
    // find returns the first place of a character, so a result other than n means that it already
    // stands earlier in the table.
    EXPECT_EQ(kormo::kFoldSource.find(expected[n].first), n) << "listed twice";
  }
}

TEST(FoldTable, FoldCharAgreesWithTheTableForEveryUnit) {
  // The counter is wider than char16_t, which would wrap from 0xFFFF to 0 and never end the loop.
  // Surrogates are included and, being absent from the table, must map to themselves.
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const auto c = static_cast<char16_t>(u);
    const std::size_t n = kormo::kFoldSource.find(c);
    const char16_t want = n == std::u16string_view::npos ? c : kormo::kFoldTarget[n];
    ASSERT_EQ(FoldChar(c), want) << std::hex << u;
  }
}

TEST(FoldTable, FoldChars) {
  struct Case {
    const char* name;
    std::u16string_view in;
    std::u16string_view out;
  };
  // The row of unlisted forms holds the full-width quote, apostrophe, backslash and tilde, which
  // have no entry and so stay as they are, unlike ” and ’ in the row before.
  const Case cases[] = {
      {"full-width letters, digits, space", u"ａｂｃ１２３　ｘ", u"ABC123 X"},
      {"capitals stay", u"ABC", u"ABC"},
      {"kana stay", u"かな", u"かな"},
      {"empty", u"", u""},
      {"full-width braces and signs", u"｛ＴＯＰＩＣ｝＄￥", u"{TOPIC}$\\"},
      {"quotes", u"”’", u"\"'"},
      {"unlisted full-width forms stay", u"\uFF02\uFF07\uFF3C\uFF5E", u"\uFF02\uFF07\uFF3C\uFF5E"},
      {"half-width katakana and kanji stay", u"ｱｲ漢字", u"ｱｲ漢字"},
      {"lone surrogates stay", u"\xDC85\xDC7B", u"\xDC85\xDC7B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FoldChars(c.in), c.out);
  }
}

// The buffer starts out longer than the result, so appending to it, or writing over it without
// shortening it, would leave old text behind.
TEST(FoldTable, FoldCharsIntoReusesTheBuffer) {
  std::u16string out = u"something longer than the input";
  kormo::FoldCharsInto(u"ab", out);
  EXPECT_EQ(out, u"AB");
}

}  // namespace
