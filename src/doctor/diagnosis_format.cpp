/*
 * Turns findings into four text forms: a terminal line, a JSON line, a GitHub annotation command
 * and a SARIF log. The first three take one finding and return one finished line, while SarifLog
 * takes the whole span, because its rule table and results share one document. They hold no state
 * and write to no stream; the caller gets a string. Small helpers keep the forms in step, such as
 * ShownFile for the path and MoreLinesText for merged lines, and each form applies its own
 * escaping last.
 */
#include "doctor/diagnosis_format.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "core/report_format.h"
#include "core/version.h"
#include "doctor/codes.h"
#include "text/show_path.h"
#include "text/message_language.h"

namespace kormo {
namespace {

// The merged lines shown in a line of text; the rest are counted.
constexpr std::size_t kShownMoreLines = 5;

// A finding without a path shows "-", so the file field is never blank in any of the forms.
std::string ShownFile(const Finding& f) { return f.path.empty() ? "-" : ShowPath(f.path); }

// Notes leave the switch and share the final return, so a value outside the enum still gets a
// colour. The caller must add the reset sequence itself.
std::string_view SeverityColor(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "\x1b[1;31m";
    case Severity::kWarning:
      return "\x1b[1;35m";
    case Severity::kNote:
      break;
  }
  return "\x1b[1;36m";
}

std::string Number(std::size_t n) { return std::to_string(n); }

std::string MoreLinesText(const Finding& f) {
  if (f.more_lines.empty()) return {};
  std::string text = Msg(" (同じ指摘がほかに " + Number(f.more_lines.size()) + " 行: ",
                         " (the same on " + Number(f.more_lines.size()) + " more lines: ");
  for (std::size_t i = 0; i < f.more_lines.size() && i < kShownMoreLines; ++i) {
    text += (i == 0 ? "" : ", ") + Number(f.more_lines[i]);
  }
  if (f.more_lines.size() > kShownMoreLines) text += ", …";
  return text + ")";
}

// SARIF fixes the spelling of its levels, so "note" is written here; the other two rely on
// SeverityName giving exactly "error" and "warning".
std::string_view SarifLevel(Severity severity) {
  return severity == Severity::kNote ? "note" : SeverityName(severity);
}

// A workflow command's value: "%", CR and LF escaped; in a property also ":" and ",".
std::string GithubEscape(std::string_view text, bool property) {
  std::string out;
  for (const char c : ShowUtf8(text)) {
    switch (c) {
      // Each character is looked at once and the result goes to a separate string, so the "%" of
      // an inserted "%0A" is not escaped again.
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string SarifRegion(std::size_t line, std::size_t column, std::size_t end_column) {
  std::string out = "{\"startLine\":" + Number(line);
  if (column > 0) out += ",\"startColumn\":" + Number(column);
  if (end_column > column) out += ",\"endColumn\":" + Number(end_column);
  return out + "}";
}

// `first` marks the finding's own line, the one its columns belong to; merged lines carry only a
// number, so their region is the line alone. Without a line there is no region, and the location
// means the whole file.
std::string SarifLocation(const Finding& f, std::optional<std::size_t> line, bool first) {
  std::string out =
      "{\"physicalLocation\":{\"artifactLocation\":{\"uri\":" + JsonString(PathUri(ShownFile(f))) +
      "}";
  if (line) {
    out += ",\"region\":" + SarifRegion(*line, first ? f.column : 0, first ? f.end_column : 0);
  }
  return out + "}}";
}

}  // namespace

std::string FindingLine(const Finding& f, bool color) {
  std::string out;
  if (color) out += "\x1b[1m";
  out += ShownFile(f);
  // An unknown column (0) prints as 1, keeping the FILE:LINE:COLUMN shape that editors parse.
  if (f.line) out += ":" + Number(*f.line) + ":" + Number(std::max<std::size_t>(f.column, 1));
  out += ":";
  if (color) out += "\x1b[0m";
  out += " ";
  if (color) out += SeverityColor(f.severity);
  out += SeverityName(f.severity);
  out += ":";
  if (color) out += "\x1b[0m";
  // A message may quote the character's own text (an unknown key, a name): its control
  // characters are escaped, so that it can neither act on the terminal nor start a line.
  out += " " + EscapeControls(ShowUtf8(f.message)) + " [" + f.code + "]" + MoreLinesText(f) + "\n";
  return out;
}

std::string FindingJson(const Finding& f) {
  // Columns are null when unknown, and also whenever the finding has no line, since a column means
  // nothing without one.
  const auto number_or_null = [&f](std::size_t n) {
    return f.line && n > 0 ? Number(n) : std::string("null");
  };
  std::string out = "{\"version\":" + Number(kDiagnosticsJsonVersion) +
                    ",\"path\":" + JsonString(ShownFile(f)) +
                    ",\"line\":" + (f.line ? Number(*f.line) : "null") +
                    ",\"column\":" + number_or_null(f.column) +
                    ",\"end_column\":" + number_or_null(f.end_column) + ",\"severity\":\"" +
                    std::string(SeverityName(f.severity)) + "\",\"code\":" + JsonString(f.code) +
                    ",\"message\":" + JsonString(f.message) + ",\"more_lines\":[";
  // Every merged line is listed here, with no cut after kShownMoreLines.
  for (std::size_t i = 0; i < f.more_lines.size(); ++i) {
    out += (i == 0 ? "" : ",") + Number(f.more_lines[i]);
  }
  return out + "]}\n";
}

std::string FindingGithub(const Finding& f) {
  const std::string_view command = f.severity == Severity::kError     ? "error"
                                   : f.severity == Severity::kWarning ? "warning"
                                                                      : "notice";
  std::string out = "::" + std::string(command) + " file=" + GithubEscape(ShownFile(f), true);
  if (f.line) {
    out += ",line=" + Number(*f.line);
    if (f.column > 0) out += ",col=" + Number(f.column);
    if (f.end_column > f.column) out += ",endColumn=" + Number(f.end_column);
  }
  out += ",title=" + GithubEscape(f.code, true);
  // The merged-line text is joined before escaping, so the whole message stays on the command's
  // single line.
  return out + "::" + GithubEscape(f.message + MoreLinesText(f), false) + "\n";
}

std::string SarifLog(std::span<const Finding> findings) {
  const std::span<const CodeInfo> codes = DiagnosisCodes();
  std::string out =
      "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
      "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"kormo-cli check\",\"version\":" +
      JsonString(kVersion) + ",\"rules\":[";
  // Rules are written in the order of DiagnosisCodes(), which the ruleIndex of the results below
  // depends on; skipping or sorting rows here would point results at the wrong rule.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const CodeInfo& c = codes[i];
    out += std::string(i == 0 ? "" : ",") + "{\"id\":" + JsonString(c.code) +
           ",\"shortDescription\":{\"text\":" + JsonString(c.summary) +
           "},\"fullDescription\":{\"text\":" + JsonString(SummaryOf(c)) +
           "},\"help\":{\"text\":" + JsonString(ExplanationOf(c)) +
           "},\"defaultConfiguration\":{\"level\":\"" + std::string(SarifLevel(c.severity)) +
           "\"}}";
  }
  out += "]}},\"columnKind\":\"unicodeCodePoints\",\"results\":[";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    out += std::string(i == 0 ? "" : ",") + "{\"ruleId\":" + JsonString(f.code);
    const auto rule = std::find_if(codes.begin(), codes.end(),
                                   [&f](const CodeInfo& c) { return c.code == f.code; });
    // A code with no row in the table keeps its ruleId and just goes without an index.
    if (rule != codes.end())
      out += ",\"ruleIndex\":" + Number(static_cast<std::size_t>(rule - codes.begin()));
    out += ",\"level\":\"" + std::string(SarifLevel(f.severity)) +
           "\",\"message\":{\"text\":" + JsonString(f.message) + "},\"locations\":[" +
           SarifLocation(f, f.line, true);
    // Merged lines become further locations of the same result, not results of their own.
    for (const std::size_t line : f.more_lines) out += "," + SarifLocation(f, line, false);
    out += "]}";
  }
  return out + "]}]}\n";
}

std::string PathUri(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  if (path.starts_with('/')) out = "file://";
  for (const char c : path) {
    // Plain char may be signed; without the cast a UTF-8 byte from 0x80 up would be negative and
    // index outside kHex.
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                            (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~';
    if (unreserved || b == '/') {
      out += c;
    } else {
      // Works byte by byte, high half first: a space (0x20) becomes "%20", and a three-byte UTF-8
      // character becomes three escapes.
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

}  // namespace kormo
