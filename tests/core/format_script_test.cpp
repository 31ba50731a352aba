// FormatScript, IndentLines and EndsWithLineBreak.
#include "core/format_script.h"
#include "core/format_script_internal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/cp932.h"

namespace kormo {
namespace {

using namespace std::string_literals;

// The layout written the plain recursive way, each block's body round-tripped through cp932 and
// IndentLines at every level. FormatScript must give exactly this.
std::u16string ReferenceFormat(std::u16string_view s) {
  std::u16string r;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const char16_t c = s[i];
    if (c == u'{') {
      // Finds the brace that closes the one at i: depth starts at 1, and the walk stops with j on
      // the close that brings it to 0. For "{a{b}c}" depth goes 1, 2, 1, 0, and inner becomes
      // "a{b}c".
      std::size_t j = i + 1;
      int depth = 1;
      while (j < n) {
        if (s[j] == u'{') ++depth;
        if (s[j] == u'}' && --depth == 0) break;
        ++j;
      }
      // j reaches n only if the text ended with this brace still open. Past this check inner is
      // balanced, so the recursion below meets no unclosed brace.
      if (j == n) throw EInvalidKormoScript();
      const std::u16string_view inner = s.substr(i + 1, j - i - 1);
      // A bar or a nested brace makes the group a block; "{abc}" and "{}" hold neither and stay
      // inline, copied unchanged.
      if (inner.find_first_of(u"|{") != std::u16string_view::npos) {
        if (!EndsWithLineBreak(r)) r += u"\r\n";
        r += u"{\r\n";
        // IndentLines also trims the end of the body, so the line break before the closing brace
        // has to be added back afterwards. For "{x|y}" the recursion gives "x", "|" and "y" on
        // three lines, and each gets two spaces. An empty body leaves the two breaks side by side,
        // which shows as a blank line.
        r += DecodeCp932(IndentLines(EncodeCp932(ReferenceFormat(inner)), "  "));
        r += u"\r\n}\r\n";
      } else {
        r += u'{';
        r += inner;
        r += u'}';
      }
      i = j + 1;
    } else if (c == u'|') {
      // In "a||b" the second bar finds the CR LF written after the first, so no blank line comes
      // between them.
      if (!EndsWithLineBreak(r)) r += u"\r\n";
      r += u"|\r\n";
      ++i;
    } else {
      // A "}" that gets here closes nothing and is kept as plain text.
      r += c;
      ++i;
    }
  }
  return r;
}

std::u16string Unit(char16_t c) { return std::u16string(1, c); }

TEST(FormatScript, LaysOutBarsAndBlocks) {
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string expected;
  };
  // In the case with blanks around bars, the space before "{" is top-level text, so it keeps a
  // line of its own. Inside the block, "b | " lays out as "b ", "|" and " ", and trimming the end
  // removes the last blank together with its break.
  const Case cases[] = {
      {"bar in a group", u"a{b|c}d", u"a\r\n{\r\n  b\r\n  |\r\n  c\r\n}\r\nd"},
      {"nested blocks", u"{x|{y|z}}",
       u"{\r\n  x\r\n  |\r\n  {\r\n    y\r\n    |\r\n    z\r\n  }\r\n}\r\n"},
      {"bar alone", u"|", u"|\r\n"},
      {"inline group inside a block", u"{a{b}c}", u"{\r\n  a{b}c\r\n}\r\n"},
      {"top-level bars", u"a|b||c", u"a\r\n|\r\nb\r\n|\r\n|\r\nc"},
      {"block after a block", u"{a|b}{c|d}",
       u"{\r\n  a\r\n  |\r\n  b\r\n}\r\n{\r\n  c\r\n  |\r\n  d\r\n}\r\n"},
      {"blanks around bars kept at top, trimmed at a block's end", u" a | {b | }c ",
       u" a \r\n|\r\n \r\n{\r\n  b \r\n  |\r\n}\r\nc "},
      {"stray close inside text", u"a}|{b}}", u"a}\r\n|\r\n{b}}"},
      {"full-width braces and bar are text", u"a｛b｜c｝d", u"a｛b｜c｝d"},
      {"Japanese text", u"{あ|い}", u"{\r\n  あ\r\n  |\r\n  い\r\n}\r\n"},
      {"empty group in a block", u"{{}}", u"{\r\n  {}\r\n}\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatScript(c.text), c.expected);
  }
}

TEST(FormatScript, LeavesGrouplessTextAlone) {
  const std::u16string cases[] = {u"", u"abc", u"a}b", u"{abc}", u"x{a}{b}", u"{}", u"}}{}"};
  for (const std::u16string& text : cases) EXPECT_EQ(FormatScript(text), text);
}

TEST(FormatScript, UnclosedBraceThrowsAtAnyLevel) {
  // A stray close does not pay for a later open, as "}{" shows. In "a|b{c|{d}" depth goes 1, 2, 1
  // and the text ends there, so the part already laid out is given up for the error.
  const std::u16string cases[] = {u"a{b", u"{a{b}", u"{", u"{|", u"}{", u"{{x|y}", u"a|b{c|{d}"};
  for (const std::u16string& text : cases) {
    try {
      FormatScript(text);
      ADD_FAILURE() << "no error for a text of " << text.size() << " units";
    } catch (const EInvalidKormoScript& e) {
      EXPECT_STREQ(e.what(), "braces do not close");
    }
  }
}

// The body of a block goes through cp932 and the line rules: what that does to odd characters.
TEST(FormatScript, BlockBodiesPassThroughCp932AndTheLineRules) {
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string expected;
  };
  // In the lead byte case, braces are matched on the UTF-16 text first, so "{a}" is an inline
  // group. Only then do the bytes 0x81 and 0x7B ("{") meet in the encoded body and decode as
  // U+FF0B. The s suffix on literals with NUL keeps the characters after it.
  const Case cases[] = {
      {"NUL in a block ends the block's text", u"{a\0b|c}d"s, u"{\r\n  a\r\n}\r\nd"},
      {"NUL at top level is kept", u"a\0|b"s, u"a\0\r\n|\r\nb"s},
      {"NUL first leaves an empty body", u"{\0|}"s, u"{\r\n\r\n}\r\n"},
      {"nested empty body", u"{{\0|}}"s, u"{\r\n  {\r\n  \r\n  }\r\n}\r\n"},
      {"CR and LF in a block break lines", u"{a\rb\nc\r\nd|}",
       u"{\r\n  a\r\n  b\r\n  c\r\n  d\r\n  |\r\n}\r\n"},
      {"LF CR in a block is two breaks", u"{a\n\rb|}", u"{\r\n  a\r\n  \r\n  b\r\n  |\r\n}\r\n"},
      {"LF before a bar adds no break", u"{a\n|}", u"{\r\n  a\r\n  |\r\n}\r\n"},
      {"trailing blank lines of a block go", u"{|\r\n \t\r\n}", u"{\r\n  |\r\n}\r\n"},
      {"a kept lead byte joins the next character", u"{"s + Unit(0xDC81) + u"{a}|}",
       u"{\r\n  \uFF0Ba}\r\n  |\r\n}\r\n"},
      {"a kept CR byte breaks the line", u"{a"s + Unit(0xDC0D) + u"b|}",
       u"{\r\n  a\r\n  b\r\n  |\r\n}\r\n"},
      {"a character cp932 lacks", u"{\u00E9|}", u"{\r\n  ?\r\n  |\r\n}\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatScript(c.text), c.expected);
    // Holds the reference to the same handwritten results, since the random and deep tests below
    // have only the reference to compare with.
    EXPECT_EQ(ReferenceFormat(c.text), c.expected);
  }
}

// Random scripts over an alphabet that holds every character the layout treats specially.
TEST(FormatScript, MatchesTheRecursiveDefinition) {
  // Bars, braces and the unit 0xDC81 are repeated to make them likelier: "{" is drawn three times
  // as often as "a".
  const std::u16string atoms[] = {u"a",
                                  u"bc",
                                  u" ",
                                  u"\t",
                                  u"|",
                                  u"|",
                                  u"{",
                                  u"{",
                                  u"{",
                                  u"}",
                                  u"}",
                                  u"\r",
                                  u"\n",
                                  u"\r\n",
                                  u"\0"s,
                                  u"\u3042",
                                  u"\uFF0B",
                                  u"\u2252",
                                  u"\uFFE2",
                                  u"\u00AC",
                                  u"\uFF5B",
                                  u"\U0001F600",
                                  Unit(0xDC81),
                                  Unit(0xDC81),
                                  Unit(0xDC0D),
                                  Unit(0xDC0A),
                                  Unit(0xDC00),
                                  Unit(0xDC20),
                                  Unit(0xDC41),
                                  Unit(0xD800),
                                  Unit(0xDC85) + Unit(0xDC40),
                                  Unit(0xDCA0),
                                  u"\u0080"};
  // The fixed seed makes a failing round repeatable with the same standard library; the numbers
  // uniform_int_distribution draws from it may differ between libraries.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(atoms) - 1);
  int valid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    const std::size_t len = rng() % 48;
    int open = 0;
    for (std::size_t k = 0; k < len; ++k) {
      const std::u16string& a = atoms[pick(rng)];
      // open counts the braces still to be closed. A "}" at zero is stray text and must not lower
      // it, or too few closes would be appended below.
      if (a == u"{") ++open;
      if (a == u"}" && open > 0) --open;
      text += a;
    }
    // Seven rounds in eight get their missing closes, about 17500 of the 20000. The others stay as
    // drawn and mostly exercise the error path.
    if (rng() % 8 != 0) text.append(static_cast<std::size_t>(open), u'}');
    std::u16string expected;
    bool expect_error = false;
    try {
      expected = ReferenceFormat(text);
    } catch (const EInvalidKormoScript&) {
      expect_error = true;
    }
    SCOPED_TRACE(::testing::Message() << "round " << round);
    if (expect_error) {
      EXPECT_THROW(FormatScript(text), EInvalidKormoScript);
    } else {
      ++valid;
      ASSERT_EQ(FormatScript(text), expected);
    }
  }
  EXPECT_GT(valid, 10000);  // the generator must mostly make scripts that close
}

