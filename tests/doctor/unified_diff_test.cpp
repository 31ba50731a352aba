// The diff --dry-run and --diff print: hunks with three lines of context, lines in UTF-8, breaks
// and a BOM made visible.
#include "doctor/unified_diff.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"

namespace kormo {
namespace {

using kormo::testing::Cp932;

// Compares the complete output of UnifiedDiff with literal text, so headers, hunk ranges and the
// order of removed and added lines all count. Equal inputs give an empty string, without headers.
TEST(UnifiedDiff, ShowsChangedLinesWithContext) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    std::string diff;
  };
  const std::string ten = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n";
  const Case cases[] = {
      {"equal", ten, ten, ""},
      {"one line in the middle", ten, "1\r\n2\r\n3\r\n4\r\nV\r\n6\r\n7\r\n8\r\n9\r\n10\r\n",
       "--- a/t.kmd\n+++ b/t.kmd\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+V\n 6\n 7\n 8\n"},
      {"two hunks", ten, "A\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nB\r\n",
       "--- a/t.kmd\n+++ b/t.kmd\n@@ -1,4 +1,4 @@\n-1\n+A\n 2\n 3\n 4\n@@ -7,4 +7,4 @@\n 7\n 8\n "
       "9\n-10\n+B\n"},
      {"a run of lines, Shift_JIS shown as UTF-8", Cp932(u"{$a}\r\n{$b}\r\n"),
       Cp932(u"{$:a}\r\n{$:b}\r\n"),
       "--- a/t.kmd\n+++ b/t.kmd\n@@ -1,2 +1,2 @@\n-{$a}\n-{$b}\n+{$:a}\n+{$:b}\n"},
      {"breaks and a BOM",
       "\xEF\xBB\xBF"
       "a\nb\rc",
       "a\r\nb\r\nc", "--- a/t.kmd\n+++ b/t.kmd\n@@ -1,3 +1,3 @@\n-<BOM>a␊\n-b␍\n+a\n+b\n c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnifiedDiff("t.kmd", c.before, c.after), c.diff);
  }
}

}  // namespace
}  // namespace kormo
