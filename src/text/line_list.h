#pragma once
// The line list: an ordered list of ANSI lines with the split/join rules every file of the tool
// follows. Split: the text ends at its first NUL; CR LF, a lone CR and a lone LF each end one line;
// no empty last line after a final break. Join: every line followed by CR LF.

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kormo {

class LineList {
 public:
  LineList() = default;
  explicit LineList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  std::size_t Count() const { return lines_.size(); }
  const std::string& Get(std::size_t i) const { return lines_.at(i); }
  void Put(std::size_t i, std::string s) { lines_.at(i) = std::move(s); }
  void Add(std::string s) { lines_.push_back(std::move(s)); }
  void Insert(std::size_t i, std::string s);  // i == Count() appends
  void Delete(std::size_t i);
  void Clear() { lines_.clear(); }
  void Assign(const LineList& other) { lines_ = other.lines_; }

  // Every line followed by CR LF; the empty list joins to "".
  std::string Text() const;
  // Replaces the content by the lines of `text`.
  void SetText(std::string_view text);

  // Replaces the content by the lines of the file. Throws EFOpenError.
  void LoadFromFile(const std::filesystem::path& path);
  // Writes Text() as the whole file, atomically. Throws EFCreateError.
  void SaveToFile(const std::filesystem::path& path) const;

  std::vector<std::string>& lines() { return lines_; }
  const std::vector<std::string>& lines() const { return lines_; }
  bool operator==(const LineList&) const = default;

 private:
  std::vector<std::string> lines_;
};

// Calls visit(line) for every line of `text` by the split rule, walking the text in place so
// that a large text is not copied into a list first.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  // Everything after the first NUL is ignored.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  const std::size_t n = text.size();
  // The next CR and the next LF at or after i, each searched again only once passed: memchr runs
  // fast, and the walk stays linear whichever break the text uses.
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
    const std::size_t end = next_cr < next_lf ? next_cr : next_lf;
    visit(text.substr(i, end - i));
    i = end;
    // CR LF ends one line; a lone CR or a lone LF ends one line too.
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
  }
}

// The split rule on its own, for callers that hold the text already.
std::vector<std::string> SplitLines(std::string_view text);
// The join rule on its own.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace kormo