TEST(FormatScript, MatchesTheRecursiveDefinitionWhenDeep) {
  std::u16string text;
  // Each of the three pieces leaves exactly one brace open, and each piece of the second loop
  // closes one, so the nest is 150 deep and balanced. That is shallow enough for the recursive
  // reference.
  for (int k = 0; k < 150; ++k) text += (k % 3 == 0) ? u"x |{" : (k % 3 == 1) ? u"{y\r" : u"a{b}{";
  text += u"z";
  for (int k = 0; k < 150; ++k) text += (k % 2 == 0) ? u"} " : u"|}";
  EXPECT_EQ(FormatScript(text), ReferenceFormat(text));
}

TEST(FormatScript, RefusesAResultAboveTheBound) {
  const std::u16string at_bound(kMaxFormattedSize, u'a');
  EXPECT_EQ(FormatScript(at_bound).size(), kMaxFormattedSize);
  // "{" CR LF, two spaces, the text, CR LF "  |" CR LF "}" CR LF: 15 units around the text.
  const std::u16string block_at_bound = u"{" + std::u16string(kMaxFormattedSize - 15, u'a') + u"|}";
  EXPECT_EQ(FormatScript(block_at_bound).size(), kMaxFormattedSize);

  // One unit over the bound in each form: plain text, and a block whose 15 units of layout
  // surround kMaxFormattedSize - 14 units.
  const std::u16string too_large[] = {at_bound + u"a",
                                      u"{" + std::u16string(kMaxFormattedSize - 14, u'a') + u"|}"};
  for (const std::u16string& text : too_large) {
    try {
      FormatScript(text);
      ADD_FAILURE() << "no refusal";
    } catch (const EScriptTooLarge& e) {
      EXPECT_EQ(e.what(), ScriptTooLargeText());
    }
  }
}

