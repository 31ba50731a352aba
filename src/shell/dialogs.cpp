#include "shell/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "shell/start_up.h"

namespace kormo {
namespace {

// Qt's dialogs would read a message as rich text when it looks like markup; a path or a script
// holding "<b>" must show as written.
void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
}

std::optional<QString> RunFileDialog(QFileDialog& dialog, QString& last_folder) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!last_folder.isEmpty()) dialog.setDirectory(last_folder);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  last_folder = dialog.directory().absolutePath();
  return files.first();
}

}  // namespace

QStringList OpenDialogNameFilters() {
  return {QStringLiteral("Kormo Character File (*.kmc;* .txt) (*.kmc *.txt)"),
          QStringLiteral("Text File(*.txt) (*.txt)"),
          QStringLiteral("すべてのファイル (*) (*)")};
}

QString ErrorDisplayText(const QString& message) {
  if (message.isEmpty()) return message;
  const QList<uint> code_points = message.right(2).toUcs4();
  if (!code_points.isEmpty() && code_points.last() > uint('.')) return message + QLatin1Char('.');
  return message;
}

QtDialogs::QtDialogs() { KeepNoSettings(); }

std::optional<QString> QtDialogs::OpenFile(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(OpenDialogNameFilters());
  dialog.selectNameFilter(OpenDialogNameFilters().first());
  return RunFileDialog(dialog, last_folder_);
}

std::optional<QString> QtDialogs::SaveFile(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  return RunFileDialog(dialog, last_folder_);
}

std::optional<QString> QtDialogs::ChooseFolder(QWidget* parent, const QString& start) {
  QFileDialog dialog(parent, QString::fromUtf8(kDestinationDialogTitle), start);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList folders = dialog.selectedFiles();
  if (folders.isEmpty()) return std::nullopt;
  return folders.first();
}

void QtDialogs::ShowMessage(QWidget* parent, const QString& text) {
  ShowBox(parent, QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), text);
}

bool QtDialogs::Confirm(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("情報"), text, QMessageBox::NoButton,
                  parent);
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(cancel);  // Esc and the close button count as Cancel
  box.exec();
  return box.clickedButton() == ok;
}

void QtDialogs::ShowError(QWidget* parent, const QString& text) {
  ShowBox(parent, QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text);
}

}  // namespace kormo
