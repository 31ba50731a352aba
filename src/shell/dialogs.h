#pragma once
// The window's dialogs behind one small interface, so that tests can answer them: the shared open
// dialog, the save dialog, the plain message box, the information dialog and the error display.
// QtDialogs shows Qt's own dialogs with the program's captions, icons and buttons.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace kormo {

// "Kormo Utilities": the caption of the window and of every message box.
inline constexpr char kApplicationTitle[] = "Kormo Utilities";

// The caption of the folder dialog that asks where Convert writes.
inline constexpr char kDestinationDialogTitle[] = "書き出し先フォルダの選択";

struct Dialogs {
  virtual ~Dialogs() = default;
  // The shared open dialog: an existing file, or nullopt when cancelled.
  virtual std::optional<QString> OpenFile(QWidget* parent) = 0;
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
};

// The open dialog's three choices as Qt name filters. Each shows the caption before its last
// parenthesis (the dialog hides the pattern part) and filters by the patterns inside it, so the
// first choice reads "Kormo Character File (*.kmc;* .txt)" and lists *.kmc and *.txt files; the
// third, "すべてのファイル (*)", lists every file (the ".kmd" files Convert writes among them).
QStringList OpenDialogNameFilters();

// An error's message as the error display shows it: "." appended when the message is not empty and
// its last character sorts above ".". Example: ErrorDisplayText("abc") == "abc."
QString ErrorDisplayText(const QString& message);

class QtDialogs final : public Dialogs {
 public:
  QtDialogs();
  std::optional<QString> OpenFile(QWidget* parent) override;
  std::optional<QString> SaveFile(QWidget* parent) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& start) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool Confirm(QWidget* parent, const QString& text) override;
  void ShowError(QWidget* parent, const QString& text) override;

 private:
  QString last_folder_;  // where the next file dialog opens; kept for this run only
};

}  // namespace kormo
