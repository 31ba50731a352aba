#pragma once
// The line list: an ordered list of ANSI lines with the split/join rules every file of the tool
// follows. Split: the text ends at its first NUL; CR LF, a lone CR and a lone LF each end one line;
// no empty last line after a final break. Join: every line followed by CR LF.

#include <cstddef>
#include <cstdint>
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

// The first CR or LF of `text` at or after `from`; text.size() when there is none.
inline std::size_t FindLineBreak(std::string_view text, std::size_t from) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
  // Eight bytes at a time: a word holds a byte below 0x0E exactly when (w - 0x0E..) & ~w has a
  // top bit set; only such a word is looked at byte by byte (a tab makes one too).
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + i, 8);
    if (((w - 0x0E * kOnes) & ~w & (0x80 * kOnes)) == 0) continue;
    for (std::size_t k = i; k < i + 8; ++k) {
      if (p[k] == '\r' || p[k] == '\n') return k;
    }
  }
  for (; i < n; ++i) {
    if (p[i] == '\r' || p[i] == '\n') return i;
  }
  return n;
}

// Calls visit(line) for every line of `text` by the split rule, walking the text in place so
// that a large text is not copied into a list first.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  // Everything after the first NUL is ignored.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t end = FindLineBreak(text, i);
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
