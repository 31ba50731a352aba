/*
 * Runs the Encrypt page: its slots edit the list or gather a request on the interface thread, and
 * the batch works from that copy on the worker thread. Each button slot goes through the host's
 * RunCommand, which is where an exception thrown inside it ends up. The batch reports back through
 * the port methods at the end, which hand their text over to the interface thread before the
 * window is touched. Two flags tie this together: batch_running_ says the work is this page's, and
 * ShowWorking derives stop_offered_ from it, which decides whether a press of BtnEncrypt starts or
 * stops.
 */
#include "shell/encrypt_page.h"

#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/crypt.h"
#include "core/crypt_key.h"
#include "crypt/encrypt_command.h"
#include "shell/anchors.h"
#include "shell/dialogs.h"
#include "shell/file_drop.h"
#include "shell/page_controls.h"
#include "shell/page_host.h"
#include "shell/qt_text.h"
#include "shell/worker.h"
#include "text/show_path.h"

namespace kormo {
namespace {

// Both captions carry &B, so Alt+B works the button in either state.
constexpr char kStopBatchCaption[] = "中止(&B)";
constexpr char kStartBatchCaption[] = "変換開始(&B)";

// The raw bytes of an Encrypt list item (a host path), kept apart from the text shown.
constexpr int kItemPathRole = Qt::UserRole;

// A small eye drawn with the text colour: the toggle that shows the key.
QIcon EyeIcon(const QPalette& palette) {
  QPixmap pixmap(32, 32);
  // A new pixmap holds undefined pixels, so it is cleared before drawing.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette.color(QPalette::Text), 2.5));
  QPainterPath lid;
  lid.moveTo(3, 16);
  // The control points lie outside the curve: with ends at y 16 and a control point at y 2, the
  // upper lid peaks at (16 + 2*2 + 16) / 4 = 9, and the lower one reaches 23. The pupil at y 16
  // sits midway.
  lid.quadTo(16, 2, 29, 16);
  lid.quadTo(16, 30, 3, 16);
  painter.drawPath(lid);
  painter.setBrush(palette.color(QPalette::Text));
  painter.drawEllipse(QPointF(16, 16), 4.5, 4.5);
  return QIcon(pixmap);
}

// Takes the stored bytes and not the shown text, which may have lost bytes that are not valid
// UTF-8. List order and duplicates are kept.
std::vector<std::string> ListPaths(const QListWidget& list) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(list.count()));
  for (int i = 0; i < list.count(); ++i) {
    paths.push_back(list.item(i)->data(kItemPathRole).toByteArray().toStdString());
  }
  return paths;
}

}  // namespace

