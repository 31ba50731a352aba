#pragma once
// The main window FormMain: four pages on a page control, a status bar with a progress bar and a
// status panel, and the Help menu. Each handler reads the controls, runs its page's command through
// the Qt side of the page's port, and shows an error that escapes the command in the error display.

#include <QMainWindow>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>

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
class EncryptBridge;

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

 private:
  void BuildConvertPage();
  void BuildDoctorPage();
  void BuildEncryptPage();
  void BuildAnalyzerPage();
  void BuildStatusBar();
  void BuildMenu();
  // Runs one command; an error escaping it is shown by the error display and the window goes on.
  void RunCommand(const std::function<void()>& command);
  void ConvertFile(const QString& base_file);
  void AppendListItems(const QStringList& paths);

  std::unique_ptr<Dialogs> own_dialogs_;
  Dialogs* dialogs_;

  QTabWidget* PageControl = nullptr;
  QWidget* TabConv = nullptr;
  QPushButton* BtnConv = nullptr;
  QCheckBox* CheckReplaceGIF = nullptr;
  QLabel* LabelConvExp = nullptr;
  QPlainTextEdit* MemoConv = nullptr;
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
};

}  // namespace kormo
