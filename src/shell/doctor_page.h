#pragma once
// The Dr.Pelmo page: a button that asks for a character's base file (a dropped file works too),
// the base file shown, the findings of its diagnosis in a read-only list, a summary of them, and
// the text of the line a chosen finding is about, its place marked, with that line's findings.
// "再診断" (F5) runs again on the same base file; the findings can be copied and saved as text or
// JSON, and the mechanical ones fixed after a confirmation. The diagnosis runs on the window's
// worker thread; the list is filled on the interface thread.

#include <QObject>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "doctor/doctor_command.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kormo {

class PageHost;

class DoctorPage final : public QObject, public DoctorPort {
  Q_OBJECT

 public:
  // Builds the page's controls on `page`.
  DoctorPage(QWidget& page, PageHost& host);

  // The page's button: the shared open dialog, then the diagnosis of the chosen file.
  void BtnDoctorClick();
  // The diagnosis of `base_file` on the worker thread, as if it had been chosen on the page.
  void Diagnose(const std::filesystem::path& base_file);
  // 再診断 and F5: the base file of the last run diagnosed again.
  void BtnDoctorRerunClick();
  // The findings shown, one a line as kormo-cli check prints them, to the clipboard.
  void BtnDoctorCopyClick();
  // The findings shown saved to a file the save dialog names: JSON lines when its name ends in
  // ".json", else the lines of the copy.
  void BtnDoctorSaveClick();
  // The fixable findings mended, after a confirmation that lists the files, then the character
  // diagnosed again.
  void BtnDoctorFixClick();

  // From any thread: carried to the interface thread.
  void ShowDiagnosis(const Diagnosis& diagnosis) override;
  void Progress(std::size_t done, std::size_t total) override;

 private:
  // The shared open dialog: the chosen base file, or nullopt when cancelled.
  std::optional<std::filesystem::path> ChooseBaseFile();
  void Clear();
  // Fills the list with the findings, on the interface thread.
  void Show(const Diagnosis& diagnosis);
  // Shows the text of the finding's line and its findings, and marks them in the list.
  void ShowLine(QTreeWidgetItem* item);

  PageHost& host_;
  std::optional<Diagnosis> shown_;
  std::optional<std::filesystem::path> last_base_;  // the base file of the last run started

  QPushButton* BtnDoctor = nullptr;
  QPushButton* BtnDoctorRerun = nullptr;
  QPushButton* BtnDoctorCopy = nullptr;
  QPushButton* BtnDoctorSave = nullptr;
  QPushButton* BtnDoctorFix = nullptr;
  QLabel* LabelDoctorFile = nullptr;
  QLabel* LabelDoctorSummary = nullptr;
  QLabel* LabelDoctorExp = nullptr;
  QTreeWidget* ListDoctor = nullptr;
  QPlainTextEdit* MemoDoctorLine = nullptr;
};

}  // namespace kormo
