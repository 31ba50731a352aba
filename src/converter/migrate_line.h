#pragma once
// Migration of one 2.00 data-file line to its 2.10 form, with the findings the author must look at.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kormo {

// Rewrites `line` (cp932) in place: tag renames, condition-line patterns to regular expressions.
// `report` (cp932) receives zero or more findings, each CR LF followed by its message.
// The line comes back as if it had passed through wide text and back, so a character with two
// codes comes back with the one Windows chooses; bytes that are not a character come back
// unchanged.
void MigrateLine(std::string& line, std::string& report);

// Whether the ".gif" rule runs on a migrated line.
enum class GifRule { kKeep, kToBmp };

// MigrateLine with the result appended to `out` (which must not hold `line`), then, with
// GifRule::kToBmp, ReplaceGifWithBmp on it. Allocates nothing once `out`, `report` and the
// buffers it keeps per thread have grown to the longest line.
void MigrateLineAppend(std::string_view line, GifRule gif, std::string& out, std::string& report);

// Where TextMigration hands each line's findings.
class MigrationReport {
 public:
  // `report` as MigrateLine gives it (not empty); `index` counts the lines from 0.
  virtual void LineReport(std::size_t index, std::string_view report) = 0;

 protected:
  ~MigrationReport() = default;
};

// MigrateLineAppend over the lines of a text as a line list splits it (CR LF, a lone CR and a
// lone LF each end a line; the caller cuts the text at its first NUL), the text read once in
// blocks rather than line by line, and given in pieces if need be.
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
  bool lf_pending_ = false;  // the last text taken ended with a CR
  std::size_t index_ = 0;    // the next line's index
  std::string report_;
};

// MigrateLineAppend on the first line of `text`: the bytes before its first CR or LF (all of it
// when it has none). Returns that line's length, so that a caller walking a whole text by the
// line-list rule needs no separate search for the line breaks.
std::size_t MigrateFirstLineAppend(std::string_view text, GifRule gif, std::string& out,
                                   std::string& report);

// Rewrites a quoted line of two or three fields: every field but the last through WildcardToRegex,
// each field quoted, joined by commas. Other lines stay unchanged.
// Example: u"\"*hi?\", \"r\"" becomes u"\".*hi.\",\"r\""
void ConvertConditionLine(std::u16string& line);

// Wildcard pattern to regular expression: "\" "?" "[?]" "(" ")" "+" "*" "[!" in either width.
std::u16string WildcardToRegex(std::u16string_view pattern);

// True when the ASCII braces of the line do not balance ('}{' balances). The second byte of a
// double-byte character never counts.
bool BracesUnbalanced(std::string_view line);

// Splits cp932 text into fields by the comma-text rules (blanks are 0x01-0x20; quoted fields with
// doubled quotes; double-byte characters stepped over whole).
// Example: SplitCommaText("a,,b") == {"a", "", "b"}; SplitCommaText("a,") == {"a"}
std::vector<std::string> SplitCommaText(std::string_view text);

// Every ".gif" (ASCII letters in any case) in cp932 text made ".bmp"; double-byte characters are
// stepped over whole, so a trail byte never starts a match.
std::string ReplaceGifWithBmp(std::string_view line);
// The same in place (the lengths are equal).
void ReplaceGifWithBmpInPlace(std::string& line);

}  // namespace kormo
