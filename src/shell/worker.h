#pragma once
// Long work off the interface thread. One worker thread runs one job at a time; the job's calls
// into the window are carried over to the interface thread (OnInterfaceThread) and waited for, so
// the commands stay synchronous while the window keeps repainting.

#include <QObject>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace kormo {

class Worker final : public QObject {
  Q_OBJECT

 public:
  // Lives on the interface thread, where `done` callbacks run.
  explicit Worker(QObject* parent = nullptr);
  // Ends the thread; a job still running is waited for (the owner keeps the interface thread
  // answering its calls until Busy() is false before that).
  ~Worker() override;

  // Starts `job` on the worker thread. `done` then runs on the interface thread with the exception
  // that escaped the job, or a null one. Only when not Busy().
  void Start(std::function<void()> job, std::function<void(std::exception_ptr)> done);
  bool Busy() const { return busy_; }

  // A wish to stop that the job looks at between its steps (between the files of a batch).
  void RequestCancel() { cancel_requested_ = true; }
  bool CancelRequested() const { return cancel_requested_; }

 private:
  QThread thread_;
  QObject* in_thread_;  // a context object living on the worker thread
  bool busy_ = false;
  std::atomic<bool> cancel_requested_ = false;
};

// Runs `call` on the thread of `context` and returns what it returns (an exception it throws is
// thrown here). From that thread itself it is a plain call; from another it waits for the answer.
template <class Call>
auto OnInterfaceThread(QObject& context, Call&& call) -> std::invoke_result_t<Call&> {
  using Result = std::invoke_result_t<Call&>;
  if (QThread::currentThread() == context.thread()) return call();
  std::exception_ptr error;
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(
        &context,
        [&] {
          try {
            call();
          } catch (...) {
            error = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<Result> result;
    QMetaObject::invokeMethod(
        &context,
        [&] {
          try {
            result.emplace(call());
          } catch (...) {
            error = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}

}  // namespace kormo
