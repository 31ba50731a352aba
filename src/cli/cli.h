#pragma once
// Shared pieces of kormo-cli: exit codes, the errors main() maps to them and checked standard input
// and output. The command line itself is in command_line.h, each command in its own *_cmd.cpp.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/file_io.h"

namespace kormo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitFailure = 2;
inline constexpr int kExitCancelled = 3;
// check: the diagnosis found errors.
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

// The bytes of FILE, or of standard input when `file` is empty or "-". Throws EFOpenError.
std::string ReadInput(const std::string& file);

// FILE, or standard input when `file` is empty or "-", read piece by piece.
class InputStream {
 public:
  // Opens the file. Throws EFOpenError (a folder included).
  explicit InputStream(const std::string& file);

  // Appends up to `max` bytes to `buffer`; returns false, appending nothing, at the end.
  // Throws EFOpenError for a file, EFailure for standard input.
  bool ReadMore(std::string& buffer, std::size_t max);

 private:
  std::optional<FileReader> file_;  // none for standard input
};

// Writes to stdout / stderr; a failed write (a full disk, a closed pipe) throws EFailure naming
// standard output.
void WriteStdout(std::string_view bytes);
void WriteStderr(std::string_view bytes);
// Flushes stdout; throws EFailure when it fails.
void FlushStdout();

}  // namespace kormo::cli
