/*
 * Splits text into lines and joins them again, with LineList's text and file methods built on that
 * pair. A text with lone LF breaks therefore comes back from Text or SaveToFile with CR LF.
 */
#include "text/line_list.h"

#include <stdexcept>

#include "text/file_io.h"

namespace kormo {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  // The 2 is the CR LF: "a" and "bc" need 3 + 4 = 7 bytes, reserved once.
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
  // Unlike in Insert, i equal to the count is refused, as no line is there to erase.
  if (i >= lines_.size()) throw std::out_of_range("LineList::Delete: index out of range");
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
}

std::string LineList::Text() const { return JoinLines(lines_); }

void LineList::SetText(std::string_view text) { lines_ = SplitLines(text); }

// The file is read before lines_ changes, so a read that throws leaves the old lines.
void LineList::LoadFromFile(const std::filesystem::path& path) { SetText(ReadFileBytes(path)); }

void LineList::SaveToFile(const std::filesystem::path& path) const {
  WriteFileAtomic(path, Text());
}

}  // namespace kormo
