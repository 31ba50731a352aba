/*
 * Pins down the exact text that findings become in each report form, byte for byte. One table
 * sends shared and one-off findings through a helper that joins lines with LF; a second test
 * covers the entry builder, which uses CR LF. The samples are chosen so that grouping, quoting and
 * escaping differ visibly between forms.
 */
#include "core/report_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kormo {
namespace {

// Both share a path and line, so the report area prints one heading for the two. That heading
// counts from zero: 6 gives "Line5", while the GNU and JSON forms print 6. The braces in the texts
// must come out literally.
const std::vector<Finding> kTwoOnLineSix = {
    {"/c/a1.txt", 6, Severity::kWarning, "abolished-tag", "廃止されたタグ{Topic}"},
    {"/c/a1.txt", 6, Severity::kError, "unbalanced-braces", "{} の数が合っていません"},
};
const Finding kWholeFile = {"/c/a \"b\".txt", std::nullopt, Severity::kNote, "x", "a\tb\\c\x01"};

std::string Format(ReportForm form, const std::vector<Finding>& findings) {
  std::string out;
  AppendFindings(form, findings, "\n", out);
  return out;
}

TEST(ReportFormat, EachFormOfTheSameFindings) {
  struct Case {
    const char* name;
    ReportForm form;
    std::vector<Finding> findings;
    std::string expected;
  };
  // In the last case 0x95 is invalid UTF-8 and becomes U+FFFD (EF BF BD), while 0x5C is a plain
  // backslash and is doubled.
  const Case cases[] = {
      {"report area", ReportForm::kReport, kTwoOnLineSix,
       "Line5: \n廃止されたタグ{Topic}\n{} の数が合っていません\n"},
      {"report area, whole file", ReportForm::kReport, {kWholeFile}, "a\tb\\c\x01\n"},
      {"gnu", ReportForm::kGnu, kTwoOnLineSix,
       "/c/a1.txt:6: 廃止されたタグ{Topic}\n/c/a1.txt:6: {} の数が合っていません\n"},
      {"gnu with severity", ReportForm::kGnuSeverity, kTwoOnLineSix,
       "/c/a1.txt:6: warning: 廃止されたタグ{Topic}\n"
       "/c/a1.txt:6: error: {} の数が合っていません\n"},
      {"gnu with severity, whole file: the name quoted, the text's controls escaped",
       ReportForm::kGnuSeverity,
       {kWholeFile},
       "\"/c/a \\\"b\\\".txt\": note: a\\tb\\c\\001\n"},
      {"gnu: a line break in a name or a text forges no line",
       ReportForm::kGnuSeverity,
       {{"/c/x\n/c/y.txt:9: error: z", 1, Severity::kNote, "c", "m\r\n\x1B[2J"}},
       "\"/c/x\\n/c/y.txt:9: error: z\":1: note: m\\r\\n\\033[2J\n"},
      {"standard input", ReportForm::kGnu, {{"", 1, Severity::kError, "c", "m"}}, "-:1: m\n"},
      {"json", ReportForm::kJson, kTwoOnLineSix,
       "{\"path\":\"/c/a1.txt\",\"line\":6,\"severity\":\"warning\",\"code\":\"abolished-tag\","
       "\"message\":\"廃止されたタグ{Topic}\"}\n"
       "{\"path\":\"/c/a1.txt\",\"line\":6,\"severity\":\"error\",\"code\":\"unbalanced-braces\","
       "\"message\":\"{} の数が合っていません\"}\n"},
      {"json escapes, no line",
       ReportForm::kJson,
       {kWholeFile},
       "{\"path\":\"/c/a \\\"b\\\".txt\",\"line\":null,\"severity\":\"note\",\"code\":\"x\","
       "\"message\":\"a\\tb\\\\c\\u0001\"}\n"},
      {"json keeps the exact name",
       ReportForm::kJson,
       {{"/c/x\n\x1B.txt", 1, Severity::kNote, "c", "m"}},
       "{\"path\":\"/c/x\\n\\u001b.txt\",\"line\":1,\"severity\":\"note\",\"code\":\"c\","
       "\"message\":\"m\"}\n"},
      {"json of a path that is not UTF-8",
       ReportForm::kJson,
       {{"/c/\x95\x5C", std::nullopt, Severity::kError, "c", "m\r\n"}},
       "{\"path\":\"/c/\xEF\xBF\xBD\\\\\",\"line\":null,\"severity\":\"error\",\"code\":\"c\","
       "\"message\":\"m\\r\\n\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Format(c.form, c.findings), c.expected);
  }
}

TEST(ReportFormat, ReportEntryJoinsItsLinesWithCrLf) {
  // No break follows the last line, unlike the kReport form above.
  EXPECT_EQ(ReportEntry(kTwoOnLineSix),
            "Line5: \r\n廃止されたタグ{Topic}\r\n{} の数が合っていません");
  EXPECT_EQ(ReportEntry({}), "");
}

}  // namespace
}  // namespace kormo
