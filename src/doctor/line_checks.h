#pragma once
// The checks of one line of a data file. They use the migration's own rules (the brace count, the
// tag tables, the comma-text split), so that what the diagnosis calls wrong is what the migration
// would act on.

#include <string_view>
#include <vector>

#include "doctor/problem.h"

namespace kormo {

// Which engine a character is written for: its data files follow that version's syntax.
enum class CharacterLayout { k200, k210 };

// Appends the problems of one data line `bytes` (cp932, without its line break, cut at a NUL) to
// `out`: bytes that are no cp932 character (with the column), unbalanced braces, abolished and
// changed tags, a quoted condition line of other than two or three fields; in a 2.10 file also 2.00
// tag syntax, pattern fields that are no valid regular expression or still look like wildcards,
// and ".gif" names.
void CheckDataLine(std::string_view bytes, CharacterLayout layout, std::vector<Problem>& out);

}  // namespace kormo
