#pragma once
// Migration of a 2.00 data file's text to its 2.10 form, line by line, with the findings the author
// must look at. The rules themselves live one a file: tag_rules.h, condition_line.h (with
// comma_text.h and wildcard_rows.h), gif_rule.h, brace_count.h.

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/line_report.h"
#include "text/line_splitter.h"

namespace kormo {

// Whether the ".gif" rule runs on a migrated line.
enum class GifRule { kKeep, kToBmp };

// Where TextMigration hands each line's findings.
class MigrationReport {
 public:
  // `findings` (not empty): which of the findings of line_report.h the line has; `index` counts
  // the lines from 0.
  virtual void LineReport(std::size_t index, LineFindings findings) = 0;

 protected:
  ~MigrationReport() = default;
};

// The migration over the lines of a text as a line list splits it (CR LF, a lone CR and a lone LF
// each end a line; the caller cuts the text at its first NUL), the text read once in blocks rather
// than line by line, and given in pieces if need be. Each line: tag renames, condition-line
// patterns made regular expressions, with GifRule::kToBmp the ".gif" rule; the line comes back as
// if it had passed through wide text and back, so a character with two codes comes back with the
// one Windows chooses; bytes that are not a character come back unchanged.
class TextMigration {
 public:
  explicit TextMigration(GifRule gif) : gif_(gif) {}

  // Migrates the whole lines at the front of `text` (those that end with a break; with `at_end`,
  // a last line without one too), appending each migrated line and CR LF to `out` and handing
  // its findings to `sink`. Returns the bytes taken; the caller gives the rest again, followed by
  // what comes next, until the end. An LF that follows a CR across two calls ends no line.
  std::size_t Migrate(std::string_view text, bool at_end, std::string& out, MigrationReport& sink);

 private:
  GifRule gif_;
  LineSplitter lines_;
  std::size_t index_ = 0;  // the next line's index
  LineFindings report_ = 0;
};

}  // namespace kormo
