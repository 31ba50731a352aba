#pragma once
// The window while it runs: SIGINT, SIGTERM and SIGHUP ask the work at hand to stop at a safe
// point (between writes, before a rename, between files) and then call `on_signal` on the
// interface thread, so that the window closes once the file being written is finished or left as
// it was, instead of dying in the middle of a save and leaving its temporary file behind. A second
// signal of the same kind ends the program at once.

#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace kormo {

class StopWorkOnSignals : public QObject {
 public:
  explicit StopWorkOnSignals(std::function<void(int signal)> on_signal);
  StopWorkOnSignals(const StopWorkOnSignals&) = delete;
  StopWorkOnSignals& operator=(const StopWorkOnSignals&) = delete;
  ~StopWorkOnSignals() override;

 private:
  std::function<void(int)> on_signal_;
  int pipe_[2] = {-1, -1};  // the handler writes a byte, the interface thread reads it
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction old_[3]{};
  bool installed_[3] = {};
};

}  // namespace kormo
