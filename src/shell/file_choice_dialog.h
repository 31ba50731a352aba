#pragma once
// The dialog that adds files to the Encrypt page's list. Qt's own file dialog leaves out every name
// that is not valid UTF-8 (an archive made on Windows often unpacks its names as cp932 bytes), so
// this one lists a folder through the program's file system and keeps each name's bytes: such a
// file shows with "\uFFFD" where its odd bytes are, and is added under its real name.

#include <QDialog>
#include <QStringList>
#include <filesystem>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace kormo {

class FileChoiceDialog final : public QDialog {
  Q_OBJECT

 public:
  // Opens on `folder` with `filters` (Qt name filters such as "テキストファイル (*.txt)"), the
  // one at `filter_index` chosen.
  FileChoiceDialog(QWidget* parent, const QStringList& filters, int filter_index,
                   const std::filesystem::path& folder);

  // After the dialog was accepted: the chosen files (at least one).
  const std::vector<std::filesystem::path>& ChosenFiles() const { return chosen_; }
  // The folder shown last, and the filter chosen last (the dialog remembers neither itself).
  const std::filesystem::path& Folder() const { return folder_; }
  int FilterIndex() const;

  // Shows `folder` (the list is read again even when it is the folder already shown).
  void ShowFolder(const std::filesystem::path& folder);

  void accept() override;

 private:
  void Refresh();
  void GoUp();
  void TakeTypedLocation();
  void Activate(QListWidgetItem* item);

  QLineEdit* location_ = nullptr;
  QToolButton* up_ = nullptr;
  QListWidget* list_ = nullptr;
  QComboBox* filter_ = nullptr;
  QLabel* problem_ = nullptr;
  QPushButton* open_ = nullptr;
  std::filesystem::path folder_;
  std::vector<std::filesystem::path> chosen_;
};

// The patterns of a Qt name filter: "暗号化できるファイル (*.txt *.kmd)" gives {"*.txt", "*.kmd"};
// a filter without parentheses is taken as its own patterns.
std::vector<std::string> FilterPatterns(const QString& filter);

}  // namespace kormo
