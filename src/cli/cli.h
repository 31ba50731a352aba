#pragma once
// Shared pieces of kormo-cli: exit codes, the errors main() maps to them, argument parsing and
// checked standard input and output. Each subcommand lives in its own *_cmd.cpp.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/file_io.h"

namespace kormo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitFailure = 2;
inline constexpr int kExitCancelled = 3;

inline constexpr std::string_view kVersionText = "Kormo Utilities ver2.10.00";

// A wrong command line: main() prints "kormo-cli: <message>" and exits 1.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure with its own message: main() prints "kormo-cli: <message>" and exits 2.
class EFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

struct OptionSpec {
  std::string_view name;  // "--out-dir"
  bool takes_value;
};

struct ParsedArgs {
  std::map<std::string, std::string, std::less<>> options;  // flag options map to ""
  std::vector<std::string> positionals;
  bool Has(std::string_view name) const { return options.find(name) != options.end(); }
  std::optional<std::string> Value(std::string_view name) const;
};

// Parses options (also "--name=value") and positionals; "--" ends the options, a lone "-" is a
// positional. Throws EUsageError for an unknown option or a missing value.
ParsedArgs ParseArgs(const Args& args, const std::vector<OptionSpec>& specs);

// The bytes of FILE, or of standard input when `file` is empty or "-". Throws EFOpenError.
std::string ReadInput(const std::optional<std::string>& file);

// FILE, or standard input when `file` is empty or "-", read piece by piece.
class InputStream {
 public:
  // Opens the file. Throws EFOpenError (a folder included).
  explicit InputStream(const std::optional<std::string>& file);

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

// The subcommands. Each returns the exit code or throws.
int RunConvert(const Args& args);
int RunEncrypt(const Args& args);
int RunDecrypt(const Args& args);
int RunMigrate(const Args& args);
int RunFormat(const Args& args);
int RunLinize(const Args& args);

}  // namespace kormo::cli
