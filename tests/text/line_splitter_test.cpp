/*
 * Checks that a text read in pieces gives the same lines as one read whole. Feed hands out parts
 * of lines and line ends through callbacks, and Finish closes the text, so the splitter has to
 * carry state between calls: a CR at the end of a piece may be a lone CR or the first half of CR
 * LF. TakeWholeLines is tested on a buffer the caller keeps, from which finished lines are
 * removed. SplitLines serves as the reference for both ways.
 */
#include "text/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/line_list.h"

namespace kormo {
namespace {

using Line = std::pair<std::string, LineBreak>;
using Lines = std::vector<Line>;

// The lines and breaks LineSplitter reports for `text` cut before each position of `cuts`.
Lines Split(std::string_view text, const std::vector<std::size_t>& cuts) {
  Lines lines;
  std::string line;
  LineSplitter splitter;
  // A line may arrive in several parts, so they are appended until line_end reports its break.
  // Empty parts are not allowed, even when a cut gives Feed an empty piece.
  const auto text_part = [&](std::string_view part) {
    EXPECT_FALSE(part.empty());
    line += part;
  };
  const auto line_end = [&](LineBreak kind) {
    lines.emplace_back(line, kind);
    line.clear();
  };
  std::size_t from = 0;
  // The cuts must be in ascending order and within the text. Two equal cuts make an empty piece,
  // which must change nothing.
  for (const std::size_t cut : cuts) {
    splitter.Feed(text.substr(from, cut - from), text_part, line_end);
    from = cut;
  }
  splitter.Feed(text.substr(from), text_part, line_end);
  // Finish reports what only the end of the text can settle: a last line without a break as kNone,
  // and a final CR as kCr, as in "a\r".
  splitter.Finish(line_end);
  return lines;
}

constexpr LineBreak kCrLf = LineBreak::kCrLf;
constexpr LineBreak kCr = LineBreak::kCr;
constexpr LineBreak kLf = LineBreak::kLf;
constexpr LineBreak kNone = LineBreak::kNone;

struct Case {
  const char* name;
  std::string text;
  Lines lines;
};

// A NUL ends the text but is not a break, so "ab\0c" gives "ab" with kNone. After "a\r" the NUL
// settles the CR as a lone one, and the LF behind it is not read.
const Case kCases[] = {
    {"empty", "", {}},
    {"only CR LF", "\r\n", {{"", kCrLf}}},
    {"CR LF", "a\r\nb\r\n", {{"a", kCrLf}, {"b", kCrLf}}},
    {"no final break", "a\nb", {{"a", kLf}, {"b", kNone}}},
    {"lone CR", "a\rb", {{"a", kCr}, {"b", kNone}}},
    {"CR CR LF", "a\r\r\nb", {{"a", kCr}, {"", kCrLf}, {"b", kNone}}},
    {"LF CR", "a\n\rb", {{"a", kLf}, {"", kCr}, {"b", kNone}}},
    {"final lone CR", "a\r", {{"a", kCr}}},
    {"CR before a NUL", std::string("a\r\0\nb", 5), {{"a", kCr}}},
    {"NUL inside a line", std::string("ab\0c\r\nd", 7), {{"ab", kNone}}},
    {"NUL first", std::string("\0a\r\n", 4), {}},
    {"double-byte text",
     "\x95\x5C{\x83\x7C}\r\n\x82\xA0",
     {{"\x95\x5C{\x83\x7C}", kCrLf}, {"\x82\xA0", kNone}}},
};

TEST(LineSplitter, ReadsTheLineRuleWhereverThePiecesAreCut) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Split(c.text, {}), c.lines);
    // The same lines as the whole-text reader.
    std::vector<std::string> whole;
    for (const Line& l : c.lines) whole.push_back(l.first);
    EXPECT_EQ(SplitLines(c.text), whole);
    // Each pair with a <= b is tried, so every CR LF is cut in the middle at some point. The six
    // bytes of "a\r\nb\r\n" give 28 pairs.
    for (std::size_t a = 0; a <= c.text.size(); ++a) {
      for (std::size_t b = a; b <= c.text.size(); ++b) {
        SCOPED_TRACE("cut at " + std::to_string(a) + " and " + std::to_string(b));
        EXPECT_EQ(Split(c.text, {a, b}), c.lines);
      }
    }
  }
}

TEST(LineSplitter, FinishStartsANewText) {
  LineSplitter splitter;
  Lines lines;
  std::string line;
  const auto text_part = [&](std::string_view part) { line += part; };
  const auto line_end = [&](LineBreak kind) {
    lines.emplace_back(line, kind);
    line.clear();
  };
  // The explicit length carries the NUL into the view. The "b" behind it is dropped, and ended()
  // stays true until Finish resets the splitter.
  splitter.Feed(std::string_view("a\0b", 3), text_part, line_end);
  EXPECT_TRUE(splitter.ended());
  splitter.Finish(line_end);
  EXPECT_FALSE(splitter.ended());
  // A CR that ended the last text does not join an LF that starts the next.
  splitter.Feed("c\r", text_part, line_end);
  splitter.Finish(line_end);
  splitter.Feed("\nd", text_part, line_end);
  splitter.Finish(line_end);
  EXPECT_EQ(lines, (Lines{{"a", kNone}, {"c", kCr}, {"", kLf}, {"d", kNone}}));
}

// TakeWholeLines, for every cut of every text without a NUL: the lines in the spans it hands out
// are the text's lines, and what it leaves is given again.
TEST(LineSplitter, TakesWholeLinesWhereverThePiecesAreCut) {
  for (const Case& c : kCases) {
    if (c.text.find('\0') != std::string::npos) continue;
    SCOPED_TRACE(c.name);
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      LineSplitter splitter;
      std::vector<std::string> got;
      // `pending` plays the caller's buffer. With at_end false, an unfinished line has to stay in
      // it for the next call; with at_end true, the rest is handed out as well.
      const auto take = [&](std::string& pending, bool at_end) {
        const LineSplitter::Span span = splitter.TakeWholeLines(pending, at_end);
        // A failed ASSERT_LE returns from this lambda only, and it needs the lambda to return
        // void.
        ASSERT_LE(span.begin, span.end);
        ForEachLine(std::string_view(pending).substr(span.begin, span.end - span.begin),
                    [&](std::string_view line) { got.emplace_back(line); });
        // The lines were views into `pending`, so they had to be copied into `got` before this
        // erase. It removes everything up to span.end, including bytes before span.begin that were
        // never passed on as a line.
        pending.erase(0, span.end);
      };
      std::string pending = c.text.substr(0, cut);
      take(pending, false);
      pending += c.text.substr(cut);
      take(pending, true);
      EXPECT_EQ(got, SplitLines(c.text));
    }
  }
}

// `at` stands on the break and the result is the index just past it. Only CR LF counts as a pair:
// "\r\n" at 1 gives 3, while "\n\r" at 1 gives 2. For "a\r" the result equals the length of the
// text.
TEST(LineSplitter, SkipLineBreakTakesOneBreak) {
  struct Row {
    const char* text;
    std::size_t at;
    std::size_t next;
  };
  const Row rows[] = {{"a\r\nb", 1, 3}, {"a\rb", 1, 2},   {"a\nb", 1, 2}, {"a\n\rb", 1, 2},
                      {"a\r\rb", 1, 2}, {"a\n\nb", 1, 2}, {"a\r", 1, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(SkipLineBreak(r.text, r.at), r.next);
  }
}

}  // namespace
}  // namespace kormo
