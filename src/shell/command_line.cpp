/*
 * Sorts the program's arguments without needing Qt. WithoutQtOptions drops the options Qt would
 * take, with their values, and ParseStartArguments reads a list as options and files. The parser
 * does not know Qt's options and reports them as unknown, so a list that is to be judged for usage
 * errors has to pass through WithoutQtOptions first.
 */
#include "shell/command_line.h"

#include <algorithm>
#include <string_view>

namespace kormo {
namespace {

// The options QGuiApplication and QApplication take out of the arguments (with one dash or two).
constexpr std::string_view kQtOptionsWithValue[] = {"platform",
                                                    "platformpluginpath",
                                                    "platformtheme",
                                                    "plugin",
                                                    "qwindowgeometry",
                                                    "qwindowicon",
                                                    "qwindowtitle",
                                                    "session",
                                                    "style",
                                                    "stylesheet",
                                                    "display",
                                                    "geometry",
                                                    "title",
                                                    "name",
                                                    "qmljsdebugger",
                                                    "font",
                                                    "fn",
                                                    "background",
                                                    "bg",
                                                    "foreground",
                                                    "fg",
                                                    "button",
                                                    "btn",
                                                    "visual",
                                                    "im",
                                                    "inputstyle"};
// These stand alone. An option that takes a value belongs in the list above: here its value would
// stay behind and be read as FILE.
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb",
                                         "sync",    "testability", "cmap",   "ncols"};

}  // namespace

std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // The "--" is kept along with what follows, because ParseStartArguments needs it to take the
      // later arguments as files.
      rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    std::string_view name = arg;
    // Plain words, an empty argument and a lone "-" are no options and stay.
    if (name.size() < 2 || name[0] != '-') {
      rest.push_back(arg);
      continue;
    }
    name.remove_prefix(name.substr(0, 2) == "--" ? 2 : 1);
    const std::size_t equals = name.find('=');
    // With no "=", `equals` is npos and the whole name is taken; "--style=fusion" gives "style".
    const std::string_view bare = name.substr(0, equals);
    const auto is = [bare](std::string_view option) { return option == bare; };
    if (std::any_of(std::begin(kQtOptionsWithValue), std::end(kQtOptionsWithValue), is)) {
      // For "-platform xcb" this step and the loop's own pass over both arguments; "-platform=xcb"
      // is a single one. If the value is missing at the end, the loop just ends.
      if (equals == std::string_view::npos) ++i;  // the value follows
    } else if (equals != std::string_view::npos ||
               !std::any_of(std::begin(kQtFlags), std::end(kQtFlags), is)) {
      // Kept for the parser to judge: an unknown name, or a flag with a value, so "-reverse" is
      // dropped but "-reverse=1" stays and becomes a usage error.
      rest.push_back(arg);
    }
  }
  return rest;
}

StartRequest ParseStartArguments(const std::vector<std::string>& args) {
  StartRequest request;
  bool files_only = false;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (!files_only && (arg == "-h" || arg == "--help")) {
      // Returns at once and drops any error or file met so far, so {"--bad", "--help"} still asks
      // for help.
      return {StartRequest::Action::kHelp, std::nullopt, {}};
    }
    if (!files_only && arg == "--version") {
      return {StartRequest::Action::kVersion, std::nullopt, {}};
    }
    if (!files_only && arg == "--") {
      // Just the first "--" is a separator; {"--", "--"} names a file called "--".
      files_only = true;
    } else if (!files_only && arg.size() > 1 && arg[0] == '-') {
      // The first unknown option is the one reported. Reading goes on, since a later "--help" or
      // "--version" still wins.
      if (request.error.empty()) request.error = "unknown option: " + arg;
    } else {
      files.push_back(arg);
    }
  }
  // An unknown option outranks a surplus of files, and `file` is set just when there is exactly
  // one and no error.
  if (!request.error.empty()) {
    request.action = StartRequest::Action::kUsageError;
  } else if (files.size() > 1) {
    request.action = StartRequest::Action::kUsageError;
    request.error = "one FILE at most";
  } else if (files.size() == 1) {
    request.file = files.front();
  }
  return request;
}

bool AnswersWithoutWindow(const std::vector<std::string>& args) {
  // Qt's options may still be in `args`: they merely set an error, which help and version
  // override, as in {"-platform", "xcb", "--help"}.
  const StartRequest::Action action = ParseStartArguments(args).action;
  return action == StartRequest::Action::kHelp || action == StartRequest::Action::kVersion;
}

std::string StartUsage() {
  // The literals join into one string, so each line has to bring its own "\n".
  return "usage: kormo-utilities [FILE]\n"
         "       kormo-utilities --help | --version\n"
         "\n"
         "Opens the Kormo Utilities window (its texts are Japanese). With FILE, a character's\n"
         "base file: a 2.10 one (a .kmc file) opens on the Dr.Pelmo page and is diagnosed; a\n"
         "2.00 one is converted on the Convert page as if it had been chosen there (after the\n"
         "confirmation the window asks for the folder to write the 2.10 files into). Any other\n"
         "file is refused with a message. The user guide (Japanese) opens with F1.\n"
         "Qt's own options (-platform, -style, ...) are accepted as well.\n"
         "Exit status: 0 closed, 1 usage error, 2 no display to show the window on.\n"
         "The command-line tool for the same work is kormo-cli.\n";
}

}  // namespace kormo
