#pragma once
// A migrated line's findings: the tag findings (kTagFindings, in that order), then the brace
// count. The migration hands on which of them a line has as a set of bits; their severities,
// codes and texts are written once, in LineFinding.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "converter/tag_rules.h"
#include "core/finding.h"

namespace kormo {

inline constexpr std::size_t kBracesFinding = kTagFindingCount;
inline constexpr std::size_t kLineFindingCount = kTagFindingCount + 1;

// The findings of one line: bit k for finding k (< kLineFindingCount). 0: none.
using LineFindings = std::uint8_t;
static_assert(kLineFindingCount <= 8);

inline void AddLineFinding(LineFindings& set, std::size_t k) {
  set = static_cast<LineFindings>(set | (1u << k));
}

// Finding k as every report shows it: severity, code and UTF-8 message, without path or line.
// An abolished tag is an error, a changed one a warning, braces that do not balance an error.
const Finding& LineFinding(std::size_t k);

// The findings of the migrated lines of one file as Finding values, for the report's formatter
// (core/report_format.h). Made from LineFinding's table and reused from line to line, so a file
// with findings on every line allocates nothing per line.
class LineFindingList {
 public:
  // `path`: the file the lines come from (empty for standard input).
  explicit LineFindingList(const std::filesystem::path& path);

  // The findings of `set` on the line `index` (from 0), in order; valid until the next call.
  std::span<const Finding> Of(std::size_t index, LineFindings set);

 private:
  std::vector<Finding> findings_;  // kLineFindingCount values with the path, filled in front
};

}  // namespace kormo
