/*
 * Keeps the latest stop signal in one process-wide atomic, where 0 means none, and turns it into
 * an EStopped throw or into the process's own end by that signal.
 */
#include "text/stop_request.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kormo {
namespace {

// Lock-free, so a signal handler may store to it and any thread read it.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void RequestStop(int signal) noexcept { g_stop_signal.store(signal, std::memory_order_relaxed); }

int StopRequested() noexcept { return g_stop_signal.load(std::memory_order_relaxed); }

void ClearStopRequest() noexcept { g_stop_signal.store(0, std::memory_order_relaxed); }

EStopped::EStopped(int signal, std::vector<std::string> done)
    : std::runtime_error("stopped by signal " + std::to_string(signal)),
      signal_(signal),
      done_(std::move(done)) {}

void ThrowIfStopRequested() {
  if (const int signal = StopRequested(); signal != 0) throw EStopped(signal);
}

void EndBySignal(int signal) {
  std::fflush(stdout);
  std::fflush(stderr);
  // A handler still installed would catch the raise below, so the default action is put back
  // first.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  // While blocked, the signal would only stay pending and raise would return without ending the
  // process.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace kormo
