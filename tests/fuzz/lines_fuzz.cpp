// Line split and join. Joining the split lines reproduces every line: the text up to its first NUL
// with each line break (CR LF, a lone CR, a lone LF) written as CR LF, and CR LF after a last line
// that had none. A saved list loads back as the same lines. The same text in three pieces, cut
// where its first two bytes say, gives LineSplitter the same lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "text/line_list.h"
#include "text/line_splitter.h"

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

  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  const std::size_t cut_a = size < 1 ? 0 : data[0] % (size + 1);
  const std::size_t cut_b = size < 2 ? cut_a : cut_a + data[1] % (size - cut_a + 1);
  kormo::LineSplitter splitter;
  std::vector<std::string> fed;
  std::string line;
  const auto text_part = [&](std::string_view part) { line += part; };
  const auto line_end = [&](kormo::LineBreak) {
    fed.push_back(line);
    line.clear();
  };
  splitter.Feed(whole.substr(0, cut_a), text_part, line_end);
  splitter.Feed(whole.substr(cut_a, cut_b - cut_a), text_part, line_end);
  splitter.Feed(whole.substr(cut_b), text_part, line_end);
  splitter.Finish(line_end);
  FUZZ_CHECK(fed == lines);
  return 0;
}
