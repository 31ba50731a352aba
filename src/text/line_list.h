#pragma once
// The line list: an ordered list of ANSI lines with the split/join rules every file of the tool
// follows. Split: the line rule of line_splitter.h. Join: every line followed by CR LF.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_splitter.h"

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

// The split rule on its own, for callers that hold the text already.
std::vector<std::string> SplitLines(std::string_view text);
// The join rule on its own.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace kormo
