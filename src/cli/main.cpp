// kormo-cli: the pages' commands from a terminal. One table drives both dispatch and help.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "core/kormo_error.h"
#include "text/file_error.h"

namespace {

using kormo::cli::Args;

struct CliCommand {
  std::string_view name;
  std::string_view synopsis;
  std::string_view summary;
  int (*run)(const Args&);
};

constexpr CliCommand kCommands[] = {
    {"convert", "[--out-dir DIR] [--keep-gif] [--yes] BASEFILE",
     "migrate a 2.00 character to the 2.10 layout", kormo::cli::RunConvert},
    {"encrypt", "[--key-file F] [--list LISTFILE] [FILE...]",
     "encipher files in place, keeping .bak backups", kormo::cli::RunEncrypt},
    {"decrypt", "[--key-file F] [--list LISTFILE] [FILE...]",
     "decipher files in place, keeping .bak backups", kormo::cli::RunDecrypt},
    {"migrate", "[--keep-gif] [FILE]", "migrate one 2.00 data file (or stdin) to stdout",
     kormo::cli::RunMigrate},
    {"format", "[--encoding cp932|utf-8] [FILE]", "lay the first script line out over lines",
     kormo::cli::RunFormat},
    {"linize", "[--encoding cp932|utf-8] [FILE]", "join script lines into one line",
     kormo::cli::RunLinize},
};

std::string HelpText() {
  std::string s = "usage: kormo-cli COMMAND [OPTIONS] [ARGS]\n       kormo-cli --help | --version\n\n";
  s += "commands:\n";
  for (const CliCommand& c : kCommands) {
    s += "  ";
    s += c.name;
    s += " ";
    s += c.synopsis;
    s += "\n      ";
    s += c.summary;
    s += "\n";
  }
  s +=
      "\nThe key of encrypt/decrypt comes from --key-file, else the KORMO_KEY variable, else a\n"
      "prompt without echo; KORMO_HEADER_KEY sets the header key.\n"
      "Exit status: 0 done, 1 usage error, 2 failure, 3 cancelled at the confirmation.\n";
  return s;
}

int Fail(int code, std::string_view message) {
  std::string line = "kormo-cli: ";
  line += message;
  line += "\n";
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  if (code == kormo::cli::kExitUsage) std::fputs("Try 'kormo-cli --help'.\n", stderr);
  return code;
}

int Run(int argc, char** argv) {
  using namespace kormo::cli;
  if (argc < 2) throw EUsageError("no command given");
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    WriteStdout(HelpText());
    FlushStdout();
    return kExitOk;
  }
  if (first == "--version") {
    WriteStdout(std::string(kVersionText) + "\n");
    FlushStdout();
    return kExitOk;
  }
  for (const CliCommand& c : kCommands) {
    if (c.name == first) {
      Args args(argv + 2, argv + argc);
      int code = c.run(args);
      FlushStdout();
      return code;
    }
  }
  throw EUsageError("unknown command: " + std::string(first));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kormo::cli;
  try {
    return Run(argc, argv);
  } catch (const EUsageError& e) {
    return Fail(kExitUsage, e.what());
  } catch (const std::exception& e) {
    return Fail(kExitFailure, e.what());
  }
}
