#pragma once
// The Dr.Pelmo page: a button that asks for a character's base file (a dropped file works too),
// the base file shown, the findings of its diagnosis in a read-only list, a summary of them, and
// the text of the line a chosen finding is about, its place marked, with that line's findings.
// "再診断" (F5) runs again on the same base file; the findings can be copied and saved as text or
// JSON, and the mechanical ones fixed after a confirmation. The diagnosis runs on the window's worker thread; the list is filled on the interface
// thread.

#include <QObject>
#include <QSize>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <functional>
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

struct Dialogs;

// What the page asks of the window, all on the interface thread.
struct DoctorPageLink {
  // Runs a command as the window runs every command: an error that escapes it is shown.
  std::function<void(const std::function<void()>&)> run;
  // Starts `job` on the worker thread with `status` showing while it runs; an error that escapes
  // the job is shown.
  std::function<void(const QString& status, std::function<void()> job)> start_work;
  // True while work runs on the worker thread: no other may start.
  std::function<bool()> busy;
  std::function<void(std::size_t done, std::size_t total)> progress;
};

class DoctorPage final : public QObject, public DoctorPort {
  Q_OBJECT

 public:
  // Builds the page's controls on `page`, laid out for a page of `design_size`. The dialogs are
  // shown over `owner`.
  DoctorPage(QWidget& page, const QSize& design_size, QWidget& owner, Dialogs& dialogs,
             DoctorPageLink link);

  // The page's button: the shared open dialog, then the diagnosis of the chosen file.
  void BtnDoctorClick();
  // The diagnosis of a base file dropped on the page.
  void DiagnoseDropped(const QString& base_file);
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

  // On the interface thread.
  std::optional<std::filesystem::path> ChooseBaseFile() override;
  // From any thread: carried to the interface thread.
  void ShowDiagnosis(const Diagnosis& diagnosis) override;
  void Progress(std::size_t done, std::size_t total) override;

 private:
  // Clears the list and diagnoses `base_file` on the worker thread.
  void StartDiagnosis(const std::filesystem::path& base_file);
  void Clear();
  // Fills the list with the findings, on the interface thread.
  void Show(const Diagnosis& diagnosis);
  // Shows the text of the finding's line and its findings, and marks them in the list.
  void ShowLine(QTreeWidgetItem* item);

  QWidget& owner_;
  Dialogs& dialogs_;
  DoctorPageLink link_;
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
