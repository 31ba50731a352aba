#include "shell/command_line.h"

namespace kormo {

StartRequest ParseStartArguments(const std::vector<std::string>& args) {
  StartRequest request;
  bool files_only = false;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (!files_only && (arg == "-h" || arg == "--help")) {
      return {StartRequest::Action::kHelp, std::nullopt, {}};
    }
    if (!files_only && arg == "--version") {
      return {StartRequest::Action::kVersion, std::nullopt, {}};
    }
    if (!files_only && arg == "--") {
      files_only = true;
    } else if (!files_only && arg.size() > 1 && arg[0] == '-') {
      if (request.error.empty()) request.error = "unknown option: " + arg;
    } else {
      files.push_back(arg);
    }
  }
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
  const StartRequest::Action action = ParseStartArguments(args).action;
  return action == StartRequest::Action::kHelp || action == StartRequest::Action::kVersion;
}

std::string StartUsage() {
  return "usage: kormo-utilities [FILE]\n"
         "       kormo-utilities --help | --version\n"
         "\n"
         "Opens the Kormo Utilities window (its texts are Japanese). With FILE, a 2.00 character\n"
         "base file, the Convert page converts it as if it had been chosen there; after the\n"
         "confirmation the window asks for the folder to write the 2.10 files into.\n"
         "Qt's own options (-platform, -style, ...) are accepted as well.\n"
         "The command-line tool for the same work is kormo-cli.\n";
}

}  // namespace kormo
