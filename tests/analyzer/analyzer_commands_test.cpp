// The Analyzer page's commands over a recording fake of the text area and the clipboard.
#include "analyzer/analyzer_commands.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/format_script.h"
#include "fixtures.h"
#include "text/cp932.h"

namespace kormo {
namespace {

// Holds the area and the clipboard, keeping exactly what the commands give them.
struct RecordingAnalyzerPort final : AnalyzerPort {
  std::string area;
  // An empty optional is a clipboard that holds no text, which is not the same as one holding an
  // empty string.
  std::optional<std::string> clipboard;
  // Counts calls, not changes, so a test can tell an area left alone from one rewritten with the
  // same text.
  int area_writes = 0;
  int clipboard_writes = 0;
  std::vector<std::string> messages;

  std::string AreaText() override { return area; }
  void SetAreaText(std::string_view text) override {
    area = std::string(text);
    ++area_writes;
  }
  std::optional<std::string> ClipboardText() override { return clipboard; }
  void SetClipboardText(std::string_view text) override {
    clipboard = std::string(text);
    ++clipboard_writes;
  }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
};

using kormo::testing::Cp932;

// A bar, and the braces of a group that holds one, go on lines of their own, indented two blanks
// for each open block. So "a{b|c}d" becomes seven lines with no break after the "d", while "{x|y}"
// ends in a break because its "}" is followed by nothing.
TEST(AnalyzerCommands, AnalyzeFormatsTheFirstLine) {
  struct Case {
    const char* name;
    std::string area;
    std::string expected;
  };
  const Case cases[] = {
      {"bar in a group", "a{b|c}d", "a\r\n{\r\n  b\r\n  |\r\n  c\r\n}\r\nd"},
      {"later lines dropped", "{x|y}\r\nsecond\r\nthird", "{\r\n  x\r\n  |\r\n  y\r\n}\r\n"},
      {"empty area", "", ""},
      {"empty first line", "\r\na|b", ""},
      {"Japanese", Cp932(u"{あ|い}"), Cp932(u"{\r\n  あ\r\n  |\r\n  い\r\n}\r\n")},
      // 0x83 0x7B is one character whose second byte equals "{"; 0x85 0x7B is an undefined pair.
      {"trail byte equal to a brace", "a\x83\x7B|b\x85\x7B", "a\x83\x7B\r\n|\r\nb\x85\x7B"},
      {"no line length limit", std::string(10000, 'x') + "|",
       std::string(10000, 'x') + "\r\n|\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAnalyzerPort port;
    port.area = c.area;
    // An empty area, or an empty first line, counts as success with an empty result, not as a
    // refusal.
    EXPECT_TRUE(AnalyzeScript(port));
    EXPECT_EQ(port.area, c.expected);
    EXPECT_TRUE(port.messages.empty());
  }
}

TEST(AnalyzerCommands, AnalyzeRefusalShowsMessageAndKeepsTheArea) {
  struct Case {
    const char* name;
    std::string area;
    std::string message;
  };
  // In the nested case the second "}" stands on the next line, which is not read: "{a{b|c}" opens
  // two braces and closes one. The oversized case has no bar or brace, so layout adds nothing to
  // it and the result is exactly one character over the limit.
  const Case cases[] = {
      {"unclosed brace", "x{y", std::string(kUnclosedBracesText)},
      {"unclosed nested brace", "{a{b|c}\r\n}", std::string(kUnclosedBracesText)},
      {"result too large", std::string(kMaxFormattedSize + 1, 'a'), ScriptTooLargeText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAnalyzerPort port;
    port.area = c.area;
    EXPECT_FALSE(AnalyzeScript(port));
    // Comparing the text alone would miss a command that writes the same text back, so the number
    // of writes is checked too.
    EXPECT_EQ(port.area_writes, 0);
    EXPECT_EQ(port.area, c.area);
    // ASSERT ends the test here when the list is empty, as the next line reads its first element.
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0], c.message);
  }
}

// Blanks and tabs go from the left of a line only, and the lines are joined with nothing between
// them: "a", "b " and "c" give "ab c", the blank being the one kept at the right of "b".
TEST(AnalyzerCommands, LinizeTrimsTheLeftOfEachLineAndJoins) {
  struct Case {
    const char* name;
    std::string area;
    std::string expected;
  };
  const Case cases[] = {
      {"blanks", "  a\r\n b \r\nc", "ab c"},
      {"tabs and empty lines", "\ta\r\n\r\n\t \r\nb\r\n", "ab"},
      {"empty", "", ""},
      {"one line", "x{y}", "x{y}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAnalyzerPort port;
    port.area = c.area;
    LinizeScript(port);
    EXPECT_EQ(port.area, c.expected);
  }
}

// Runs both commands on one port, so the second reads what the first wrote. A refusal by the first
// fails the test but does not stop it, and the second then works on the line as it was given.
std::string AnalyzeThenLinize(const std::string& line) {
  RecordingAnalyzerPort port;
  port.area = line;
  EXPECT_TRUE(AnalyzeScript(port));
  LinizeScript(port);
  return port.area;
}

// Blanks go at the start of the line, after a bar, after the "{" or "}" of a block and before a
// block's "}"; every other character comes back.
TEST(AnalyzerCommands, AnalyzeThenLinizeGivesBackTheLine) {
  struct Case {
    const char* name;
    std::string line;
    std::string expected;
  };
  // In "{a|b} c" the blank lands at the start of a line once the block is closed, and is trimmed;
  // in "c {a|b}" it ends the line before the block and stays. A group without a bar is not broken
  // up, so its inner blanks stay as well.
  const Case cases[] = {
      {"plain", "a{b|c}d", "a{b|c}d"},
      {"nested", "{x|{y|z}}w", "{x|{y|z}}w"},
      {"inline groups", "a{b}{c}|d", "a{b}{c}|d"},
      {"blank after a bar", "a| b", "a|b"},
      {"blank before a bar kept", "a |b", "a |b"},
      {"blanks inside a block's braces", "{ a|b }", "{a|b}"},
      {"blank after a block", "{a|b} c", "{a|b}c"},
      {"blank before a block kept", "c {a|b}", "c {a|b}"},
      {"blanks in an inline group kept", "{ a }|{ b }", "{ a }|{ b }"},
      {"leading blanks of the line", "  a|b", "a|b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnalyzeThenLinize(c.line), c.expected);
  }

  // Without blanks, any line that closes its braces comes back whole.
  const std::string atoms[] = {"a", "b", "|", "{", "{", "}", "}", Cp932(u"漢"), "\x83\x7B", ","};
  // The seed is fixed and the generator's sequence is set by the standard, so a failing line comes
  // up again on the next run.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    // Braces still to be closed. A "}" that meets none open is left in the line uncounted: "}{a"
    // ends with one open, not zero.
    int open = 0;
    for (std::size_t k = rng() % 30; k > 0; --k) {
      const std::string& a = atoms[rng() % std::size(atoms)];
      // The whole atom is compared, so the two-byte character ending in 0x7B does not count as a
      // brace.
      if (a == "{") ++open;
      if (a == "}" && open > 0) --open;
      line += a;
    }
    // Closes what is left open, as "{a{" would otherwise be refused; it becomes "{a{}}".
    line.append(static_cast<std::size_t>(open), '}');
    SCOPED_TRACE(line);
    EXPECT_EQ(AnalyzeThenLinize(line), line);
  }
}

// CR LF is taken as one break and any other CR or LF as a break of its own. In "a\r\r\n" the first
// CR has no LF after it, so the result has two breaks.
TEST(AnalyzerCommands, NormalizeLineBreaksMakesEveryBreakCrLf) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"CR LF stays", "a\r\nb", "a\r\nb"},
      {"lone CR and LF", "a\rb\nc", "a\r\nb\r\nc"},
      {"LF CR", "a\n\rb", "a\r\n\r\nb"},
      {"CR CR LF", "a\r\r\n", "a\r\n\r\n"},
      {"trailing lone CR", "a\r", "a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizeLineBreaks(c.text), c.expected);
  }
}

TEST(AnalyzerCommands, PasteReplacesTheAreaWithClipboardText) {
  RecordingAnalyzerPort port;
  port.area = "old";
  port.clipboard = "a\rb\nc";
  PasteScript(port);
  EXPECT_EQ(port.area, "a\r\nb\r\nc");

  // Without clipboard text the area must be left alone, not emptied.
  RecordingAnalyzerPort no_text;
  no_text.area = "old";
  PasteScript(no_text);
  EXPECT_EQ(no_text.area, "old");
  EXPECT_EQ(no_text.area_writes, 0);
}

TEST(AnalyzerCommands, CopyPutsTheUntrimmedTextUnlessItIsBlank) {
  struct Case {
    const char* name;
    std::string area;
    bool copies;
  };
  const Case cases[] = {
      {"text with blanks around", "  a|b \r\n\r\n", true},
      {"only blanks and breaks", " \t\r\n  \r\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAnalyzerPort port;
    port.area = c.area;
    CopyScript(port);
    // For blank text the clipboard is not written at all, so what it held before stays there.
    EXPECT_EQ(port.clipboard_writes, c.copies ? 1 : 0);
    if (c.copies) {
      // The clipboard is an optional: an empty one is unequal to any string, so this fails too if
      // nothing was copied.
      EXPECT_EQ(port.clipboard, c.area);
    }
  }
}

}  // namespace
}  // namespace kormo
