#pragma once
// A request from outside the program (a signal) to stop the work that writes files. Whoever
// catches the signal only records it here; saves and batches look at it at points where stopping
// loses nothing (between writes, before a rename, between files) and throw EStopped there, so the
// file being written keeps its old content and no temporary file stays behind.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kormo {

// Records that signal `signal` asks the work to stop. Safe to call from a signal handler.
void RequestStop(int signal) noexcept;

// The signal that asked to stop, or 0 when none did.
int StopRequested() noexcept;

// Forgets the request (for tests, and for a program that goes on after a stop).
void ClearStopRequest() noexcept;

// The work stopped at a safe point because `signal` asked it to. done() names what was finished
// before the stop, as the command that stopped says it (UTF-8): the items of a batch, the files
// of a conversion. What was not named is as it was.
class EStopped : public std::runtime_error {
 public:
  explicit EStopped(int signal, std::vector<std::string> done = {});
  int signal() const { return signal_; }
  const std::vector<std::string>& done() const { return done_; }
  void set_done(std::vector<std::string> done) { done_ = std::move(done); }

 private:
  int signal_;
  std::vector<std::string> done_;
};

// Throws EStopped when a stop was requested.
void ThrowIfStopRequested();

// Ends the program as `signal` does by default, after flushing stdout and stderr, so that the
// shell and a script running it see it ended by the signal; exits 128 + signal if it does not.
[[noreturn]] void EndBySignal(int signal);

}  // namespace kormo
