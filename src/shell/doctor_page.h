#pragma once
// The Dr.Pelmo page: a button that asks for a character's base file (a dropped file works too),
// the findings of its diagnosis in a read-only list, a summary of them, and the text of the line
// a chosen finding is about, with that line's findings.

#include <QObject>
#include <QSize>
#include <QString>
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

class DoctorPage final : public QObject, public DoctorPort {
  Q_OBJECT

 public:
  // Runs a command as the window runs every command: an error that escapes it is shown.
  using Runner = std::function<void(const std::function<void()>&)>;

  // Builds the page's controls on `page`, laid out for a page of `design_size`. The dialogs are
  // shown over `owner`.
  DoctorPage(QWidget& page, const QSize& design_size, QWidget& owner, Dialogs& dialogs, Runner run);

  // The page's button: the shared open dialog, then the diagnosis of the chosen file.
  void BtnDoctorClick();
  // The diagnosis of a base file dropped on the page.
  void DiagnoseDropped(const QString& base_file);

  std::optional<std::filesystem::path> ChooseBaseFile() override;
  void ShowDiagnosis(const Diagnosis& diagnosis) override;

 private:
  void Clear();
  // Shows the text of the finding's line and its findings, and marks them in the list.
  void ShowLine(QTreeWidgetItem* item);

  QWidget& owner_;
  Dialogs& dialogs_;
  Runner run_;
  std::optional<Diagnosis> shown_;

  QPushButton* BtnDoctor = nullptr;
  QLabel* LabelDoctorSummary = nullptr;
  QLabel* LabelDoctorExp = nullptr;
  QTreeWidget* ListDoctor = nullptr;
  QPlainTextEdit* MemoDoctorLine = nullptr;
};

}  // namespace kormo
