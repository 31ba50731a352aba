/*
 * Turns a line's set of finding bits into Finding values for a report. A table built once holds
 * the severity, code and message of each bit; a list object copies the rows whose bits are set
 * into its own values and adds the line number.
 */
#include "converter/line_report.h"

#include <array>

#include "converter/brace_count.h"
#include "text/utf8.h"

namespace kormo {

const Finding& LineFinding(std::size_t k) {
  static const std::array<Finding, kLineFindingCount> findings = [] {
    std::array<Finding, kLineFindingCount> f;
    for (std::size_t i = 0; i < kTagFindingCount; ++i) {
      const TagFinding& row = kTagFindings[i];
      f[i].severity = row.change == TagChange::kAbolished ? Severity::kError : Severity::kWarning;
      f[i].code = row.code;
      f[i].message = Utf16ToUtf8(row.message);
    }
    f[kBracesFinding].severity = Severity::kError;
    f[kBracesFinding].code = "braces";
    f[kBracesFinding].message = Utf16ToUtf8(kBracesMessage);
    return f;
  }();
  return findings[k];
}

LineFindingList::LineFindingList(const std::filesystem::path& path) : findings_(kLineFindingCount) {
  // The path is set once here; Of leaves it alone.
  for (Finding& f : findings_) f.path = path;
}

std::span<const Finding> LineFindingList::Of(std::size_t index, LineFindings set) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < kLineFindingCount; ++k) {
    if ((set >> k & 1u) == 0) continue;
    const Finding& from = LineFinding(k);
    // Set bits are packed to the front: set 0b1010 fills values 0 and 1 from rows 1 and 3.
    Finding& f = findings_[n++];
    f.line = index + 1;
    f.severity = from.severity;
    f.code =
        from.code;  // the strings keep their room: no allocation once each has been long enough
    f.message = from.message;
  }
  return std::span<const Finding>(findings_).first(n);
}

}  // namespace kormo
