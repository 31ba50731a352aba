#pragma once
// A problem found in a piece of a file (a line, a pattern), before the diagnosis gives it its file
// and line.

#include <string>
#include <string_view>

#include "core/finding.h"

namespace kormo {

struct Problem {
  Severity severity;
  std::string_view code;  // a literal of the check that found it
  std::string message;    // UTF-8
};

}  // namespace kormo
