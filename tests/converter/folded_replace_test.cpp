// Replace-all under folding.
#include "converter/folded_replace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/fold_table.h"

namespace {

using kormo::FoldedReplace;

TEST(FoldedReplace, Cases) {
  struct Case {
    const char* name;
    std::u16string_view text;
    std::u16string_view needle;
    std::u16string_view replacement;
    std::u16string_view want;
  };
  // Matching ignores case and width, but characters outside a match and the replacement itself
  // come out as spelt. A row whose replacement contains its needle would never finish if inserted
  // text were searched again: "a{$b{$" has to stop at "a{$:b{$:".
  const Case cases[] = {
      {"case-insensitive", u"x{topic y", u"{TOPIC", u"T", u"xT y"},
      {"full-width text matches", u"｛ＴＯＰＩＣ", u"{TOPIC", u"T", u"T"},
      {"full-width needle matches ASCII", u"a{$b", u"｛＄", u"!", u"a!b"},
      {"empty needle", u"abc", u"", u"x", u"abc"},
      {"empty text", u"", u"a", u"x", u""},
      {"replacement holding its needle", u"a{$b{$", u"{$", u"{$:", u"a{$:b{$:"},
      {"no overlaps", u"aaa", u"aa", u"b", u"ba"},
      {"replacement inserted unfolded", u"x{ssound:y", u"{SSound:", u"{SoundS:", u"x{SoundS:y"},
      {"outside keeps its width and case", u"ａ{$ｂ", u"{$", u"{$:", u"ａ{$:ｂ"},
      {"whole text", u"abc", u"ABC", u"", u""},
      {"needle longer than text", u"ab", u"abc", u"x", u"ab"},
      {"no match", u"hello", u"{$", u"{$:", u"hello"},
      {"match at both ends", u"*a*", u"*", u".*", u".*a.*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string text(c.text);
    FoldedReplace(text, c.needle, c.replacement);
    EXPECT_EQ(text, c.want);
  }
}

// The replace-all written the plain way: fold, find, copy, drop the front, again.
std::u16string Reference(const std::u16string& text, std::u16string_view needle,
                         std::u16string_view replacement) {
  // h is searched and rest is copied from, so an offset found in h has to mean the same character
  // in rest. That holds only while FoldChars keeps the length.
  std::u16string h = kormo::FoldChars(text);
  const std::u16string n = kormo::FoldChars(needle);
  std::u16string rest = text;
  std::u16string out;
  while (!h.empty()) {
    // An empty needle would be found at 0 forever without consuming anything, so it counts as no
    // match and the text is copied unchanged.
    const std::size_t p = n.empty() ? std::u16string::npos : h.find(n);
    if (p == std::u16string::npos) {
      out += rest;
      break;
    }
    out += rest.substr(0, p);
    out += replacement;
    // Both fronts drop past the match, so matches can't overlap: "aaa" with "aa" to "b" leaves
    // "a", giving "ba".
    rest.erase(0, p + needle.size());
    h.erase(0, p + n.size());
  }
  return out;
}

TEST(FoldedReplace, AgreesWithThePlainAlgorithmOnRandomTexts) {
  // Nine characters fold to five, so short needles match often and in mixed spellings. The fixed
  // seed repeats the same rounds on each run.
  const std::u16string_view alphabet = u"aAａ{｛$＄:?";
  std::mt19937 rng(12345);
  auto random_text = [&](std::size_t max_len) {
    std::u16string s(rng() % (max_len + 1), u' ');
    for (char16_t& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 5000; ++round) {
    const std::u16string text = random_text(20);
    // Length 0 to 3, so empty needles come up too.
    const std::u16string needle = random_text(3);
    const std::u16string replacement = random_text(4);
    std::u16string got = text;
    FoldedReplace(got, needle, replacement);
    ASSERT_EQ(got, Reference(text, needle, replacement)) << "round " << round;
  }
}

TEST(FoldedReplace, ManyMatchesInALongText) {
  std::u16string text;
  for (int i = 0; i < 100000; ++i) text += u"{$x";
  FoldedReplace(text, u"{$", u"{$:");
  // Each of the 100000 units grows from three characters to four.
  ASSERT_EQ(text.size(), 400000u);
  EXPECT_EQ(text.substr(0, 8), u"{$:x{$:x");
  EXPECT_EQ(text.substr(text.size() - 4), u"{$:x");
}

TEST(FoldedText, KeepsTheFoldedCopyInStep) {
  kormo::FoldedText t;
  t.Reset(u"ａ{ssound:b");
  EXPECT_TRUE(t.Replace(u"{SSound:", u"{SoundS:"));
  EXPECT_EQ(t.text(), u"ａ{SoundS:b");
  EXPECT_EQ(t.folded(), u"A{SOUNDS:B");
  // The first call left "{SOUNDS:" in the folded copy, so the old needle is gone and the result is
  // false.
  EXPECT_FALSE(t.Replace(u"{SSound:", u"x"));
  EXPECT_TRUE(t.FoldedContains(u"SOUNDS"));
}

TEST(FoldedText, ReplaceFirstOfTriesTheRowsInOrderAtEachPosition) {
  kormo::FoldedText t;
  t.Reset(u"[?]?［？］a");
  // One pass from left to right, with inserted text skipped. Applying the rows one after the other
  // would turn the "?" of an inserted "\?" into ".", giving "\..\.a".
  EXPECT_TRUE(t.ReplaceFirstOf({{u"[?]", u"\\?"}, {u"?", u"."}}));
  EXPECT_EQ(t.text(), u"\\?.\\?a");
  EXPECT_EQ(t.folded(), u"\\?.\\?A");
  EXPECT_FALSE(t.ReplaceFirstOf({{u"x", u"y"}}));
  EXPECT_EQ(t.text(), u"\\?.\\?a");
}

}  // namespace
