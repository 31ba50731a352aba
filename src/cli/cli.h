#pragma once
// Shared pieces of kormo-cli: exit codes and the errors main() maps to them. The command line is
// in command_line.h, the terminal's streams in terminal.h, each command in its own *_cmd.cpp.

#include <stdexcept>

#include "cli/terminal.h"

namespace kormo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitFailure = 2;
inline constexpr int kExitCancelled = 3;
// check: the diagnosis found errors; convert and migrate: findings at --fail-on's severity.
inline constexpr int kExitErrorsFound = 4;

// A wrong command line: main() prints "kormo-cli: <message>", a pointer to the command's help,
// and exits 1.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure with its own message: main() prints "kormo-cli: <message>" and exits 2.
class EFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kormo::cli
