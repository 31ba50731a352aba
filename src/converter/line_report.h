#pragma once
// A migrated line's report: zero or more findings, each CR LF followed by its cp932 message, in
// one fixed order: the tag findings (kTagFindings), then the brace count.

#include <cstddef>
#include <string>

#include "converter/tag_rules.h"

namespace kormo {

inline constexpr std::size_t kBracesFinding = kTagFindingCount;
inline constexpr std::size_t kLineFindingCount = kTagFindingCount + 1;

// Appends finding `k` (< kLineFindingCount) to `report`.
void AddLineFinding(std::string& report, std::size_t k);

}  // namespace kormo
