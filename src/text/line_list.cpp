#include "text/line_list.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "text/file_io.h"

namespace kormo {

std::vector<std::string> SplitLines(std::string_view text) {
  // Everything after the first NUL is ignored.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> lines;
  const std::size_t n = text.size();
  // The next CR and the next LF at or after i, each searched again only once passed: memchr runs
  // fast, and the walk stays linear whichever break the file uses (find_first_of would call
  // memchr on its two-byte set for every byte of the text).
  auto find_from = [&](char c, std::size_t from) {
    const void* at = std::memchr(text.data() + from, c, n - from);
    return at == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
  };
  std::size_t next_cr = n > 0 ? find_from('\r', 0) : 0;
  std::size_t next_lf = n > 0 ? find_from('\n', 0) : 0;
  std::size_t i = 0;
  while (i < n) {
    if (next_cr < i) next_cr = find_from('\r', i);
    if (next_lf < i) next_lf = find_from('\n', i);
    const std::size_t end = std::min(next_cr, next_lf);
    lines.emplace_back(text.substr(i, end - i));
    i = end;
    // CR LF ends one line; a lone CR or a lone LF ends one line too.
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const std::string& l : lines) size += l.size() + 2;
  std::string out;
  out.reserve(size);
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

void LineList::Insert(std::size_t i, std::string s) {
  if (i > lines_.size()) throw std::out_of_range("LineList::Insert: index out of range");
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(i), std::move(s));
}

void LineList::Delete(std::size_t i) {
  if (i >= lines_.size()) throw std::out_of_range("LineList::Delete: index out of range");
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
}

std::string LineList::Text() const { return JoinLines(lines_); }

void LineList::SetText(std::string_view text) { lines_ = SplitLines(text); }

void LineList::LoadFromFile(const std::filesystem::path& path) { SetText(ReadFileBytes(path)); }

void LineList::SaveToFile(const std::filesystem::path& path) const {
  WriteFileAtomic(path, Text());
}

}  // namespace kormo
