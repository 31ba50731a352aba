// FormMain's long work on the worker thread: what the window shows while it runs, and closing
// the window meanwhile.
#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <exception>
#include <utility>

#include "shell/dialogs.h"
#include "shell/encrypt_page.h"
#include "shell/form_main.h"
#include "shell/worker.h"

namespace kormo {
namespace {

constexpr char kCloseWhileWorking[] =
    "処理の途中です。処理を止めて終了しますか?\n"
    "(書き込み中のファイルは書き終えてから終了します)";

}  // namespace

TFormMain::~TFormMain() {
  // Work still running (the window was not closed through closeEvent) stops at its next step; the
  // interface thread answers its calls meanwhile.
  if (worker_->Busy()) {
    closing_ = true;
    worker_->RequestCancel();
    while (worker_->Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

bool TFormMain::Busy() const { return worker_->Busy(); }

void TFormMain::RequestCancel() { worker_->RequestCancel(); }

bool TFormMain::CancelRequested() const { return worker_->CancelRequested(); }

void TFormMain::StopAndClose() {
  closing_ = true;
  quiet_ = true;
  WithdrawCloseQuestion();
  if (worker_->Busy()) worker_->RequestCancel();
  // A box left open would hold the work (and the window) until someone answers it: each one is
  // answered as cancelled.
  for (QDialog* dialog : findChildren<QDialog*>()) {
    if (dialog->isVisible()) dialog->reject();
  }
  close();  // when work runs, again once it has stopped
}

void TFormMain::AskToClose() {
  close_question_open_ = true;
  dialogs_->AskToClose(this, QString::fromUtf8(kCloseWhileWorking), [this](bool stop) {
    EndCloseQuestion();
    if (!stop) return;
    closing_ = true;
    if (worker_->Busy()) {
      worker_->RequestCancel();
    } else {
      close();
    }
  });
}

void TFormMain::EndCloseQuestion() {
  if (!close_question_open_) return;
  close_question_open_ = false;
  emit CloseQuestionEnded();
}

void TFormMain::AwaitCloseQuestion() {
  if (!close_question_open_) return;
  QEventLoop loop;
  connect(this, &TFormMain::CloseQuestionEnded, &loop, &QEventLoop::quit);
  loop.exec();
}

void TFormMain::WithdrawCloseQuestion() {
  if (!close_question_open_) return;
  // The work it asked about is over: nothing is left to stop, so the close goes ahead as asked
  // (an error of the work is still shown first).
  dialogs_->WithdrawCloseQuestion();
  closing_ = true;
  EndCloseQuestion();
}

void TFormMain::StartWork(const QString& status, std::function<void()> job,
                          std::function<void()> ended) {
  working_status_ = status;
  work_ended_ = std::move(ended);
  progress_value_ = 0;
  working_delay_.start();
  worker_->Start(std::move(job), [this](std::exception_ptr error) { EndWork(std::move(error)); });
}

void TFormMain::ShowWorking() {
  if (!worker_->Busy()) return;
  working_shown_ = true;
  EnableWorkButtons(false);
  if (!working_status_.isEmpty()) {
    status_before_ = status_panel_->text();
    SetStatus(working_status_);
  }
  ProgressBar->setValue(progress_value_);
}

void TFormMain::ShowProgress(std::size_t done, std::size_t total) {
  progress_value_ = total == 0 ? 0 : static_cast<int>(done * 100 / total);
  if (working_shown_) ProgressBar->setValue(progress_value_);
}

void TFormMain::EndWork(std::exception_ptr error) {
  working_delay_.stop();
  if (working_shown_) {
    working_shown_ = false;
    EnableWorkButtons(true);
    ProgressBar->setValue(0);
    if (!working_status_.isEmpty() && status_panel_->text() == working_status_) {
      SetStatus(status_before_);
    }
  }
  if (const std::function<void()> ended = std::exchange(work_ended_, {})) ended();
  // The question asked about work that is over now. An error is shown even when the window is
  // about to close: the user would otherwise never learn that a file was not written.
  WithdrawCloseQuestion();
  if (error && !quiet_) {
    RunCommand([&error] { std::rethrow_exception(error); });
  }
  emit WorkFinished();
  if (closing_) close();
}

void TFormMain::EnableWorkButtons(bool enable) {
  // One job at a time: every button that starts work waits, and so do the controls it reads.
  for (QWidget* page : {TabConv, TabDoctor, TabEncrypt, TabAnalyze}) {
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
      button->setEnabled(enable);
    }
  }
  encrypt_page_->ShowWorking(!enable);
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (worker_->Busy()) {
    event->ignore();  // closed once the work has stopped, if the user says so
    if (!closing_ && !close_question_open_) AskToClose();
    return;
  }
  QMainWindow::closeEvent(event);
}

}  // namespace kormo
