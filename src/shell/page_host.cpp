/*
 * Shows a job's outcome and passes its progress to the window; withdrawing an open close question
 * makes Closing() true, so the box is skipped.
 */
#include "shell/page_host.h"

#include <QObject>

#include "shell/dialogs.h"

namespace kormo {

void ShowOutcome(PageHost& host, const QString& text) {
  host.WithdrawCloseQuestion();
  if (!host.Closing()) host.PageDialogs().ShowMessage(&host.DialogOwner(), text);
}

void PostProgress(QObject& page, PageHost& host, std::size_t done, std::size_t total) {
  QMetaObject::invokeMethod(
      &page, [&host, done, total] { host.ShowProgress(done, total); }, Qt::QueuedConnection);
}

}  // namespace kormo
