// kormo-cli: the pages' commands from a terminal. The command line is declared in
// command_line.cpp; here its failures become messages and exit codes.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/command_line.h"
#include "cli/stop_signals.h"
#include "text/stop_request.h"

namespace {

int Fail(int code, std::string_view message, const std::string& command) {
  std::string line = "kormo-cli: ";
  line += message;
  line += "\n";
  if (code == kormo::cli::kExitUsage) {
    line += "Try 'kormo-cli " + (command.empty() ? "" : command + " ") + "--help'.\n";
  }
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kormo::cli;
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
    return Fail(kExitFailure, "メモリが足りないため処理できません (out of memory)",
                command_line.chosen());
  } catch (const std::exception& e) {
    return Fail(kExitFailure, e.what(), command_line.chosen());
  }
}