// Huge or deeply nested input ends in a result or the refusal, without exhausting the stack.
TEST(FormatScript, HugeInputEndsInAResultOrTheRefusal) {
  constexpr std::size_t kDepth = 200000;
  const std::u16string nested =
      std::u16string(kDepth, u'{') + u"a|b" + std::u16string(kDepth, u'}');
  // A line at depth d carries 2d spaces, so the full layout would need about 80 thousand million
  // units. The reference is not run here, as it would recurse 200000 levels.
  EXPECT_THROW(FormatScript(nested), EScriptTooLarge);
  const std::u16string empty_nest = std::u16string(kDepth, u'{') + std::u16string(kDepth, u'}');
  EXPECT_THROW(FormatScript(empty_nest), EScriptTooLarge);
  // A NUL right inside the outer block drops the whole nest.
  const std::u16string cut_nest = u"{\0"s + nested + u"}";
  EXPECT_EQ(FormatScript(cut_nest), u"{\r\n\r\n}\r\n");
  const std::u16string unclosed = std::u16string(kDepth, u'{') + std::u16string(kDepth - 1, u'}');
  // One close is missing, so the outermost brace stays open. This error must win over the size
  // refusal, although the nest is also far too large.
  EXPECT_THROW(FormatScript(unclosed), EInvalidKormoScript);

  // Counts the units of the input, two for each "a|". The two expectations below hold only while
  // kMaxFormattedSize is at least 15 M and under about 25 M.
  constexpr std::size_t kLine = 5'000'000;
  std::u16string bars;
  for (std::size_t k = 0; k < kLine / 2; ++k) bars += u"a|";
  // Each "a|" becomes "a" CR LF "|" CR LF: 15 M units, under the bound.
  EXPECT_EQ(FormatScript(bars).size(), kLine / 2 * 6);
  // Inside a block each becomes "  a" CR LF "  |" CR LF: 25 M units, over it.
  EXPECT_THROW(FormatScript(u"{" + bars + u"}"), EScriptTooLarge);
}

