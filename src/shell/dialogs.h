#pragma once
// The window's dialogs behind one small interface, so that tests can answer them: the shared open
// dialog, the save dialog, the plain message box, the information dialog and the error display.
// QtDialogs shows Qt's own dialogs with the program's captions, icons and buttons.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kormo {

// "Kormo Utilities": the caption of the window and of every message box.
inline constexpr char kApplicationTitle[] = "Kormo Utilities";

// The caption of the folder dialog that asks where Convert writes.
inline constexpr char kDestinationDialogTitle[] = "書き出し先フォルダの選択";

// What an open dialog is for: it offers the filters that fit, and remembers the one last chosen
// for the same purpose while the window is open.
enum class FileChoice { kBaseFile, kEncryptItem, kFileList };

struct Dialogs {
  virtual ~Dialogs() = default;
  // The open dialog: an existing file, or nullopt when cancelled.
  virtual std::optional<QString> OpenFile(QWidget* parent,
                                          FileChoice choice = FileChoice::kBaseFile) = 0;
  // The Encrypt page's Add dialog: the files chosen, as the bytes of their paths (a name on disk
  // need not be UTF-8), or nothing when cancelled. It offers FileChoice::kEncryptItem's filters.
  virtual std::vector<std::string> ChooseFilesToAdd(QWidget* parent) = 0;
  // The save dialog (no filter): the chosen path, or nullopt when cancelled.
  virtual std::optional<QString> SaveFile(QWidget* parent) = 0;
  // The folder dialog, opening in `start` whatever was chosen before: an existing folder, or
  // nullopt when cancelled.
  virtual std::optional<QString> ChooseFolder(QWidget* parent, const QString& start) = 0;
  // The plain message box: application title, no icon, one "OK".
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // The information dialog "情報" with "OK" / "キャンセル": true for OK, false for anything else.
  virtual bool Confirm(QWidget* parent, const QString& text) = 0;
  // The error display: error icon, application title, one "OK". `text` is shown as given.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
  // The question asked when the window is closed during work: "情報" with "OK" / "キャンセル",
  // shown without waiting for the answer. `answered` is called once with true for OK and false
  // for any other answer, unless the question is withdrawn first.
  virtual void AskToClose(QWidget* parent, const QString& text,
                          std::function<void(bool stop)> answered) = 0;
  // Takes the open close question away without an answer (the work it asked about has ended).
  virtual void WithdrawCloseQuestion() = 0;
  // Opens the user guide (a local HTML file) in the desktop's browser; false when that failed.
  virtual bool OpenGuide(const QString& path) = 0;
};

// The open dialog's filters for `choice` as Qt name filters, the first selected at first. Every
// list ends with "すべてのファイル (*)".
QStringList OpenDialogNameFilters(FileChoice choice);

// An error's message as the error display shows it: "." appended when the message is not empty and
// its last character sorts above ".". Example: ErrorDisplayText("abc") == "abc."
QString ErrorDisplayText(const QString& message);

class QtDialogs final : public Dialogs {
 public:
  QtDialogs();
  ~QtDialogs() override;
  std::optional<QString> OpenFile(QWidget* parent, FileChoice choice) override;
  std::vector<std::string> ChooseFilesToAdd(QWidget* parent) override;
  std::optional<QString> SaveFile(QWidget* parent) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& start) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool Confirm(QWidget* parent, const QString& text) override;
  void ShowError(QWidget* parent, const QString& text) override;
  void AskToClose(QWidget* parent, const QString& text,
                  std::function<void(bool stop)> answered) override;
  void WithdrawCloseQuestion() override;
  bool OpenGuide(const QString& path) override;

 private:
  QString last_folder_;          // where the next file dialog opens; kept for this run only
  std::string last_add_folder_;  // where the next Add opens when Qt cannot hold that name
  QString last_filter_[3];       // the filter last chosen, by FileChoice
  QPointer<QMessageBox> close_question_;
};

}  // namespace kormo
