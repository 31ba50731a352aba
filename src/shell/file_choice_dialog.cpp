/*
 * Lets the user pick files from one folder at a time, listed through the program's own file system
 * layer, and keeps names as bytes so that one which is not valid UTF-8 still leads to its file.
 * ShowFolder sets folder_ and calls Refresh, which fills the list; going up, activating a folder
 * and typing a folder all lead there. Files end in chosen_, either through accept() with the
 * selected rows or through TakeTypedLocation with a typed path. The location box's modified flag
 * tells typed text from text the dialog put there.
 */
#include "shell/file_choice_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/accessible_names.h"
#include "text/file_error.h"
#include "text/file_system.h"
#include "text/folder_listing.h"
#include "text/show_path.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

constexpr int kNameRole = Qt::UserRole;        // the entry's name as bytes
constexpr int kFolderRole = Qt::UserRole + 1;  // true for a folder

// For display only: bytes that are not valid UTF-8 do not survive, so paths are built from
// kNameRole instead.
QString Shown(const std::string& bytes) { return QString::fromUtf8(ShowUtf8(bytes)); }

fs::path BytesToPath(const QByteArray& bytes) { return fs::path(bytes.toStdString()); }

}  // namespace

// Takes what lies between the last pair of parentheses: "A (x) (*.txt *.kmd)" has its last ones at
// 6 and 18, so the 11 characters from 7 are split into two patterns. Runs of spaces give no empty
// patterns.
std::vector<std::string> FilterPatterns(const QString& filter) {
  QString inside = filter;
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
  if (open >= 0 && close > open) inside = filter.mid(open + 1, close - open - 1);
  std::vector<std::string> patterns;
  for (const QString& part : inside.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    patterns.push_back(part.toStdString());
  }
  return patterns;
}

FileChoiceDialog::FileChoiceDialog(QWidget* parent, const QStringList& filters, int filter_index,
                                   const fs::path& folder)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("ファイルをリストへ追加"));
  setObjectName(QStringLiteral("FileChoiceDialog"));

  auto* location_label = new QLabel(QStringLiteral("場所(&L):"), this);
  location_ = new QLineEdit(this);
  location_->setObjectName(QStringLiteral("ChooserLocation"));
  location_label->setBuddy(location_);
  up_ = new QToolButton(this);
  up_->setObjectName(QStringLiteral("ChooserUp"));
  up_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  up_->setToolTip(QStringLiteral("上のフォルダへ (Alt+↑)"));
  up_->setAccessibleName(QStringLiteral("上のフォルダへ"));
  up_->setAccessibleDescription(QStringLiteral("いま表示しているフォルダの一つ上を表示します"));

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("ChooserList"));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setAccessibleName(QStringLiteral("フォルダの中身"));
  list_->setAccessibleDescription(QStringLiteral(
      "フォルダは先頭に並びます。Enter でフォルダを開き、ファイルを選んで追加します"));

  auto* filter_label = new QLabel(QStringLiteral("ファイルの種類(&T):"), this);
  filter_ = new QComboBox(this);
  filter_->setObjectName(QStringLiteral("ChooserFilter"));
  filter_->addItems(filters);
  filter_->setCurrentIndex(filter_index >= 0 && filter_index < filters.size() ? filter_index : 0);
  filter_label->setBuddy(filter_);

  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("ChooserProblem"));
  problem_->setTextFormat(Qt::PlainText);
  problem_->setWordWrap(true);
  problem_->hide();

  auto* buttons = new QDialogButtonBox(this);
  open_ = buttons->addButton(QStringLiteral("開く(&O)"), QDialogButtonBox::AcceptRole);
  open_->setObjectName(QStringLiteral("ChooserOpen"));
  open_->setDefault(true);
  buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);

  auto* grid = new QGridLayout;
  grid->addWidget(location_label, 0, 0);
  grid->addWidget(location_, 0, 1);
  grid->addWidget(up_, 0, 2);
  grid->addWidget(list_, 1, 0, 1, 3);
  grid->addWidget(problem_, 2, 0, 1, 3);
  grid->addWidget(filter_label, 3, 0);
  grid->addWidget(filter_, 3, 1, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  resize(640, 440);
  NameAfterCaptions(*this);

  connect(up_, &QToolButton::clicked, this, &FileChoiceDialog::GoUp);
  new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this, [this] { GoUp(); });
  // Enter in the location opens what was typed there; the dialog's default button then finds the
  // list freshly read, with nothing chosen, and does nothing more.
  connect(location_, &QLineEdit::returnPressed, this, &FileChoiceDialog::TakeTypedLocation);
  connect(list_, &QListWidget::itemActivated, this, &FileChoiceDialog::Activate);
  // Connected after the filters were filled in, so that filling them does not call Refresh before
  // folder_ is set.
  connect(filter_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &FileChoiceDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &FileChoiceDialog::reject);

  ShowFolder(folder);
  list_->setFocus();
}