TEST(IndentLines, PrefixesEveryLineAndTrimsTheEnd) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // CR LF, CR and LF each count as one break and come out as CR LF. Blank lines inside the text
  // get the prefix too, while blanks and breaks at the end go, even those after the last word, so
  // text of blanks alone gives an empty string with no prefix.
  const Case cases[] = {
      {"empty", "", ""},
      {"one line", "a", "  a"},
      {"every break", "a\r\nb\rc\nd", "  a\r\n  b\r\n  c\r\n  d"},
      {"LF CR", "a\n\rb", "  a\r\n  \r\n  b"},
      {"trailing blank lines", "a \r\n \t\r\n\r\n", "  a"},
      {"only blanks", " \r\n ", ""},
      {"ends at NUL", "a\r\nb\0c\r\nd"s, "  a\r\n  b"},
      {"NUL first", "\0a"s, ""},
      {"inner blank line kept", "a\r\n\r\nb", "  a\r\n  \r\n  b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IndentLines(c.text, "  "), c.expected);
  }
}

// Empty text counts as ending in a break, so a script that starts with a bar or block gets no
// blank line in front. A lone CR does not count: "a", CR, "|" at top level gets a CR LF after the
// CR.
TEST(EndsWithLineBreak, EmptyOrLastCharacterLf) {
  EXPECT_TRUE(EndsWithLineBreak(u""));
  EXPECT_TRUE(EndsWithLineBreak(u"a\r\n"));
  EXPECT_TRUE(EndsWithLineBreak(u"\n"));
  EXPECT_FALSE(EndsWithLineBreak(u"a\r"));
  EXPECT_FALSE(EndsWithLineBreak(u"\na"));
}

}  // namespace
}  // namespace kormo
