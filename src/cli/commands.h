#pragma once
// The commands of kormo-cli, each declared once on CLI11: its summary, options, arguments and
// examples. That declaration parses the command's line and prints its -h/--help; the man page and
// the shell completions are made from it too.
//
// A new command: a Declare function in its own *_cmd.cpp, listed here and in kCommands
// (command_line.cpp). A new option: one add_option/add_flag in the command's Declare function
// (through a helper below when commands share it), bound to the command's options struct.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/report_format.h"

// CLI11 is included only by the files that declare or parse a command line.
namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace kormo::cli {

// The most a key source (a key file, a pipe, --key-fd) may hold: a key is one short line, and a
// larger source is not what the user meant to give.
inline constexpr std::size_t kMaxKeySource = std::size_t{1} << 20;

// Runs a command once its line is parsed: returns the exit code or throws.
using CommandRun = std::function<int()>;

// Each adds its command to `parent`, with options bound to values the returned function reads.
CommandRun DeclareConvert(CLI::App& parent);
CommandRun DeclareEncrypt(CLI::App& parent);
CommandRun DeclareDecrypt(CLI::App& parent);
CommandRun DeclareMigrate(CLI::App& parent);
CommandRun DeclareFormat(CLI::App& parent);
CommandRun DeclareLinize(CLI::App& parent);
CommandRun DeclareCheck(CLI::App& parent);

// Adds the command `name` with its one-line summary, a longer description (may be empty) and two
// or three examples, each a whole command line shown after "Examples:" in its help.
CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& summary,
                     const std::string& description,
                     std::initializer_list<std::string_view> examples);

// What AddCommand was given besides the summary, for the man page.
struct CommandText {
  std::string description;            // may be empty; lines end in "\n", paragraphs in "\n\n"
  std::vector<std::string> examples;  // whole command lines
};
CommandText DescribeCommand(const CLI::App& command);

// The width help is wrapped to: the terminal's, or 80 columns when stdout is no terminal.
inline constexpr std::size_t kPlainHelpWidth = 80;

// `text` broken at blanks into lines of at most `width` columns (a longer word stands alone),
// joined by "\n"; line breaks already in it stay. Columns count characters.
std::string Wrap(std::string_view text, std::size_t width);

// The value of `option` must be one of `words`; another is a usage error naming them.
void LimitTo(CLI::Option& option, const std::vector<std::string>& words);

// [FILE]: the text to read; none or "-" is standard input (an empty `file` after parsing).
void AddInputFile(CLI::App& command, std::string& file);

// --keep-gif: ".gif" image names stay as they are.
void AddKeepGif(CLI::App& command, bool& keep_gif);

// -o/--output FILE: the result goes to FILE, replaced only once the whole result is written.
void AddOutputFile(CLI::App& command, std::string& file);

// -n/--dry-run: read and check everything, list what would be written, write nothing.
void AddDryRun(CLI::App& command, bool& dry_run);

// "Would write: PATH" on stdout: a file a dry run's real run would write.
void PrintWouldWrite(const std::filesystem::path& path);

// --diagnostics FORM: the findings as "FILE:LINE: message" (gnu) or one JSON object a line
// (json), for editors and tools; bound to `form` (empty when not given).
void AddDiagnostics(CLI::App& command, std::string& form);

// The report form --diagnostics chose: kGnuSeverity, kJson, or kReport when it was not given.
ReportForm DiagnosticsForm(const std::string& form);

// --fail-on LEVEL: error, warning or never; bound to `level` (empty when not given: never).
void AddFailOn(CLI::App& command, std::string& level);

// True when a finding of `severity` makes a run with --fail-on `level` end with kExitFindings.
bool FailsOn(const std::string& level, Severity severity);

// -q/--quiet: status and report lines are left out (errors still print); `what` says which.
void AddQuiet(CLI::App& command, bool& quiet, const std::string& what);

}  // namespace kormo::cli
