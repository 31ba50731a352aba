// kormo-cli: the pages' commands from a terminal. The command line is declared in
// command_line.cpp; here its failures become messages and exit codes.
#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/command_line.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"
#include "text/message_language.h"
#include "text/show_path.h"
#include "text/stop_request.h"

namespace {

int Fail(int code, std::string_view message, const std::string& command) {
  std::string line = "kormo-cli: ";
  // Names in messages come quoted; a word typed on the command line, or anything else that slipped
  // through, still reaches the terminal with its control characters escaped. A message of several
  // lines keeps its lines.
  for (;;) {
    const std::size_t brk = message.find('\n');
    line += kormo::EscapeControls(message.substr(0, brk));
    line += "\n";
    if (brk == std::string_view::npos) break;
    message.remove_prefix(brk + 1);
  }
  if (code == kormo::cli::kExitUsage) {
    const std::string help = "'kormo-cli " + (command.empty() ? "" : command + " ") + "--help'";
    line += kormo::cli::Tr("Try " + help + ".", help + " で使い方を見られます。") + "\n";
  }
  std::fflush(stdout);
  try {
    kormo::cli::WriteStderr(line);  // in the terminal's code set
  } catch (const std::exception&) {
    // stderr is gone too: the exit status is all that is left to say it.
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kormo::cli;
  // The user's locale: its code set for what the terminal shows, its language for the system's
  // reasons ("No such file or directory").
  std::setlocale(LC_ALL, "");
  // The shared commands word their own messages in the same language as kormo-cli's.
  kormo::SetMessageLanguage(JapaneseMessages() ? kormo::MessageLanguage::kJapanese
                                               : kormo::MessageLanguage::kEnglish);
  CommandLine command_line;
  try {
    const int code = command_line.Run(std::vector<std::string>(argv + 1, argv + argc));
    FlushStdout();
    return code;
  } catch (const EStoppedBySignal& e) {
    Fail(kExitFailure, e.what(), command_line.chosen());
    kormo::EndBySignal(e.signal());
  } catch (const EUsageError& e) {
    return Fail(kExitUsage, e.what(), command_line.chosen());
  } catch (const std::bad_alloc&) {
    // The inputs are bounded; what is left is a machine that has less memory than they need.
    return Fail(kExitFailure,
                Tr("out of memory: the work cannot go on", "メモリが足りないため処理できません"),
                command_line.chosen());
  } catch (const std::exception& e) {
    return Fail(kExitFailure, e.what(), command_line.chosen());
  }
}