EncryptPage::EncryptPage(QWidget& page, PageHost& host) : QObject(&page), host_(host) {
  RadioGroupCrypt = new QGroupBox(QStringLiteral("処理(&P)"), &page);
  RadioGroupCrypt->setObjectName(QStringLiteral("RadioGroupCrypt"));
  RadioGroupCrypt->setGeometry(8, 16, 193, 105);
  radio_crypt_items_ = new QButtonGroup(RadioGroupCrypt);
  auto* items = new QVBoxLayout(RadioGroupCrypt);
  const QString captions[] = {QStringLiteral("暗号化(&E)"), QStringLiteral("復号(&D)")};
  // The button ids are the meaning of the choice: BtnEncryptClick reads id 0 as encryption and any
  // other as decryption, so the captions must keep this order.
  for (int i = 0; i < 2; ++i) {
    auto* item = new QRadioButton(captions[i], RadioGroupCrypt);
    radio_crypt_items_->addButton(item, i);
    items->addWidget(item);
  }
  // One button has to be checked from the start: with none, checkedId() is -1, which would be read
  // as decryption.
  radio_crypt_items_->button(0)->setChecked(true);

  EditEncryptKey = new QLineEdit(&page);
  EditEncryptKey->setObjectName(QStringLiteral("EditEncryptKey"));
  EditEncryptKey->setGeometry(48, 128, 153, 20);
  EditEncryptKey->setEchoMode(QLineEdit::Password);
  // The eye is a button of its own inside the box, so that Tab reaches it and Space works it.
  auto* show_key = new QAction(EyeIcon(page.palette()), QStringLiteral("鍵を表示"), EditEncryptKey);
  show_key->setObjectName(QStringLiteral("ShowEncryptKey"));
  show_key->setCheckable(true);
  show_key->setToolTip(QStringLiteral("鍵を表示"));
  connect(show_key, &QAction::toggled, EditEncryptKey, [this](bool shown) {
    EditEncryptKey->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  });
  show_key_ = new QToolButton(EditEncryptKey);
  show_key_->setObjectName(QStringLiteral("ShowEncryptKeyButton"));
  show_key_->setDefaultAction(show_key);
  show_key_->setAutoRaise(true);
  // Tab can reach the eye, but a mouse click on it leaves the focus, and so the cursor, in the key
  // box.
  show_key_->setFocusPolicy(Qt::TabFocus);
  show_key_->setCursor(Qt::ArrowCursor);
  show_key_->setIconSize(QSize(14, 14));
  // With a box 153 by 20 the eye is 18 pixels square at x 153 - 18 - 1 = 134, one pixel inside the
  // frame. The same 18 becomes the right text margin, so a long key does not run under the eye.
  const int eye = EditEncryptKey->height() - 2;
  show_key_->setGeometry(EditEncryptKey->width() - eye - 1, 1, eye, eye);
  EditEncryptKey->setTextMargins(0, 0, eye, 0);
  LabelEncryptExp2 = MakeLabel(&page, "LabelEncryptExp2", QStringLiteral("鍵(&K):"), QPoint(8, 132),
                               EditEncryptKey);

  ButtonEncryptAdd =
      MakeButton(&page, "ButtonEncryptAdd", QStringLiteral("ファイルをリストへ追加(&A)"),
                 QRect(8, 160, 193, 33));
  ButtonEncryptDelete =
      MakeButton(&page, "ButtonEncryptDelete", QStringLiteral("ファイルをリストから削除(&M)"),
                 QRect(8, 200, 193, 33));
  ButtonEncryptReadList =
      MakeButton(&page, "ButtonEncryptReadList", QStringLiteral("ファイルリストの読み込み(&R)"),
                 QRect(8, 248, 193, 33));
  ButtonEncryptSaveList =
      MakeButton(&page, "ButtonEncryptSaveList", QStringLiteral("ファイルリストの保存(&S)"),
                 QRect(8, 288, 193, 33));
  BtnEncrypt = MakeButton(&page, "BtnEncrypt", QString::fromUtf8(kStartBatchCaption),
                          QRect(8, 336, 193, 33));
  // Both icons are kept as members because ShowWorking swaps them with each change of state.
  start_icon_ = page.style()->standardIcon(QStyle::SP_DialogApplyButton);
  stop_icon_ = page.style()->standardIcon(QStyle::SP_BrowserStop);
  BtnEncrypt->setIcon(start_icon_);  // QIcon draws the disabled state

  ListEncrypt = new QListWidget(&page);
  ListEncrypt->setObjectName(QStringLiteral("ListEncrypt"));
  ListEncrypt->setSelectionMode(QAbstractItemView::SingleSelection);
  ListEncrypt->setUniformItemSizes(true);  // rows as high as the font needs, laid out once
  AnchorToAllSides(*ListEncrypt, QRect(215, 32, 337, 337), kPageDesignSize);
  LabelEcryptExp = MakeLabel(&page, "LabelEcryptExp", QStringLiteral("対象ファイルリスト(&L):"),
                             QPoint(216, 16), ListEncrypt);

  connect(ButtonEncryptAdd, &QPushButton::clicked, this, &EncryptPage::ButtonEncryptAddClick);
  connect(ButtonEncryptDelete, &QPushButton::clicked, this, &EncryptPage::ButtonEncryptDeleteClick);
  connect(ButtonEncryptReadList, &QPushButton::clicked, this,
          &EncryptPage::ButtonEncryptReadListClick);
  connect(ButtonEncryptSaveList, &QPushButton::clicked, this,
          &EncryptPage::ButtonEncryptSaveListClick);
  connect(BtnEncrypt, &QPushButton::clicked, this, &EncryptPage::BtnEncryptClick);
  // An item view gets its drag and drop events on the viewport, so that is the widget to hook.
  AcceptFileDrops(*ListEncrypt->viewport(), DropCount::kMany,
                  [this](const QStringList& files) { AppendListItems(files); });
  // The shortcut is limited to the list, so Delete in the key box still deletes a character there.
  auto* remove = new QShortcut(QKeySequence::Delete, ListEncrypt, nullptr, nullptr,
                               Qt::WidgetWithChildrenShortcut);
  connect(remove, &QShortcut::activated, this, [this] {
    // A disabled button does not hold back this shortcut, so its state is asked here.
    if (ButtonEncryptDelete->isEnabled()) ButtonEncryptDeleteClick();
  });

  const QString directions[] = {QStringLiteral("リストのファイルを暗号化します"),
                                QStringLiteral("暗号化されたリストのファイルを元に戻します")};
  for (int i = 0; i < 2; ++i)
    radio_crypt_items_->button(i)->setAccessibleDescription(directions[i]);
  RadioGroupCrypt->setAccessibleDescription(QStringLiteral("暗号化するか復号するかを選びます"));
  QWidget::setTabOrder(EditEncryptKey, show_key_);
  QWidget::setTabOrder(show_key_, ButtonEncryptAdd);
}

void EncryptPage::AppendListItems(const QStringList& paths) {
  for (const QString& path : paths) {
    auto* item = new QListWidgetItem(path);
    // A dropped path arrives as a QString, so its bytes are made with the file name encoding;
    // ListPaths reads only this role.
    item->setData(kItemPathRole, QFile::encodeName(path));
    ListEncrypt->addItem(item);
  }
}
void EncryptPage::ButtonEncryptAddClick() {
  host_.RunCommand([this] {
    for (const std::string& raw : host_.PageDialogs().ChooseFilesToAdd(&host_.DialogOwner())) {
      const QByteArray bytes = QByteArray::fromStdString(raw);
      // The name as the file dialog showed it.
      auto* item = new QListWidgetItem(QString::fromUtf8(ShowUtf8(raw)));
      item->setData(kItemPathRole, bytes);
      ListEncrypt->addItem(item);
    }
  });
}

