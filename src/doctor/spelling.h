#pragma once
// Spelling distance for "did you mean": how many single edits (insert, delete, replace, swap of
// two neighbours) turn one word into another.

#include <cstddef>
#include <string_view>

namespace kormo {

// The optimal-string-alignment distance of `a` and `b`, compared unit by unit.
// Example: EditDistance(u"RnadomV", u"RandomV") == 1 (one swap)
std::size_t EditDistance(std::u16string_view a, std::u16string_view b);

}  // namespace kormo
