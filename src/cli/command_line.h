#pragma once
// kormo-cli's whole command line: the commands of commands.h on one CLI::App, the top-level
// --help and --version, and the usage errors a wrong line gets.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.h"

namespace kormo::cli {

class CommandLine {
 public:
  CommandLine();
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Parses `args` (without the program's name) and runs the chosen command; returns its exit
  // code. Help and the version go to stdout. Throws EUsageError for a wrong line, and whatever
  // the command throws.
  int Run(const std::vector<std::string>& args);

  // The name of the command Run chose, empty before one is known: usage errors point at its help.
  const std::string& chosen() const { return chosen_; }

  // The declarations, for the man page and the completions.
  const CLI::App& app() const { return *app_; }

 private:
  void CheckLeftOver() const;
  void CheckEmptyValues() const;

  std::unique_ptr<CLI::App> app_;
  std::vector<std::pair<CLI::App*, CommandRun>> commands_;
  std::string chosen_;
  bool version_ = false;
};

// A name and what it means, as the top-level help lists them.
struct HelpItem {
  std::string_view name;
  std::string_view text;
};

inline constexpr HelpItem kEnvironment[] = {
    {"KORMO_KEY",
     "the key of encrypt/decrypt when neither --key-file nor --key-fd is given (UTF-8)"},
    {"KORMO_HEADER_KEY", "the header key of encrypt/decrypt"},
};

inline constexpr HelpItem kExitStatuses[] = {
    {"0", "done"},
    {"1", "usage error (a wrong command line)"},
    {"2", "failure (a file error, a refused input; the message is on stderr)"},
    {"3", "cancelled at the confirmation"},
    {"4", "check: errors found in a character; convert, migrate: findings at --fail-on's severity"},
    {"129, 130, 143",
     "encrypt, decrypt or convert stopped by SIGHUP, SIGINT or SIGTERM: the file at hand keeps "
     "its old content; stderr says which files were done"},
    {"141",
     "standard output was closed (a pipe whose reader ended) while a command that only "
     "reads was printing"},
};

// The line "usage: <SYNOPSIS>" uses: "kormo-cli migrate [-o FILE] [--keep-gif] [FILE]".
std::string Synopsis(const CLI::App& command);

// The command named most like `typed`, or empty when none is close.
std::string NearestCommand(const CLI::App& app, std::string_view typed);

}  // namespace kormo::cli
