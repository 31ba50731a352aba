#pragma once
// The window program's command line: "kormo-utilities [FILE]", "--help" and "--version". Help and
// version are answered before Qt starts, so they work without a display; Qt's own options
// ("-platform", "-style", ...) are taken out by Qt before the rest is read.

#include <optional>
#include <string>
#include <vector>

namespace kormo {

struct StartRequest {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::optional<std::string> file;  // kRun: the base file to convert, as given
  std::string error;                // kUsageError: what is wrong
};

// Reads the arguments after the program's name. "-h"/"--help" and "--version" win wherever they
// stand before "--"; an argument after "--" is a file even when it begins with "-". More than one
// file or an unknown option is a usage error.
// Example: ParseStartArguments({"--", "-x.txt"}).file == "-x.txt"
StartRequest ParseStartArguments(const std::vector<std::string>& args);

// The arguments without Qt's own options ("-platform xcb", "--style=fusion", "-reverse", ...), so
// that the rest can be judged before Qt starts (a usage error needs no display).
std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args);

// True when the arguments ask for help or the version: the program answers and ends without
// starting Qt.
bool AnswersWithoutWindow(const std::vector<std::string>& args);

// The usage text of --help, ending with a line break.
std::string StartUsage();

}  // namespace kormo
