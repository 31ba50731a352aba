/*
 * Turns a signal into a call on the thread of this object's event loop. The handler records the
 * signal and writes a byte to a pipe; a socket notifier sees the byte and calls `on_signal_`. The
 * pipe's write end is global, so one object at a time can be served.
 */
#include "shell/stop_on_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "text/stop_request.h"

namespace kormo {
namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> g_write_end{-1};

extern "C" void OnStopSignal(int signal) {
  // The handler can interrupt code that is about to read errno, so write must not change it.
  const int saved_errno = errno;
  RequestStop(signal);
  const int fd = g_write_end.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

StopWorkOnSignals::StopWorkOnSignals(std::function<void(int signal)> on_signal)
    : on_signal_(std::move(on_signal)) {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  g_write_end = pipe_[1];
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // The pipe is non-blocking, so read fails once it is empty and the loop ends.
    while (read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    if (const int signal = StopRequested(); signal != 0) on_signal_(signal);
  });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;  // the second one ends the program
  for (int i = 0; i < 3; ++i) {
    // A signal the program was started to ignore (SIGINT under nohup or '&') stays ignored.
    struct sigaction current {};
    sigaction(kSignals[i], nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;
    installed_[i] = sigaction(kSignals[i], &action, &old_[i]) == 0;
  }
}

StopWorkOnSignals::~StopWorkOnSignals() {
  for (int i = 0; i < 3; ++i) {
    if (installed_[i]) sigaction(kSignals[i], &old_[i], nullptr);
  }
  // Cleared after the old handlers are back and before the pipe is closed.
  g_write_end = -1;
  delete notifier_;
  close(pipe_[0]);
  close(pipe_[1]);
}

}  // namespace kormo
