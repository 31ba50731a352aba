// Line split and join. Joining the split lines reproduces every line: the text up to its first NUL
// with each line break (CR LF, a lone CR, a lone LF) written as CR LF, and CR LF after a last line
// that had none. A saved list loads back as the same lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/line_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lines = kormo::SplitLines(text);
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);

  std::string normalized;
  std::size_t line_count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
    FUZZ_CHECK(line_count < lines.size() && lines[line_count] == text.substr(i, end - i));
    ++line_count;
    normalized.append(text.substr(i, end - i)).append("\r\n");
    i = end;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  FUZZ_CHECK(line_count == lines.size());
  const std::string joined = kormo::JoinLines(lines);
  FUZZ_CHECK(joined == normalized);
  FUZZ_CHECK(kormo::SplitLines(joined) == lines);

  kormo::LineList list;
  list.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(list.lines() == lines && list.Text() == joined);
  return 0;
}
