#pragma once
// kormo-cli while it writes files (encrypt, decrypt, convert): SIGINT, SIGTERM and SIGHUP ask the
// work to stop at a safe point instead of ending the program in the middle of a save, and a closed
// standard output is a write error the work stops at. The command then says what was done, and
// the program ends by the signal, as the shell and a script running it expect.

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace kormo::cli {

// While alive: SIGINT, SIGTERM and SIGHUP only request a stop (text/stop_request.h); a second
// signal of the same kind ends the program at once. From then on to the program's end SIGPIPE is
// ignored, so that writing to a closed pipe fails with EPIPE between files instead of killing the
// program in a save, and the message about it still reaches stderr.
class StopOnSignals {
 public:
  StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
  ~StopOnSignals();

 private:
  struct sigaction old_[3]{};
};

// While alive, inside a StopOnSignals span: the three signals end the program at once, as they
// would without it. For a question on the terminal asked before anything is written. Throws
// EStopped at its start when a stop was requested already.
class SignalsEndTheProgram {
 public:
  SignalsEndTheProgram();
  SignalsEndTheProgram(const SignalsEndTheProgram&) = delete;
  SignalsEndTheProgram& operator=(const SignalsEndTheProgram&) = delete;
  ~SignalsEndTheProgram();

 private:
  struct sigaction old_[3]{};
};

// The work was stopped by `signal`: main() prints "kormo-cli: <message>" and ends the program by
// the signal (the shell sees 128 + its number).
class EStoppedBySignal : public EFailure {
 public:
  EStoppedBySignal(int signal, const std::string& message) : EFailure(message), signal_(signal) {}
  int signal() const { return signal_; }

 private:
  int signal_;
};

// "SIGINT", "SIGTERM", "SIGHUP"; "signal N" for others.
std::string SignalName(int signal);

// "stopped by SIGINT: ", in the messages' language; the message goes on after it.
std::string StoppedBy(int signal);

// How far a batch over `items` got when `done` of them were finished, in list order.
// Example: "1 of 3 files was done (a.txt); b.txt and the files after it are as they were"
std::string BatchProgressText(const std::vector<std::string>& items, std::size_t done);

}  // namespace kormo::cli
