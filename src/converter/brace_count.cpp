/*
 * Counts a cp932 line's braces character by character, so that a second byte equal to a brace is
 * left out.
 */
#include "converter/brace_count.h"

#include <cstddef>

#include "text/cp932.h"

namespace kormo {

std::int64_t BraceDepth(std::string_view line) {
  if (line.find('{') == std::string_view::npos && line.find('}') == std::string_view::npos) {
    return 0;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  std::int64_t depth = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (IsLeadByte(p[i])) {
      // The pair is one character; its second byte never counts.
      if (i + 1 < n && IsTrailByte(p[i + 1])) ++i;
      continue;
    }
    // Each comparison gives 0 or 1: "}{" goes to -1, then 0.
    depth += (p[i] == '{') - (p[i] == '}');
  }
  return depth;
}

}  // namespace kormo
