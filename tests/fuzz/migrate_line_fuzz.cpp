// MigrateLine on any line. It does what the plain reference does, each rule's rows run one after
// another on wide text. The report holds each of the four known findings exactly when its
// condition holds; a line with no brace of either
// width and no leading quote comes back as its own round trip through wide text; no line break
// appears. Appended with the ".gif" rule, as the first line of a text, and line by line over a
// text given in two pieces, it gives the same.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "converter/brace_count.h"
#include "converter/gif_rule.h"
#include "converter/line_report.h"
#include "converter/migrate_line_internal.h"
#include "converter/reference_migration.h"
#include "core/fold_table.h"
#include "fuzz_check.h"
#include "text/cp932.h"
#include "text/line_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kormo::EncodeCp932;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string line = input;
  kormo::LineFindings report = 0;
  kormo::MigrateLine(line, report);

  const std::u16string folded = kormo::FoldChars(kormo::DecodeCp932(input));
  kormo::LineFindings expected = 0;
  const std::u16string_view tags[] = {u"{AUTOSTUDY", u"{TOPIC", u"{LIKE"};
  for (std::size_t k = 0; k < std::size(tags); ++k) {
    if (folded.find(tags[k]) != std::u16string::npos) kormo::AddLineFinding(expected, k);
  }
  if (kormo::BracesUnbalanced(line)) kormo::AddLineFinding(expected, kormo::kBracesFinding);
  FUZZ_CHECK(report == expected);

  if (input.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
  }
  std::string reference;
  kormo::LineFindings reference_report = 0;
  kormo::ReferenceMigrateLine(input, reference, reference_report);
  FUZZ_CHECK(line == reference && report == reference_report);

  const bool has_brace = folded.find(u'{') != std::u16string::npos;
  if (!has_brace && !(!folded.empty() && folded[0] == u'"')) {
    FUZZ_CHECK(line == EncodeCp932(kormo::DecodeCp932(input)));
  }
  // The ".gif" rule never changes the length and touches nothing but those four bytes.
  const std::string bmp = kormo::ReplaceGifWithBmp(line);
  FUZZ_CHECK(bmp.size() == line.size());

  // Appended, with the ".gif" rule, it is the same line; as the first line of a text, the same
  // for the bytes before the first break.
  std::string appended = "x";
  kormo::LineFindings appended_report = 0;
  kormo::MigrateLineAppend(input, kormo::GifRule::kToBmp, appended, appended_report);
  FUZZ_CHECK(appended == "x" + bmp && appended_report == report);
  const std::size_t first_end = kormo::FindLineBreak(input, 0);
  std::string first = input.substr(0, first_end);
  kormo::MigrateLine(first, report);
  std::string walked;
  kormo::LineFindings walked_report = 0;
  FUZZ_CHECK(kormo::MigrateFirstLineAppend(input, kormo::GifRule::kKeep, walked, walked_report) ==
             first_end);
  FUZZ_CHECK(walked == first && walked_report == report);

  // The input as a text, in two pieces cut where its first byte says: line by line.
  struct Reports : kormo::MigrationReport {
    void LineReport(std::size_t index, kormo::LineFindings r) override {
      text += std::to_string(index) + ":" + std::to_string(r) + "|";
    }
    std::string text;
  };
  const std::string_view text = std::string_view(input).substr(0, input.find('\0'));
  std::string want;
  Reports want_reports;
  std::size_t index = 0;
  kormo::ForEachLine(text, [&](std::string_view l) {
    kormo::LineFindings r = 0;
    kormo::MigrateLineAppend(l, kormo::GifRule::kToBmp, want, r);
    want += "\r\n";
    if (r != 0) want_reports.LineReport(index, r);
    ++index;
  });
  const std::size_t cut =
      text.empty() ? 0 : static_cast<unsigned char>(text[0]) % (text.size() + 1);
  kormo::TextMigration migration(kormo::GifRule::kToBmp);
  Reports got_reports;
  std::string got;
  std::string pending(text.substr(0, cut));
  pending.erase(0, migration.Migrate(pending, false, got, got_reports));
  pending += text.substr(cut);
  FUZZ_CHECK(migration.Migrate(pending, true, got, got_reports) == pending.size());
  FUZZ_CHECK(got == want && got_reports.text == want_reports.text);
  return 0;
}