void EncryptPage::ButtonEncryptDeleteClick() {
  host_.RunCommand([this] {
    const QList<QListWidgetItem*> selected = ListEncrypt->selectedItems();
    if (selected.isEmpty()) return;
    const int row = ListEncrypt->row(selected.first());
    // takeItem gives up the list's ownership of the item, so it must be deleted here.
    delete ListEncrypt->takeItem(row);
    // The row below (or the new last one) is selected, so that 削除 can be pressed again.
    if (ListEncrypt->count() > 0) {
      // Of rows 0 to 3, removing row 1 selects the new row 1, and removing row 3 selects min(3, 2)
      // = 2.
      ListEncrypt->setCurrentRow(std::min(row, ListEncrypt->count() - 1),
                                 QItemSelectionModel::ClearAndSelect);
    }
  });
}

void EncryptPage::ButtonEncryptReadListClick() {
  host_.RunCommand([this] {
    const std::optional<QString> path =
        host_.PageDialogs().OpenFile(&host_.DialogOwner(), FileChoice::kFileList);
    if (!path) return;
    // The file is read before the list is cleared, so a read that throws leaves the old list in
    // place.
    const std::vector<std::string> paths = ReadFileList(QtToPath(*path));
    ListEncrypt->clear();
    for (const std::string& raw : paths) {
      const QByteArray bytes(raw.data(), static_cast<qsizetype>(raw.size()));
      auto* item = new QListWidgetItem(QFile::decodeName(bytes));
      item->setData(kItemPathRole, bytes);
      ListEncrypt->addItem(item);
    }
  });
}

void EncryptPage::ButtonEncryptSaveListClick() {
  host_.RunCommand([this] {
    if (const std::optional<QString> path = host_.PageDialogs().SaveFile(&host_.DialogOwner())) {
      SaveFileList(QtToPath(*path), ListPaths(*ListEncrypt));
    }
  });
}

void EncryptPage::BtnEncryptClick() {
  if (host_.Busy()) {
    // While a batch shows as running, the button stops it before any file is changed.
    if (stop_offered_ && !host_.CancelRequested()) {
      host_.RequestCancel();
      BtnEncrypt->setEnabled(false);
      host_.SetStatus(QStringLiteral("中止しています…"));
    }
    return;
  }
  host_.RunCommand([this] {
    EncryptRequest request;
    request.items = ListPaths(*ListEncrypt);
    request.mode =
        radio_crypt_items_->checkedId() == 0 ? TCryptMode::cmEncrypt : TCryptMode::cmDecrypt;
    request.header_key = HeaderKeyFromEnvironment();
    // An empty list skips the key check and still goes on to the batch.
    if (!request.items.empty()) {
      // A key that cannot be used sends the user back to the key box.
      try {
        request.key = KeyFromText(EditEncryptKey->text().toStdString());
        CheckEncryptKey(request);
      } catch (const EKormoError&) {
        // Status and focus are set before the rethrow, because RunCommand shows the error only
        // once the exception has left this lambda. batch_running_ is still false at this point.
        host_.SetStatus(StatusToQt(NotConvertedText()));
        EditEncryptKey->setFocus();
        throw;
      }
    }
    // Set before the work starts, since ShowWorking needs it to tell this batch from another
    // page's work.
    batch_running_ = true;
    host_.StartWork(
        QString(), [this, request = std::move(request)] { RunEncryptBatch(*this, request); },
        [this] { batch_running_ = false; });
  });
}

void EncryptPage::ShowWorking(bool working) {
  // Working with batch_running_ offers the stop; another page's work, or none, gives the start
  // caption and icon.
  stop_offered_ = working && batch_running_;
  if (stop_offered_) BtnEncrypt->setEnabled(true);
  EditEncryptKey->setEnabled(!working);
  BtnEncrypt->setText(QString::fromUtf8(stop_offered_ ? kStopBatchCaption : kStartBatchCaption));
  BtnEncrypt->setIcon(stop_offered_ ? stop_icon_ : start_icon_);
}

void EncryptPage::SetStatus(std::string_view text) {
  // The text is converted first, while the view is known to be valid. The lambda holds `shown` by
  // reference, so it relies on OnInterfaceThread returning only after the lambda has run.
  const QString shown = StatusToQt(text);
  OnInterfaceThread(*this, [&] { host_.SetStatus(shown); });
}

void EncryptPage::ShowMessage(std::string_view text) {
  const QString shown = MessageToQt(text);
  OnInterfaceThread(*this, [&] { ShowOutcome(host_, shown); });
}

void EncryptPage::Progress(std::size_t done, std::size_t total) {
  PostProgress(*this, host_, done, total);
}

// The page keeps no stop flag of its own: BtnEncryptClick sets the request on the host, and the
// batch reads it back here.
bool EncryptPage::CancelRequested() { return host_.CancelRequested(); }

}  // namespace kormo
