#include "converter/migrate_line.h"

#include "converter/block_walk.h"
#include "converter/line_migration.h"
#include "converter/migrate_line_internal.h"

namespace kormo {

std::size_t TextMigration::Migrate(std::string_view text, bool at_end, std::string& out,
                                   MigrationReport& sink) {
  std::size_t pos = 0;
  if (lf_pending_ && !text.empty()) {
    if (text[0] == '\n') pos = 1;
    lf_pending_ = false;
  }
  // Whole lines only: up to the last break, unless the text is complete.
  std::size_t limit = text.size();
  if (!at_end) {
    while (limit > pos && text[limit - 1] != '\r' && text[limit - 1] != '\n') --limit;
    if (limit == pos) return pos;
    // A CR ending the text may have its LF at the start of the next.
    lf_pending_ = limit == text.size() && text[limit - 1] == '\r';
  }
  const std::string_view lines = text.substr(0, limit);
  LineMigration migration(lines, out, gif_ == GifRule::kToBmp);
  WalkLines(lines, pos, true, migration, report_, [&](std::size_t) {
    out += "\r\n";
    if (report_ != 0) sink.LineReport(index_, report_);
    ++index_;
    return true;
  });
  return limit;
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
  line.swap(out);
}

}  // namespace kormo
