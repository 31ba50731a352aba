// FormatScript and the Analyzer's two halves. Linize after Analyze gives back the first line, up to
// the blanks the layout drops (those next to a brace or a bar, and at either end); a "{" without
// its "}" is the only refusal, and nothing but EInvalidKormoScript or EScriptTooLarge escapes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/analyzer_commands.h"
#include "core/format_script.h"
#include "core/kormo_error.h"
#include "fuzz_check.h"
#include "text/cp932.h"

namespace {

template <typename Char>
bool IsBlank(Char c) {
  return c >= 1 && c <= 0x20;
}
template <typename Char>
bool IsMark(Char c) {
  return c == '{' || c == '}' || c == '|';
}

// The text less every run of blanks that touches a brace, a bar or either end.
template <typename Char>
std::basic_string<Char> WithoutLayoutBlanks(std::basic_string_view<Char> s) {
  std::basic_string<Char> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!IsBlank(s[i])) {
      out += s[i++];
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && IsBlank(s[j])) ++j;
    const bool touches = i == 0 || j == s.size() || IsMark(s[i - 1]) || IsMark(s[j]);
    if (!touches) out.append(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Whether some "{" has no "}" after it to close it.
bool Unclosed(std::u16string_view s) {
  std::size_t depth = 0;
  for (char16_t c : s) {
    if (c == u'{') ++depth;
    if (c == u'}' && depth > 0) --depth;
  }
  return depth > 0;
}

// Linize on wide text: every line trimmed left, joined.
std::u16string Linize(std::u16string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", i);
    if (end == std::u16string_view::npos) end = text.size();
    std::size_t start = i;
    while (start < end && IsBlank(text[start])) ++start;
    out.append(text.substr(start, end - start));
    i = end;
    if (i < text.size() && text[i] == u'\r') ++i;
    if (i < text.size() && text[i] == u'\n') ++i;
  }
  return out;
}

void CheckWide(std::u16string_view script) {
  std::u16string result;
  try {
    result = kormo::FormatScript(script);
  } catch (const kormo::EInvalidKormoScript&) {
    FUZZ_CHECK(Unclosed(script));
    return;
  } catch (const kormo::EScriptTooLarge&) {
    return;
  }
  FUZZ_CHECK(!Unclosed(script));
  FUZZ_CHECK(WithoutLayoutBlanks<char16_t>(Linize(result)) == WithoutLayoutBlanks(script));
}

void CheckArea(std::string_view first_line) {
  std::string formatted;
  try {
    formatted = kormo::AnalyzeText(first_line);
  } catch (const kormo::EInvalidKormoScript&) {
    FUZZ_CHECK(Unclosed(kormo::DecodeCp932(first_line)));
    return;
  } catch (const kormo::EScriptTooLarge&) {
    return;
  }
  // Analyze ignores every line after the first.
  FUZZ_CHECK(kormo::AnalyzeText(std::string(first_line) + "\r\nx{") == formatted);
  const std::string joined = kormo::LinizeText(formatted);
  FUZZ_CHECK(joined.find_first_of("\r\n") == std::string::npos);
  const std::string same = kormo::EncodeCp932(kormo::DecodeCp932(first_line));
  FUZZ_CHECK(WithoutLayoutBlanks<char>(joined) == WithoutLayoutBlanks<char>(same));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The area's first line: no NUL, CR or LF.
  bytes =
      bytes.substr(0, std::min(bytes.find_first_of(std::string_view("\0\r\n", 3)), bytes.size()));
  CheckArea(bytes);
  CheckWide(kormo::DecodeCp932(bytes));

  // The same input as UTF-16 units. Blocks pass through ANSI text, so characters cp932 cannot hold
  // (and bytes that are not characters) are made "x", as are line breaks and NULs.
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  static const std::vector<bool> round_trips = [] {
    std::vector<bool> keep(0x10000);
    for (std::size_t u = 0; u < keep.size(); ++u) {
      const char16_t c = static_cast<char16_t>(u);
      const std::u16string_view one(&c, 1);
      keep[u] = c != u'\r' && c != u'\n' && c != u'\0' && !(c >= 0xD800 && c <= 0xDFFF) &&
                kormo::DecodeCp932(kormo::EncodeCp932(one)) == one;
    }
    return keep;
  }();
  for (char16_t& c : units) {
    if (!round_trips[c]) c = u'x';
  }
  CheckWide(units);
  return 0;
}
