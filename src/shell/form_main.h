#pragma once
// The main window FormMain: four pages on a page control, a status bar with a progress bar and a
// status panel, and the Help menu. Each handler reads the controls, runs its page's command through
// the Qt side of the page's port, and shows an error that escapes the command in the error display.
// Long commands (Convert, the Encrypt batch, Analyze, Linize, the diagnosis) run on a worker
// thread: the window keeps repainting, and once the work has lasted a moment the progress bar
// follows it, the status says what is being done and the buttons that start work are disabled until
// it ends.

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

  // Shows the Convert page and converts `base_file` as if it had been chosen there (a file given
  // on the command line).
  void OpenBaseFile(const std::filesystem::path& base_file);

  // True while a command runs on the worker thread.
  bool Busy() const;
  // Closes the window without asking: work running stops at its next safe point first (a file
  // being written is finished or left as it was).
  void StopAndClose();

 signals:
  // A command that ran on the worker thread has ended (its error, if any, already shown).
  void WorkFinished();

 public slots:
  void PageControlChange(int index);
  void MenuAboutClick();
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
  // While work runs, asks first; the window then closes once the work has stopped.
  void closeEvent(QCloseEvent* event) override;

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
  void ConvertFile(const QString& base_file);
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
  QString working_status_;
  QString status_before_;
  int progress_value_ = 0;
};

}  // namespace kormo
