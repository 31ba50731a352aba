/*
 * Migrates a line in whole passes over wide text: decode, fold, find tags, rename, convert the
 * condition line, encode, count braces.
 */
#include "converter/reference_migration.h"

#include "converter/brace_count.h"
#include "converter/condition_line.h"
#include "converter/folded_replace.h"
#include "converter/line_report.h"
#include "converter/tag_rules.h"
#include "text/cp932.h"

namespace kormo {
namespace {

struct Scratch {
  std::u16string wide;
  FoldedText text;
};

}  // namespace

void ReferenceMigrateLine(std::string_view line, std::string& out, LineFindings& report) {
  thread_local Scratch s;
  report = 0;
  s.wide.clear();
  DecodeCp932Append(line, s.wide);
  s.text.Adopt(s.wide);
  // Searched before the renames, so the findings describe the line as it came in.
  for (std::size_t k = 0; k < kTagFindingCount; ++k) {
    if (s.text.FoldedContains(FoldedTagFinding(k))) AddLineFinding(report, k);
  }
  for (const TagRename& row : kTagRenames) s.text.Replace(row.needle, row.replacement);
  // This leaves the folded copy stale, so folded searches must come earlier.
  ConvertConditionLine(s.text.text());
  const std::size_t start = out.size();
  EncodeCp932Append(s.text.text(), out);
  if (BracesUnbalanced(std::string_view(out).substr(start))) AddLineFinding(report, kBracesFinding);
}

}  // namespace kormo
