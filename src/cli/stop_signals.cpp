/*
 * Swaps the handling of three stop signals for the life of an object and words the messages about
 * an interrupted batch. StopOnSignals turns a signal into a recorded request, and
 * SignalsEndTheProgram, used inside its span, brings the default action back for a while. Each
 * saves what it replaced in old_ and restores it at its end, so the inner object must end first.
 */
#include "cli/stop_signals.h"

#include <unistd.h>

#include "text/show_path.h"
#include "text/stop_request.h"

namespace kormo::cli {
namespace {

// Both old_ arrays have three places in this order; another signal here needs a larger array in
// each class.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only records the signal: anything more is not safe in a handler.
extern "C" void RecordStop(int signal) { RequestStop(signal); }

}  // namespace

StopOnSignals::StopOnSignals() {
  struct sigaction sa {};
  sa.sa_handler = RecordStop;
  sigemptyset(&sa.sa_mask);
  // Restarted calls keep reads and writes whole; the one-shot handler lets a second signal end a
  // program that does not get to a safe point.
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &sa, &old_[i]);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

StopOnSignals::~StopOnSignals() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &old_[i], nullptr);
  }
}

SignalsEndTheProgram::SignalsEndTheProgram() {
  // This must come before the handlers change: when a constructor throws, its destructor does not
  // run and nothing would be restored.
  ThrowIfStopRequested();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &dfl, &old_[i]);
  }
}

SignalsEndTheProgram::~SignalsEndTheProgram() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &old_[i], nullptr);
  }
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

std::string StoppedBy(int signal) {
  return Tr("stopped by " + SignalName(signal) + ": ", SignalName(signal) + " で止めました: ");
}

std::string BatchProgressText(const std::vector<std::string>& items, std::size_t done) {
  const std::size_t total = items.size();
  // Tested before the total, so an empty list also reports that nothing was changed.
  if (done == 0) return Tr("no file was changed", "変更したファイルはありません");
  if (done >= total) {
    return Tr("all " + std::to_string(total) + " files were done",
              std::to_string(total) + " 個のファイルをすべて処理しました");
  }
  // Here 0 < done < total, so both items[done - 1] and items[done] exist.
  if (JapaneseMessages()) {
    return std::to_string(total) + " 個のうち " + std::to_string(done) + " 個 (" +
           ShowPath(items[done - 1]) + " まで) を処理しました。" + ShowPath(items[done]) +
           " から後のファイルは元のままです";
  }
  return (done == 1 ? "1 of " + std::to_string(total) + " files was done ("
                    : "the first " + std::to_string(done) + " of " + std::to_string(total) +
                          " files were done (up to ") +
         ShowPath(items[done - 1]) + "); " + ShowPath(items[done]) +
         " and the files after it are as they were";
}

}  // namespace kormo::cli
