#pragma once
// Entry points into the migration of single lines, for tests, benchmarks and fuzzing. The pages
// use TextMigration (migrate_line.h).

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/gif_rule.h"
#include "converter/migrate_line.h"

namespace kormo {

// Rewrites `line` (cp932) in place as TextMigration migrates a line, without the ".gif" rule.
// `report` receives the line's findings (line_report.h).
void MigrateLine(std::string& line, LineFindings& report);

// MigrateLine with the result appended to `out` (which must not hold `line`), with the ".gif" rule
// if asked. Allocates nothing once `out` and the buffers it keeps per thread have grown to the
// longest line.
void MigrateLineAppend(std::string_view line, GifRule gif, std::string& out, LineFindings& report);

// MigrateLineAppend on the first line of `text`: the bytes before its first CR or LF (all of it
// when it has none). Returns that line's length.
std::size_t MigrateFirstLineAppend(std::string_view text, GifRule gif, std::string& out,
                                   LineFindings& report);

// ReplaceGifWithBmp (gif_rule.h) in place.
inline void ReplaceGifWithBmpInPlace(std::string& line) { ReplaceGifFrom(line, 0); }

}  // namespace kormo
