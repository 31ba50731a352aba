#pragma once
// A problem found in a piece of a file (a line, a pattern), before the diagnosis gives it its file
// and line.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/finding.h"

namespace kormo {

struct Problem {
  Severity severity;
  std::string_view code;  // a literal of the check that found it
  std::string message;    // UTF-8
  // Where in the piece, in characters (1-based; end_column after the last one); 0: not known.
  std::size_t column = 0;
  std::size_t end_column = 0;
};

}  // namespace kormo
