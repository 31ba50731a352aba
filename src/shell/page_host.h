#pragma once
// What the window offers each of its pages: the dialogs and the widget they open over, running a
// command as the window runs every command, the worker thread with its progress bar and status,
// and the close question. A page reaches the window only through this interface: a new page needs
// a tab and a PageHost, nothing else of TFormMain.

#include <QString>
#include <cstddef>
#include <filesystem>
#include <functional>

class QObject;
class QWidget;

namespace kormo {

struct Dialogs;

class PageHost {
 public:
  // All on the interface thread, except where said otherwise.

  // The parent of the page's dialogs, and the dialogs.
  virtual QWidget& DialogOwner() = 0;
  virtual Dialogs& PageDialogs() = 0;
  // Runs one command; an error escaping it is shown by the error display and the window goes on.
  virtual void RunCommand(const std::function<void()>& command) = 0;
  // Runs `job` on the worker thread with `status` (when not empty) showing once it has lasted a
  // moment; an error escaping it is shown. `ended` (when set) runs on the interface thread once
  // the job has ended, before its error is shown. Only when not Busy().
  virtual void StartWork(const QString& status, std::function<void()> job,
                         std::function<void()> ended) = 0;
  // True while a job runs on the worker thread: no other may start.
  virtual bool Busy() const = 0;
  virtual void SetStatus(const QString& text) = 0;
  virtual void ShowProgress(std::size_t done, std::size_t total) = 0;
  // A character's base file handed to the window, taken by the page that fits it.
  virtual void OpenBaseFile(const std::filesystem::path& base_file) = 0;
  // Asks the job running to stop at its next step.
  virtual void RequestCancel() = 0;
  // Before a dialog opens: a question waits until the close question (if one is open) has been
  // answered; a box that tells how the work ended takes the close question away (the work it
  // asked about is over, and the window closes as asked).
  virtual void AwaitCloseQuestion() = 0;
  virtual void WithdrawCloseQuestion() = 0;

  // On any thread: the user asked the job to stop, or the window is closing (no more dialogs).
  virtual bool CancelRequested() const = 0;
  virtual bool Closing() const = 0;

 protected:
  ~PageHost() = default;
};

// A box that tells how the work ended, on the interface thread: never over the close question,
// and not at all when the window is closing.
void ShowOutcome(PageHost& host, const QString& text);

// From any thread: the progress bar follows the work without the work waiting for the bar.
// `page` is the page's object on the interface thread.
void PostProgress(QObject& page, PageHost& host, std::size_t done, std::size_t total);

}  // namespace kormo
