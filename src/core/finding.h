#pragma once
// A finding: one thing in a character's files that the author should look at, with where it is.
// The migration's report and the diagnosis both give findings; report_format.h prints them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kormo {

enum class Severity : std::uint8_t {
  kError,    // the engine will misread it
  kWarning,  // probably a mistake
  kNote,     // worth knowing
};

// "error", "warning" or "note".
std::string_view SeverityName(Severity severity);

struct Finding {
  std::filesystem::path path;       // host path; empty for standard input
  std::optional<std::size_t> line;  // 1-based; none for a finding about the whole file
  Severity severity = Severity::kWarning;
  std::string code;     // short and stable, for scripts: "unbalanced-braces"
  std::string message;  // UTF-8, as the report area shows it
  // Where on the line, in characters as an editor showing the file as Shift_JIS counts them
  // (1-based; end_column is the column after the last one). 0: not known.
  std::size_t column = 0;
  std::size_t end_column = 0;
  // The same finding (code and message) on more lines of the same file, merged into this one.
  std::vector<std::size_t> more_lines = {};
};

}  // namespace kormo
