#pragma once
// The migration of one line written the plain way: on wide text, each rule's rows run one after
// another. It is the reference the block walk (line_migration.h) is tested against, and the way a
// line holding a character that Windows re-codes is migrated.

#include <string>
#include <string_view>

#include "converter/line_report.h"

namespace kormo {

// Appends the migrated cp932 `line` to `out` (which must not hold `line`) and sets `report` to
// its findings. The line goes through wide text and back. Allocates nothing once `out` and the
// buffers it keeps per thread have grown to the longest line.
void ReferenceMigrateLine(std::string_view line, std::string& out, LineFindings& report);

}  // namespace kormo
