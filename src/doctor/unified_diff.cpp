#include "doctor/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "text/line_list.h"
#include "text/utf8.h"

namespace kormo {
namespace {

constexpr std::size_t kContext = 3;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The lines of `bytes` as shown: each with its break marked when it is not CR LF.
std::vector<std::string> ShownLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string prefix;
  if (bytes.starts_with(kBom)) {
    prefix = "<BOM>";
    bytes.remove_prefix(kBom.size());
  }
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t end = FindLineBreak(bytes, i);
    std::string line = prefix + Cp932ToUtf8(bytes.substr(i, end - i));
    prefix.clear();
    i = end;
    if (i < bytes.size() && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      i += 2;
    } else if (i < bytes.size()) {
      line += bytes[i] == '\r' ? "\xE2\x90\x8D" : "\xE2\x90\x8A";  // ␍ ␊
      ++i;
    }
    lines.push_back(std::move(line));
  }
  if (!prefix.empty()) lines.push_back(prefix);
  return lines;
}

std::string Range(std::size_t start, std::size_t count) {
  return std::to_string(count == 0 ? start : start + 1) +
         (count == 1 ? "" : "," + std::to_string(count));
}

}  // namespace

std::string UnifiedDiff(std::string_view name, std::string_view old_bytes,
                        std::string_view new_bytes) {
  if (old_bytes == new_bytes) return {};
  const std::vector<std::string> a = ShownLines(old_bytes);
  const std::vector<std::string> b = ShownLines(new_bytes);
  std::string out = "--- a/" + std::string(name) + "\n+++ b/" + std::string(name) + "\n";
  if (a.size() != b.size()) {
    // Fixes keep the lines where they are; anything else shows as the whole file replaced.
    out += "@@ -" + Range(0, a.size()) + " +" + Range(0, b.size()) + " @@\n";
    for (const std::string& l : a) out += "-" + l + "\n";
    for (const std::string& l : b) out += "+" + l + "\n";
    return out;
  }
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) changed.push_back(i);
  }
  for (std::size_t k = 0; k < changed.size();) {
    // A hunk: changed lines no more than 2 * kContext apart, with context around.
    std::size_t last = k;
    while (last + 1 < changed.size() && changed[last + 1] - changed[last] <= 2 * kContext) ++last;
    const std::size_t from = changed[k] >= kContext ? changed[k] - kContext : 0;
    const std::size_t to = std::min(a.size(), changed[last] + kContext + 1);
    out += "@@ -" + Range(from, to - from) + " +" + Range(from, to - from) + " @@\n";
    for (std::size_t i = from; i < to; ++i) {
      if (a[i] == b[i]) {
        out += " " + a[i] + "\n";
      } else {
        out += "-" + a[i] + "\n";
      }
      // The new form of a run of changed lines follows the run's old one.
      if (a[i] != b[i] && (i + 1 == to || a[i + 1] == b[i + 1])) {
        std::size_t start = i;
        while (start > from && a[start - 1] != b[start - 1]) --start;
        for (std::size_t j = start; j <= i; ++j) out += "+" + b[j] + "\n";
      }
    }
    k = last + 1;
  }
  return out;
}

}  // namespace kormo
