/*
 * Drives the block walk with a LineMigration that appends to `out`, and differs by entry point in
 * what happens at a line's end: write a break and report, do nothing, or stop after the first
 * line.
 */
#include "converter/migrate_line.h"

#include "converter/block_walk.h"
#include "converter/line_migration.h"
#include "converter/migrate_line_internal.h"

namespace kormo {

std::size_t TextMigration::Migrate(std::string_view text, bool at_end, std::string& out,
                                   MigrationReport& sink) {
  const LineSplitter::Span whole = lines_.TakeWholeLines(text, at_end);
  if (whole.end == whole.begin) return whole.end;
  // Cut at the end only, so positions stay those of `text` and the returned count includes bytes
  // before whole.begin.
  const std::string_view lines = text.substr(0, whole.end);
  LineMigration migration(lines, out, gif_ == GifRule::kToBmp);
  WalkLines(lines, whole.begin, true, migration, report_, [&](std::size_t) {
    out += "\r\n";
    if (report_ != 0) sink.LineReport(index_, report_);
    // Lines without findings count too, and the index carries on across calls.
    ++index_;
    return true;
  });
  return whole.end;
}

void MigrateLineAppend(std::string_view line, GifRule gif, std::string& out, LineFindings& report) {
  LineMigration migration(line, out, gif == GifRule::kToBmp);
  WalkLines(line, 0, false, migration, report, [](std::size_t) { return true; });
}

std::size_t MigrateFirstLineAppend(std::string_view text, GifRule gif, std::string& out,
                                   LineFindings& report) {
  LineMigration migration(text, out, gif == GifRule::kToBmp);
  std::size_t length = 0;
  WalkLines(text, 0, true, migration, report, [&](std::size_t end) {
    length = end;
    return false;
  });
  return length;
}

void MigrateLine(std::string& line, LineFindings& report) {
  thread_local std::string out;
  out.clear();
  MigrateLineAppend(line, GifRule::kKeep, out, report);
  // The swap leaves the line's old buffer in `out` for this thread's next call.
  line.swap(out);
}

}  // namespace kormo
