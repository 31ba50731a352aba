#pragma once
// The match patterns of a 2.10 condition line are regular expressions. This finds what makes one
// unreadable to the engine (parentheses or brackets that do not close, a quantifier with nothing
// before it, a trailing backslash) and what is still wildcard syntax from 2.00 ("[!", a leading
// "*").

#include <string_view>
#include <vector>

#include "doctor/problem.h"

namespace kormo {

// The problems of one pattern, each kind at most once, in the order of the checks above.
// Example: CheckPattern(u"*abc") gives one problem, "wildcard-star" (a leading "*" is reported
// as the wildcard it is, not also as a quantifier with nothing before it).
std::vector<Problem> CheckPattern(std::u16string_view pattern);

}  // namespace kormo
