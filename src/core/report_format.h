#pragma once
// The one place where findings become the lines a person or a tool reads: the report area's
// entries, the compilers' "FILE:LINE: message" form and JSON, one finding a line.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/finding.h"

namespace kormo {

enum class ReportForm : std::uint8_t {
  // The report area's: "Line" + the 0-based line index + ": " on a line of its own, then each
  // message of that line on the next ones. A finding without a line shows its message alone.
  kReport,
  // "FILE:LINE: message", or "FILE: message" without a line; "-" names standard input. FILE is
  // quoted by QuoteName and the message's control characters escaped, so a line is one finding.
  kGnu,
  // "FILE:LINE: SEVERITY: message", or "FILE: SEVERITY: message" without a line.
  kGnuSeverity,
  // {"path":"FILE","line":LINE,"severity":"error","code":"CODE","message":"TEXT"} with
  // "line":null for a finding about the whole file.
  kJson,
};

// Appends the lines of `findings` in `form` to `out`, each line followed by `eol`. For kReport the
// findings are those of one line (or one finding without a line), in the order they were found;
// the other forms take any findings. Texts are UTF-8; JSON holds the path's exact text (invalid
// bytes, which JSON cannot hold, as U+FFFD), the gnu forms the path quoted by QuoteName.
// Example: AppendFindings(ReportForm::kGnu, {{"a.txt", 3, kError, "x", "m"}}, "\n", out) appends
// "a.txt:3: m\n".
void AppendFindings(ReportForm form, std::span<const Finding> findings, std::string_view eol,
                    std::string& out);

// The report area's entry for `findings` (as kReport): its lines joined by CR LF, with no break
// after the last.
std::string ReportEntry(std::span<const Finding> findings);

// `text` as a JSON string, quotes included: '"', '\' and control characters escaped; invalid
// UTF-8 shows as U+FFFD, so the result is always valid JSON.
std::string JsonString(std::string_view text);

}  // namespace kormo
