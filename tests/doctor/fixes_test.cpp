// The mechanical fixes: each flagged line mended as the migration would write it, every other
// byte kept, and a second run changing nothing; on the committed broken characters, the fixed
// codes are gone afterwards.
#include "doctor/fixes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "doctor/codes.h"
#include "fixtures.h"
#include "temp_dir.h"
#include "text/file_io.h"
#include "text/line_list.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using kormo::testing::Cp932;

// Tests the mending at three levels: FixLine on single lines, FixText on a whole text with
// hand-made FileFixes, and the full round over a copied folder of characters. In that round
// DiagnoseCharacter gives findings, FixesOf turns those with fixable codes into one FileFixes per
// path, FixText applies them, and the written file is diagnosed again. Only this last test needs
// files on disk; the tables work on strings in memory.
TEST(FixLine, MendsWhatItsCodeFlagsAndNothingElse) {
  struct Case {
    const char* name;
    std::string code;
    std::string line;
    std::string fixed;
    CharacterLayout layout = CharacterLayout::k210;
  };
  // 0x8790 is a second code of U+2252: re-encoding the line would write 0x81E0 instead.
  const std::string twin = "\x87\x90";
  // Each row passes one code, so only that code's fault may change: {$::a}{$b} under double-colon
  // becomes {$:a}{$b}, the old tag staying. The layout decides what double-colon leaves: k210
  // keeps one colon, k200 removes it, so {$:a} becomes {$a}. Rows that name no layout get k210
  // from the default member.
  const Case cases[] = {
      {"name tag", "old-syntax", "{$name}", "{$:name}"},
      {"after a 2.10 one", "old-syntax", "{$:a}{$b}", "{$:a}{$:b}"},
      {"sound", "old-syntax", "{ssound:a.wav}", "{SoundS:a.wav}"},
      {"random", "old-syntax", "{RandomBa|b}{randomv1|2}", "{RandomB:a|b}{RandomV:1|2}"},
      {"ellipsis", "old-syntax", Cp932(u"{…}"), "{...}"},
      {"full width", "old-syntax", Cp932(u"｛＄ｎａｍｅ｝"), "{$:" + Cp932(u"ｎａｍｅ｝")},
      {"other bytes kept", "old-syntax", twin + Cp932(u"あ{$x}") + "\x85\x40",
       twin + Cp932(u"あ{$:x}") + "\x85\x40"},
      {"doubled", "double-colon", "{$::a}{RandomB::x|y}{RandomV::1}",
       "{$:a}{RandomB:x|y}{RandomV:1}"},
      {"tripled", "double-colon", "{$:::a}", "{$:a}"},
      {"single stays", "double-colon", "{$:a}", "{$:a}"},
      {"doubled, old left alone", "double-colon", "{$::a}{$b}", "{$:a}{$b}"},
      {"2.10 form in a 2.00 file", "double-colon", "{$:a}{RandomB:x|y}{$b}", "{$a}{RandomBx|y}{$b}",
       CharacterLayout::k200},
      {"gif", "gif", twin + "face.GIF", twin + "face.bmp"},
      {"base gif", "base-gif", "normal.gif", "normal.bmp"},
      {"trailing blank", "name-trailing-blank", "talk.kmd \t ", "talk.kmd"},
      {"code not fixable", "braces", "{a", "{a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string once = FixLine(c.line, c.code, c.layout);
    EXPECT_EQ(once, c.fixed);
    EXPECT_EQ(FixLine(once, c.code, c.layout), once) << "a second fix changes nothing";
  }
}

// Keys of lines count from 1, and each value is the set of codes to mend on that line. Both flags
// default to off, so a row can switch on one kind of fix alone.
FileFixes Fixes(std::map<std::size_t, std::set<std::string>> lines, bool bom = false,
                bool breaks = false) {
  FileFixes f;
  f.lines = std::move(lines);
  f.bom = bom;
  f.line_breaks = breaks;
  return f;
}

TEST(FixText, TouchesOnlyTheLinesNamed) {
  const std::string text = "\xEF\xBB\xBF{$a}\r\n{$b}\nface.gif\r{$c}\0{$d}\r\n{$e}"s;
  struct Case {
    const char* name;
    FileFixes fixes;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing", Fixes({}), text},
      {"bom", Fixes({}, true), text.substr(3)},
      {"breaks", Fixes({}, false, true),
       "\xEF\xBB\xBF{$a}\r\n{$b}\r\nface.gif\r\n{$c}\0{$d}\r\n{$e}"s},
      {"second line", Fixes({{2, {"old-syntax"}}}),
       "\xEF\xBB\xBF{$a}\r\n{$:b}\nface.gif\r{$c}\0{$d}\r\n{$e}"s},
      {"third and last", Fixes({{3, {"gif"}}, {5, {"old-syntax"}}}),
       "\xEF\xBB\xBF{$a}\r\n{$b}\nface.bmp\r{$c}\0{$d}\r\n{$:e}"s},
      {"a line with a NUL stays", Fixes({{4, {"old-syntax"}}}), text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FixText(text, c.fixes), c.expected);
  }
}

std::set<std::string> FixableCodes() {
  std::set<std::string> codes;
  for (const CodeInfo& c : DiagnosisCodes()) {
    if (c.fixable) codes.insert(std::string(c.code));
  }
  return codes;
}

// Copies the broken characters, fixes each, and diagnoses it again.
TEST(FixText, BrokenCharactersLoseTheFixedFindingsOnly) {
  const std::set<std::string> fixable = FixableCodes();
  kormo::testing::TempDir tmp;
  fs::copy(KORMO_BROKEN_CHARACTERS, tmp.path(), fs::copy_options::recursive);
  std::size_t files_fixed = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(tmp.path())) {
    fs::path base;
    for (const fs::directory_entry& f : fs::directory_iterator(e.path())) {
      // The base file is taken to be the regular file directly in the character's folder other
      // than expected.txt; with two such files, the last one iterated would win.
      if (f.is_regular_file() && f.path().filename() != "expected.txt") base = f.path();
    }
    SCOPED_TRACE(e.path().filename().string());
    const Diagnosis before = DiagnoseCharacter(base);
    const auto fixes = FixesOf(before, fixable);
    for (const auto& [path, file_fixes] : fixes) {
      const std::string old_bytes = ReadFileBytes(path);
      const std::string new_bytes = FixText(old_bytes, file_fixes);
      // Lines not flagged keep their bytes (the line breaks aside when they were fixed).
      const std::vector<std::string> old_lines =
          SplitLines(old_bytes.substr(file_fixes.bom ? 3 : 0));
      const std::vector<std::string> new_lines = SplitLines(new_bytes);
      // Stops the test on a mismatch, as the loop below indexes both lists up to the old count.
      ASSERT_EQ(old_lines.size(), new_lines.size()) << path;
      for (std::size_t i = 0; i < old_lines.size(); ++i) {
        if (!file_fixes.lines.contains(i + 1)) {
          EXPECT_EQ(old_lines[i], new_lines[i]) << path << i;
        }
      }
      WriteFileAtomic(path, new_bytes);
      ++files_fixed;
    }
    const Diagnosis after = DiagnoseCharacter(base);
    for (const Finding& f : after.findings) {
      // Leftover fixable codes are accepted only in a file that itself has a utf8 finding; one in
      // another file of the character excuses nothing.
      const bool in_utf8_file =
          std::any_of(after.findings.begin(), after.findings.end(),
                      [&f](const Finding& g) { return g.code == "utf8" && g.path == f.path; });
      if (!in_utf8_file) {
        EXPECT_FALSE(fixable.contains(f.code))
            << f.path << ":" << f.line.value_or(0) << " " << f.code;
      }
    }
    // A second run finds nothing more to fix.
    for (const auto& [path, file_fixes] : FixesOf(after, fixable)) {
      const std::string bytes = ReadFileBytes(path);
      EXPECT_EQ(FixText(bytes, file_fixes), bytes) << path;
    }
  }
  // Keeps the test from passing on an empty folder, where the loops would check nothing.
  EXPECT_GE(files_fixed, 6u);
}

}  // namespace
}  // namespace kormo
