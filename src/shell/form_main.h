#pragma once
// The main window FormMain: four pages on a page control, a status bar with a progress bar and a
// status panel, and the Help menu. Each page is an object of its own (ConvertPage, DoctorPage,
// EncryptPage, AnalyzerPage) that builds its controls on its tab, answers its command's port and
// reaches the window through PageHost, which the window implements: the dialogs, the error
// display for an error that escapes a command, and the worker thread. Long commands (Convert, the
// Encrypt batch, Analyze, Linize, the diagnosis) run there: the window keeps repainting, and once
// the work has lasted a moment the progress bar follows it, the status says what is being done
// and the buttons that start work are disabled until it ends.

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>

#include "shell/page_host.h"

class QLabel;
class QProgressBar;
class QTabWidget;

namespace kormo {

struct Dialogs;
class AnalyzerPage;
class ConvertPage;
class DoctorPage;
class EncryptPage;
class Worker;

class TFormMain : public QMainWindow, private PageHost {
  Q_OBJECT

 public:
  // `dialogs` answers the window's dialogs and must outlive it; nullptr shows Qt's dialogs.
  explicit TFormMain(Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~TFormMain() override;

  // The status texts of the four pages, by page index.
  static const QStringList& PageStatusTexts();

  // Status panel 1.
  void SetStatus(const QString& text) override;

  // Opens a character's base file handed to the window (the command line, a drop): a 2.10 base
  // file is diagnosed on the Dr.Pelmo page, a 2.00 one converted on the Convert page as if it
  // had been chosen there; anything else is refused with a message.
  void OpenBaseFile(const std::filesystem::path& base_file) override;
  // The user guide installed with the program (or, in a build tree, the one in the sources).
  static QString GuidePath();

  // True while a command runs on the worker thread.
  bool Busy() const override;
  // Closes the window without asking: work running stops at its next safe point first (a file
  // being written is finished or left as it was), and a box open meanwhile is cancelled.
  void StopAndClose();

 signals:
  // A command that ran on the worker thread has ended (its error, if any, already shown).
  void WorkFinished();
  // The close question was answered or withdrawn.
  void CloseQuestionEnded();

 public slots:
  void PageControlChange(int index);
  void MenuAboutClick();
  void MenuGuideClick();
  // The pages' handlers, each done by its page.
  void BtnConvClick();
  void ButtonEncryptAddClick();
  void ButtonEncryptDeleteClick();
  void ButtonEncryptReadListClick();
  void ButtonEncryptSaveListClick();
  void BtnEncryptClick();
  void BtnPasteClick();
  void BtnCopyClick();
  void BtnAnalyzeClick();
  void BtnLinizeClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // While work runs, asks first; the window then closes once the work has stopped. When the
  // work ends before the answer, the question goes away and the window closes.
  void closeEvent(QCloseEvent* event) override;
  // The first time: placed on the screen (see PlaceOnScreen).
  void showEvent(QShowEvent* event) override;

 private:
  void BuildStatusBar();
  void BuildMenu();
  void ShowWorking();
  void EndWork(std::exception_ptr error);
  void EnableWorkButtons(bool enable);
  // Names and descriptions for assistive technology.
  void DescribeControls();
  // The window's place and size as designed when its frame fits the screen's available area;
  // else moved (and if need be shrunk, never below its minimum) into that area.
  void PlaceOnScreen();
  void AskToClose();
  // The close question is over (answered or withdrawn).
  void EndCloseQuestion();

  // PageHost.
  QWidget& DialogOwner() override { return *this; }
  Dialogs& PageDialogs() override { return *dialogs_; }
  void RunCommand(const std::function<void()>& command) override;
  void StartWork(const QString& status, std::function<void()> job,
                 std::function<void()> ended) override;
  void ShowProgress(std::size_t done, std::size_t total) override;
  void RequestCancel() override;
  void AwaitCloseQuestion() override;
  void WithdrawCloseQuestion() override;
  bool CancelRequested() const override;
  bool Closing() const override { return closing_; }

  std::unique_ptr<Dialogs> own_dialogs_;
  Dialogs* dialogs_;

  QTabWidget* PageControl = nullptr;
  QWidget* TabConv = nullptr;
  QWidget* TabDoctor = nullptr;
  QWidget* TabEncrypt = nullptr;
  QWidget* TabAnalyze = nullptr;
  // Each owned by its tab.
  ConvertPage* convert_page_ = nullptr;
  DoctorPage* doctor_page_ = nullptr;
  EncryptPage* encrypt_page_ = nullptr;
  AnalyzerPage* analyzer_page_ = nullptr;
  QLabel* status_panel_ = nullptr;
  QProgressBar* ProgressBar = nullptr;

  Worker* worker_ = nullptr;
  QTimer working_delay_;        // short work changes nothing on the screen
  bool working_shown_ = false;  // buttons disabled, progress and status showing
  std::function<void()> work_ended_;
  bool closing_ = false;  // the user closed the window while work ran
  bool quiet_ = false;    // closing by a signal: nothing is shown any more
  bool close_question_open_ = false;
  bool placed_ = false;
  QString working_status_;
  QString status_before_;
  int progress_value_ = 0;
};

}  // namespace kormo
