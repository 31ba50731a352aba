#pragma once
// The main window FormMain: four pages on a page control, a status bar with a progress bar and a
// status panel, and the Help menu. Each handler reads the controls, runs its page's command through
// the Qt side of the page's port, and shows an error that escapes the command in the error display.
// Long commands (Convert, the Encrypt batch, Analyze, Linize, the diagnosis) run on a worker
// thread: the window keeps repainting, and once the work has lasted a moment the progress bar
// follows it, the status says what is being done and the buttons that start work are disabled until
// it ends.

#include <QIcon>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace kormo {

struct Dialogs;
class AnalyzerBridge;
class ConvertBridge;
class DoctorPage;
class ReportArea;
class EncryptBridge;
class Worker;

class TFormMain : public QMainWindow {
  Q_OBJECT

 public:
  // `dialogs` answers the window's dialogs and must outlive it; nullptr shows Qt's dialogs.
  explicit TFormMain(Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~TFormMain() override;

  // The status texts of the four pages, by page index.
  static const QStringList& PageStatusTexts();

  // Status panel 1.
  void SetStatus(const QString& text);

  // Opens a character's base file handed to the window (the command line, a drop): a 2.10 base
  // file is diagnosed on the Dr.Pelmo page, a 2.00 one converted on the Convert page as if it
  // had been chosen there; anything else is refused with a message.
  void OpenBaseFile(const std::filesystem::path& base_file);
  // The user guide installed with the program (or, in a build tree, the one in the sources).
  static QString GuidePath();

  // True while a command runs on the worker thread.
  bool Busy() const;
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
  void BuildConvertPage();
  void BuildDoctorPage();
  void BuildEncryptPage();
  void BuildAnalyzerPage();
  void BuildStatusBar();
  void BuildMenu();
  // Runs one command; an error escaping it is shown by the error display and the window goes on.
  void RunCommand(const std::function<void()>& command);
  // Runs `job` on the worker thread; `status` (when not empty) shows while it runs.
  void StartWork(const QString& status, std::function<void()> job);
  void ShowWorking();
  void EndWork(std::exception_ptr error);
  void EnableWorkButtons(bool enable);
  void ShowProgress(std::size_t done, std::size_t total);
  // Names and descriptions for assistive technology, and the order of Tab.
  void DescribeControls();
  // The window's place and size as designed when its frame fits the screen's available area;
  // else moved (and if need be shrunk, never below its minimum) into that area.
  void PlaceOnScreen();
  void AskToClose();
  // The close question is over (answered or withdrawn).
  void EndCloseQuestion();
  void AwaitCloseQuestion();
  void WithdrawCloseQuestion();
  void StartConvert(const std::filesystem::path& base_file);
  void AppendListItems(const QStringList& paths);

  std::unique_ptr<Dialogs> own_dialogs_;
  Dialogs* dialogs_;

  QTabWidget* PageControl = nullptr;
  QWidget* TabConv = nullptr;
  QPushButton* BtnConv = nullptr;
  QCheckBox* CheckReplaceGIF = nullptr;
  QLabel* LabelConvExp = nullptr;
  ReportArea* MemoConv = nullptr;
  QWidget* TabDoctor = nullptr;
  DoctorPage* doctor_page_ = nullptr;  // owned by TabDoctor
  QWidget* TabEncrypt = nullptr;
  QGroupBox* RadioGroupCrypt = nullptr;
  QButtonGroup* radio_crypt_items_ = nullptr;
  QLabel* LabelEncryptExp2 = nullptr;
  QLineEdit* EditEncryptKey = nullptr;
  QToolButton* show_key_ = nullptr;  // the eye inside EditEncryptKey
  QIcon start_icon_;                 // BtnEncrypt's check, and the stop it shows during a batch
  QIcon stop_icon_;
  QPushButton* ButtonEncryptAdd = nullptr;
  QPushButton* ButtonEncryptDelete = nullptr;
  QPushButton* ButtonEncryptReadList = nullptr;
  QPushButton* ButtonEncryptSaveList = nullptr;
  QPushButton* BtnEncrypt = nullptr;
  QLabel* LabelEcryptExp = nullptr;
  QListWidget* ListEncrypt = nullptr;
  QWidget* TabAnalyze = nullptr;
  QPushButton* BtnPaste = nullptr;
  QPushButton* BtnCopy = nullptr;
  QPushButton* BtnAnalyze = nullptr;
  QPushButton* BtnLinize = nullptr;
  QPlainTextEdit* MemoAnalyze = nullptr;
  QLabel* status_panel_ = nullptr;
  QProgressBar* ProgressBar = nullptr;

  std::unique_ptr<ConvertBridge> convert_port_;
  std::unique_ptr<EncryptBridge> encrypt_port_;
  std::unique_ptr<AnalyzerBridge> analyzer_port_;

  Worker* worker_ = nullptr;
  QTimer working_delay_;        // short work changes nothing on the screen
  bool working_shown_ = false;  // buttons disabled, progress and status showing
  bool batch_running_ = false;  // BtnEncrypt stops the batch meanwhile
  bool closing_ = false;        // the user closed the window while work ran
  bool quiet_ = false;          // closing by a signal: nothing is shown any more
  bool close_question_open_ = false;
  bool placed_ = false;
  QString working_status_;
  QString status_before_;
  int progress_value_ = 0;
};

}  // namespace kormo
