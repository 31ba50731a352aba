/*
 * Makes names and text fit to be shown when they may hold control codes or invalid UTF-8. ShowUtf8
 * only replaces invalid bytes, while QuoteName and EscapeControls share AppendEscaped, which
 * writes such bytes as backslash escapes and reports whether it had to. ShowPath applies QuoteName
 * to the path's own bytes.
 */
#include "text/show_path.h"

#include <cstddef>

#include "text/utf8.h"

namespace kormo {
namespace {

// The length of the valid UTF-8 sequence at the start of `bytes`, 0 when there is none.
std::size_t ValidSequence(std::string_view bytes) {
  // Tries the shortest prefix first, so exactly one character is measured: for C3 A9 one byte
  // fails to convert, two succeed, and the result is 2.
  for (std::size_t n = 1; n <= 4 && n <= bytes.size(); ++n) {
    if (Utf8ToUtf16(bytes.substr(0, n))) return n;
  }
  return 0;
}

void AppendOctal(unsigned char b, std::string& out) {
  // Three digits in every case, so a digit that follows in the text cannot be taken for part of
  // the escape: 0x1B becomes \033.
  out += '\\';
  out += static_cast<char>('0' + (b >> 6));
  out += static_cast<char>('0' + ((b >> 3) & 7));
  out += static_cast<char>('0' + (b & 7));
}

// Appends `text` escaped; returns true when anything had to be escaped. `quote_marks`: '"' and
// '\' are escaped too (inside quotes they must be).
bool AppendEscaped(std::string_view text, bool quote_marks, std::string& out) {
  bool escaped = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      const std::size_t len = ValidSequence(text.substr(i));
      // U+0080..U+009F (C2 80..C2 9F) are the 8-bit control codes: a terminal may act on them.
      const bool c1 = len == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
      if (len == 0 || c1) {
        // An invalid byte is escaped alone and reading resumes at the next one; a control code
        // takes both its bytes, so C2 85 becomes \302\205.
        const std::size_t n = len == 0 ? 1 : len;
        for (std::size_t k = 0; k < n; ++k)
          AppendOctal(static_cast<unsigned char>(text[i + k]), out);
        escaped = true;
        i += n;
      } else {
        out.append(text, i, len);
        i += len;
      }
      continue;
    }
    ++i;
    const char* named = nullptr;
    switch (b) {
      case '\a':
        named = "\\a";
        break;
      case '\b':
        named = "\\b";
        break;
      case '\t':
        named = "\\t";
        break;
      case '\n':
        named = "\\n";
        break;
      case '\v':
        named = "\\v";
        break;
      case '\f':
        named = "\\f";
        break;
      case '\r':
        named = "\\r";
        break;
      case '"':
        // A null `named` lets the mark through unchanged, and it does not count as escaped.
        named = quote_marks ? "\\\"" : nullptr;
        break;
      case '\\':
        named = quote_marks ? "\\\\" : nullptr;
        break;
      default:
        break;
    }
    if (named != nullptr) {
      out += named;
      escaped = true;
    } else if (b < 0x20 || b == 0x7F) {
      AppendOctal(b, out);
      escaped = true;
    } else {
      out += static_cast<char>(b);
    }
  }
  return escaped;
}

}  // namespace

std::string ShowUtf8(std::string_view bytes) {
  if (Utf8ToUtf16(bytes)) return std::string(bytes);
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t len = ValidSequence(bytes.substr(i));
    if (len == 0) {
      // U+FFFD stands in for each invalid byte, so two bad bytes in a row give two of them.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes, i, len);
      i += len;
    }
  }
  return out;
}

std::string QuoteName(std::string_view bytes) {
  std::string out = "\"";
  // With nothing escaped, the half-built string is dropped and the name returned without quotes: a
  // b stays as it is, while a"b becomes "a\"b".
  if (!AppendEscaped(bytes, true, out)) return std::string(bytes);
  out += '"';
  return out;
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  // The result is not needed, as no quotes are added either way.
  AppendEscaped(text, false, out);
  return out;
}

std::string ShowPath(const std::filesystem::path& path) { return QuoteName(path.native()); }

}  // namespace kormo