int FileChoiceDialog::FilterIndex() const { return filter_->currentIndex(); }

void FileChoiceDialog::ShowFolder(const fs::path& folder) {
  folder_ = folder.lexically_normal();
  // A trailing separator would make parent_path() give the same folder again: "/a/c/" has no file
  // name and becomes "/a/c", so that going up reaches "/a". The root has no relative part and is
  // kept.
  if (folder_.has_relative_path() && !folder_.has_filename()) folder_ = folder_.parent_path();
  location_->setText(QString::fromUtf8(ShowPath(folder_)));
  location_->setModified(false);
  up_->setEnabled(folder_.has_relative_path());
  Refresh();
}

void FileChoiceDialog::Refresh() {
  // Emptied before the folder is read, so a folder that cannot be opened shows its error and no
  // rows of the previous one.
  list_->clear();
  std::vector<FolderEntry> entries;
  const int error = ListFolderForChoice(CurrentFileSystem(), folder_,
                                        FilterPatterns(filter_->currentText()), &entries);
  if (error != 0) {
    problem_->setText(QStringLiteral("フォルダを開けません: %1: %2")
                          .arg(QString::fromUtf8(ShowPath(folder_)),
                               QString::fromStdString(SystemReason(error))));
    problem_->show();
    return;
  }
  problem_->hide();
  const QIcon folder_icon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon file_icon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const FolderEntry& entry : entries) {
    auto* item = new QListWidgetItem(entry.folder ? folder_icon : file_icon, Shown(entry.name));
    item->setData(kNameRole, QByteArray::fromStdString(entry.name));
    item->setData(kFolderRole, entry.folder);
    list_->addItem(item);
  }
  // The first row becomes current for the keyboard but stays unselected; otherwise 開く would act on
  // it without a choice.
  if (list_->count() > 0) list_->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

void FileChoiceDialog::GoUp() {
  // Checked again because Alt+Up does not go through the up button, which ShowFolder disables at
  // the root.
  if (folder_.has_relative_path()) ShowFolder(folder_.parent_path());
}

void FileChoiceDialog::TakeTypedLocation() {
  if (!location_->isModified()) return;
  const fs::path typed = BytesToPath(QFile::encodeName(location_->text()));
  FileInfo info;
  // A path that cannot be examined also goes to ShowFolder, where Refresh reports the error. A
  // typed file is taken whatever the filter says.
  if (CurrentFileSystem().Stat(typed, &info) == 0 && info.type != FileType::kDirectory) {
    chosen_ = {typed};
    // The base version is called because this class's accept() would find the location still
    // modified and call this function again without end.
    QDialog::accept();
    return;
  }
  ShowFolder(typed);
}

void FileChoiceDialog::Activate(QListWidgetItem* item) {
  if (item == nullptr) return;
  if (item->data(kFolderRole).toBool()) {
    // The path is put together before ShowFolder runs; its Refresh clears the list and deletes
    // item, so item must not be used afterwards.
    ShowFolder(folder_ / BytesToPath(item->data(kNameRole).toByteArray()));
    return;
  }
  accept();
}

void FileChoiceDialog::accept() {
  if (location_->isModified()) {  // 開く after typing a place opens that place
    TakeTypedLocation();
    return;
  }
  if (!isVisible()) return;  // already answered by a file typed in the location
  std::vector<fs::path> files;
  QListWidgetItem* only_folder = nullptr;
  for (int row = 0; row < list_->count(); ++row) {  // in the list's order, not the clicks'
    QListWidgetItem* item = list_->item(row);
    if (!item->isSelected()) continue;
    if (item->data(kFolderRole).toBool()) {
      // Folders count only when no file is selected: with a folder and two files the two files are
      // taken, and with several folders the last in the list is opened.
      only_folder = item;
    } else {
      files.push_back(folder_ / BytesToPath(item->data(kNameRole).toByteArray()));
    }
  }
  if (files.empty()) {
    // 開く on a folder opens it, as in every file dialog; with nothing chosen it does nothing.
    if (only_folder != nullptr) Activate(only_folder);
    return;
  }
  chosen_ = std::move(files);
  QDialog::accept();
}

}  // namespace kormo
