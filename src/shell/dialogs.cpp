/*
 * Builds a fresh Qt dialog for each question, runs it and turns the outcome into plain values:
 * nullopt, false or an empty list stands for a cancelled one. Opening, adding and saving share a
 * remembered folder, and the first two also remember a filter for each purpose, while the folder
 * dialog keeps out of that memory. The close question works differently: it opens without blocking
 * and answers later through a callback, and the pointer to the open box tells a real answer from a
 * withdrawal.
 */
#include "shell/dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "shell/file_choice_dialog.h"
#include "shell/start_up.h"

namespace kormo {
namespace {

// Qt's dialogs would read a message as rich text when it looks like markup; a path or a script
// holding "<b>" must show as written.
// A box holding a short text is narrow, and a window manager then cuts its caption ("Korm…
// ilities"): the box is made wide enough for the caption and the title bar's buttons.
void KeepCaptionWhole(QMessageBox& box) {
  constexpr int kTitleBarButtons = 120;
  // The caption is measured in the box's font although the window manager draws it in its own, so
  // half is added: 100 pixels give 100 * 3 / 2 + 120 = 270.
  const int wide =
      QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) * 3 / 2 + kTitleBarButtons;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    // A message box takes its size from its layout, so an empty spacer in a new last row, across
    // the columns, sets the least width; resizing the box would not hold.
    grid->addItem(new QSpacerItem(wide, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  KeepCaptionWhole(box);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
}

// OpenFile and SaveFile set the mode and filters first, then share this run. The remembered folder
// moves on only when a file was accepted, so cancelling leaves the next start unchanged.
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

QStringList OpenDialogNameFilters(FileChoice choice) {
  const QString all = QStringLiteral("すべてのファイル (*)");
  const QString text = QStringLiteral("テキストファイル (*.txt)");
  // The first entry matters: both callers fall back to it when no remembered filter is in the
  // list. A new FileChoice also needs its own slot in last_filter_, which is indexed by the enum's
  // value.
  switch (choice) {
    case FileChoice::kBaseFile:
      return {QStringLiteral("人格基本ファイル (*.kmc *.txt)"), text, all};
    case FileChoice::kEncryptItem:
      return {QStringLiteral("暗号化できるファイル (*.txt *.kmd *.kmc)"), text,
              QStringLiteral("人格データファイル (*.kmd)"), all};
    case FileChoice::kFileList:
      break;
  }
  return {text, all};
}

QString ErrorDisplayText(const QString& message) {
  if (message.isEmpty()) return message;
  // Two UTF-16 units are taken so that a last character stored as a surrogate pair is decoded
  // whole. "abc" ends in 0x63, above 0x2E, and gets the stop; "abc!" ends in 0x21 and stays as it
  // is.
  const QList<uint> code_points = message.right(2).toUcs4();
  if (!code_points.isEmpty() && code_points.last() > uint('.')) return message + QLatin1Char('.');
  return message;
}

QtDialogs::QtDialogs() { KeepNoSettings(); }

// The box's finished handler uses this object, so an open question has to go before the object
// does.
QtDialogs::~QtDialogs() { WithdrawCloseQuestion(); }

std::optional<QString> QtDialogs::OpenFile(QWidget* parent, FileChoice choice) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  const QStringList filters = OpenDialogNameFilters(choice);
  dialog.setNameFilters(filters);
  QString& last = last_filter_[static_cast<int>(choice)];
  dialog.selectNameFilter(filters.contains(last) ? last : filters.first());
  std::optional<QString> chosen = RunFileDialog(dialog, last_folder_);
  // Left in place, the folder kept as bytes would win over the one just chosen at the next Add.
  if (chosen) last_add_folder_.clear();
  last = dialog.selectedNameFilter();  // kept when cancelled too, as the user left it
  return chosen;
}

std::vector<std::string> QtDialogs::ChooseFilesToAdd(QWidget* parent) {
  const QStringList filters = OpenDialogNameFilters(FileChoice::kEncryptItem);
  QString& last = last_filter_[static_cast<int>(FileChoice::kEncryptItem)];
  // The start is the first of these that is not empty: the folder kept as bytes, the shared
  // folder, the working folder, the home folder.
  std::filesystem::path start = last_add_folder_;
  if (start.empty()) start = QFile::encodeName(last_folder_).toStdString();
  if (start.empty()) {
    std::error_code ignored;  // no working folder: the home folder, as Qt's dialog would
    start = std::filesystem::current_path(ignored);
    if (start.empty()) start = QFile::encodeName(QDir::homePath()).toStdString();
  }
  // indexOf gives -1 while no filter is remembered, and max turns that into 0, the first filter.
  FileChoiceDialog dialog(parent, filters, std::max<int>(0, filters.indexOf(last)), start);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  last = filters.value(dialog.FilterIndex());  // kept when cancelled too, as the user left it
  // The next file dialog of any kind opens where this one was left; a folder whose name Qt cannot
  // hold is kept as bytes for the next Add.
  const std::string folder = dialog.Folder().string();
  // Decoding and encoding again shows whether a QString can carry the name: if the bytes differ,
  // last_folder_ would point elsewhere, so it keeps its earlier value. This runs after a cancel
  // too, unlike in RunFileDialog.
  const QString decoded = QFile::decodeName(QByteArray::fromStdString(folder));
  if (QFile::encodeName(decoded).toStdString() == folder) {
    last_folder_ = decoded;
    last_add_folder_.clear();
  } else {
    last_add_folder_ = folder;
  }
  std::vector<std::string> chosen;
  if (accepted) {
    for (const std::filesystem::path& file : dialog.ChosenFiles()) chosen.push_back(file.string());
  }
  return chosen;
}

std::optional<QString> QtDialogs::SaveFile(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  std::optional<QString> chosen = RunFileDialog(dialog, last_folder_);
  if (chosen) last_add_folder_.clear();
  return chosen;
}

std::optional<QString> QtDialogs::ChooseFolder(QWidget* parent, const QString& start) {
  // Does not go through RunFileDialog, so a destination folder neither comes from the shared
  // folder nor replaces it.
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

void QtDialogs::AskToClose(QWidget* parent, const QString& text,
                           std::function<void(bool stop)> answered) {
  // At most one question is open: an earlier one is closed without calling its callback.
  WithdrawCloseQuestion();
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("情報"), text,
                              QMessageBox::NoButton, parent);
  box->setObjectName(QStringLiteral("CloseQuestion"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextFormat(Qt::PlainText);
  QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  QPushButton* cancel = box->addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
  box->setDefaultButton(ok);
  box->setEscapeButton(cancel);
  close_question_ = box;
  QObject::connect(box, &QMessageBox::finished, box, [this, box, ok, answered] {
    if (close_question_ != box) return;  // withdrawn
    // Cleared before the callback runs, so that the callback may ask again or withdraw without
    // touching this finished box.
    close_question_ = nullptr;
    answered(box->clickedButton() == ok);
  });
  // open() returns at once and the answer arrives through finished; exec() would hold the caller
  // here.
  box->open();
}

void QtDialogs::WithdrawCloseQuestion() {
  QMessageBox* box = close_question_;
  // Must come before close(), which emits finished: the handler then finds another pointer than
  // its own box and drops the answer.
  close_question_ = nullptr;
  if (box != nullptr) box->close();
}

bool QtDialogs::OpenGuide(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace kormo
