/*
 * Runs jobs on a second thread by posting them to an object that lives there, then posts the
 * outcome back to the Worker's own thread. That thread needs a running event loop, or `busy_`
 * stays set and `done` is not called.
 */
#include "shell/worker.h"

namespace kormo {

Worker::Worker(QObject* parent) : QObject(parent), in_thread_(new QObject) {
  thread_.setObjectName(QStringLiteral("KormoWorker"));
  in_thread_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, in_thread_, &QObject::deleteLater);
  thread_.start();
}

Worker::~Worker() {
  thread_.quit();
  thread_.wait();
}

void Worker::Start(std::function<void()> job, std::function<void(std::exception_ptr)> done) {
  Q_ASSERT(!busy_);
  busy_ = true;
  cancel_requested_ = false;
  QMetaObject::invokeMethod(
      in_thread_,
      [this, job = std::move(job), done = std::move(done)]() mutable {
        std::exception_ptr error;
        try {
          job();
        } catch (...) {
          error = std::current_exception();
        }
        // Back on the interface thread; queued, so the job's last calls have been answered.
        QMetaObject::invokeMethod(
            this,
            [this, error, done = std::move(done)] {
              // Cleared before `done`, so that `done` can start the next job.
              busy_ = false;
              done(error);
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

}  // namespace kormo
