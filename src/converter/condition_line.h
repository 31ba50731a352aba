#pragma once
// The condition-line rule: a line that starts with a quote and splits into two or three comma-text
// fields is a condition; every field but the last is a pattern whose wildcards become a regular
// expression (wildcard_rows.h). Each field is written back quoted, the fields joined by commas.

#include <cstddef>
#include <string>

namespace kormo {

// The rule on wide text. Other lines stay unchanged.
// Example: u"\"*hi?\", \"r\"" becomes u"\".*hi.\",\"r\""
void ConvertConditionLine(std::u16string& line);

// The rule on the cp932 line that ends `out` from `start`, for a line whose characters come back
// from wide text byte for byte. True when the line was rewritten. With `gif`, for a line the ".gif"
// rule has run over already: the rule runs on what the rewriting makes too.
bool RewriteConditionLineInBytes(std::string& out, std::size_t start, bool gif);

}  // namespace kormo
