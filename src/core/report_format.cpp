/*
 * Turns findings into text, appending to a string the caller owns, so repeated calls build one
 * output. AppendFindings picks the path: the report form writes one heading for the whole span and
 * then the raw messages, while the other forms hand each finding to a helper that writes one line.
 * ReportEntry and JsonString wrap the same code for callers wanting a string back.
 */
#include "core/report_format.h"

#include <charconv>
#include <cstddef>
#include <iterator>

#include "text/show_path.h"

namespace kormo {

namespace {

void AppendNumber(std::size_t n, std::string& out) {
  char digits[24];
  const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), n);
  (void)ec;  // 24 digits hold any std::size_t
  out.append(digits, end);
}

void AppendJsonString(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string valid = ShowUtf8(text);
  out += '"';
  for (const char c : valid) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
    // pass the control test and index kHex out of range.
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Standard input has no name: "-" stands for it, in every form.
std::string_view FileOrStdin(const Finding& f) {
  // The view points into the finding's own path, so it must not outlive `f`.
  return f.path.empty() ? std::string_view("-") : std::string_view(f.path.native());
}

void AppendGnu(const Finding& f, bool with_severity, std::string_view eol, std::string& out) {
  out += QuoteName(FileOrStdin(f));
  if (f.line) {
    out += ':';
    AppendNumber(*f.line, out);
  }
  out += ": ";
  if (with_severity) {
    out += SeverityName(f.severity);
    out += ": ";
  }
  // A message holds names already quoted; what is left to escape came from the file's own text.
  out += EscapeControls(f.message);
  out += eol;
}

void AppendJson(const Finding& f, std::string_view eol, std::string& out) {
  out += "{\"path\":";
  AppendJsonString(FileOrStdin(f), out);
  out += ",\"line\":";
  if (f.line) {
    AppendNumber(*f.line, out);
  } else {
    out += "null";
  }
  out += ",\"severity\":\"";
  // Written without escaping, so a severity name must hold no quote, backslash or control
  // character.
  out += SeverityName(f.severity);
  out += "\",\"code\":";
  AppendJsonString(f.code, out);
  out += ",\"message\":";
  AppendJsonString(f.message, out);
  out += '}';
  out += eol;
}

}  // namespace

void AppendFindings(ReportForm form, std::span<const Finding> findings, std::string_view eol,
                    std::string& out) {
  if (form == ReportForm::kReport) {
    if (findings.empty()) return;
    if (const auto& line = findings.front().line; line && *line > 0) {
      out += "Line";
      AppendNumber(*line - 1, out);
      out += ": ";
      out += eol;
    }
    for (const Finding& f : findings) {
      out += f.message;
      out += eol;
    }
    return;
  }
  for (const Finding& f : findings) {
    if (form == ReportForm::kJson) {
      AppendJson(f, eol, out);
    } else {
      AppendGnu(f, form == ReportForm::kGnuSeverity, eol, out);
    }
  }
}

std::string ReportEntry(std::span<const Finding> findings) {
  std::string entry;
  AppendFindings(ReportForm::kReport, findings, "\r\n", entry);
  // Drops the final CR LF, two bytes; no findings leave the entry empty, and the size check keeps
  // the subtraction from wrapping.
  if (entry.size() >= 2) entry.resize(entry.size() - 2);
  return entry;
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(text, out);
  return out;
}

}  // namespace kormo
