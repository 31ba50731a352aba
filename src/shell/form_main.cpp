#include "shell/form_main.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/analyzer_commands.h"
#include "converter/convert_command.h"
#include "core/crypt.h"
#include "core/crypt_key.h"
#include "core/version.h"
#include "crypt/encrypt_command.h"
#include "shell/analyzer_area.h"
#include "shell/anchors.h"
#include "shell/dialogs.h"
#include "shell/doctor_page.h"
#include "shell/file_drop.h"
#include "shell/page_ports.h"
#include "shell/qt_text.h"
#include "shell/report_area.h"
#include "shell/start_up.h"
#include "shell/worker.h"

namespace kormo {
namespace {

// The client area of a page as the controls' places and sizes were laid out for.
constexpr QSize kPageDesignSize(552, 374);

// Work that ends sooner than this leaves the buttons, the progress bar and the status alone.
constexpr int kWorkingDelayMs = 100;

constexpr char kCloseWhileWorking[] =
    "処理の途中です。処理を止めて終了しますか?\n"
    "(書き込み中のファイルは書き終えてから終了します)";
constexpr char kStopBatchCaption[] = "中止(&B)";
constexpr char kStartBatchCaption[] = "変換開始(&B)";

// The raw bytes of an Encrypt list item (a host path), kept apart from the text shown.
constexpr int kItemPathRole = Qt::UserRole;

QString AboutText() {
  return QString::fromStdString(WindowVersionText()) +
         QStringLiteral(
             "\n"
             "\n"
             "Copyright (c) 2026 The Kormo Utilities developers\n"
             "All rights reserved.\n"
             "このソフトウェアは MIT ライセンスの下で配布されています。");
}

// A small eye drawn with the text colour: the toggle that shows the key.
QIcon EyeIcon(const QPalette& palette) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette.color(QPalette::Text), 2.5));
  QPainterPath lid;
  lid.moveTo(3, 16);
  lid.quadTo(16, 2, 29, 16);
  lid.quadTo(16, 30, 3, 16);
  painter.drawPath(lid);
  painter.setBrush(palette.color(QPalette::Text));
  painter.drawEllipse(QPointF(16, 16), 4.5, 4.5);
  return QIcon(pixmap);
}

QPushButton* MakeButton(QWidget* page, const char* name, const QString& caption,
                        const QRect& place) {
  auto* button = new QPushButton(caption, page);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  button->setAutoDefault(true);  // Enter on a focused button clicks it
  return button;
}

QLabel* MakeLabel(QWidget* page, const char* name, const QString& caption, const QPoint& place,
                  QWidget* buddy) {
  auto* label = new QLabel(caption, page);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  if (buddy != nullptr) label->setBuddy(buddy);
  label->adjustSize();
  label->move(place);
  return label;
}

QWidget* MakePage(QTabWidget* pages, const char* name, const QString& caption) {
  auto* page = new QWidget(pages);
  page->setObjectName(QString::fromLatin1(name));
  pages->addTab(page, caption);
  return page;
}

}  // namespace

TFormMain::TFormMain(Dialogs* dialogs, QWidget* parent)
    : QMainWindow(parent),
      own_dialogs_(dialogs == nullptr ? std::make_unique<QtDialogs>() : nullptr),
      dialogs_(dialogs == nullptr ? own_dialogs_.get() : dialogs) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  setWindowIcon(ApplicationIcon());
  setFont(WindowFont());
  setMinimumSize(560, 460);
  move(208, 107);
  resize(568, 466);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setGeometry(0, 0, 560, 401);
  setCentralWidget(PageControl);  // fills the window between menu and status bar: all sides
  BuildConvertPage();
  BuildDoctorPage();
  BuildEncryptPage();
  BuildAnalyzerPage();
  BuildStatusBar();
  BuildMenu();

  worker_ = new Worker(this);
  working_delay_.setSingleShot(true);
  working_delay_.setInterval(kWorkingDelayMs);
  connect(&working_delay_, &QTimer::timeout, this, &TFormMain::ShowWorking);
  const WindowLink link{*this,
                        *dialogs_,
                        [this](std::size_t done, std::size_t total) { ShowProgress(done, total); },
                        [this](const QString& text) { SetStatus(text); },
                        [this] { return worker_->CancelRequested(); },
                        [this] { return closing_; }};
  convert_port_ = std::make_unique<ConvertBridge>(link, *MemoConv);
  encrypt_port_ = std::make_unique<EncryptBridge>(link);
  analyzer_port_ = std::make_unique<AnalyzerBridge>(link, *MemoAnalyze);

  PageControl->setCurrentWidget(TabConv);
  connect(PageControl, &QTabWidget::currentChanged, this, &TFormMain::PageControlChange);
}

TFormMain::~TFormMain() {
  // Work still running (the window was not closed through closeEvent) stops at its next step; the
  // interface thread answers its calls meanwhile.
  if (worker_->Busy()) {
    closing_ = true;
    worker_->RequestCancel();
    while (worker_->Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

bool TFormMain::Busy() const { return worker_->Busy(); }

const QStringList& TFormMain::PageStatusTexts() {
  static const QStringList texts = {
      QStringLiteral("ver2.00 -> ver2.10 人格データ変換"),
      QStringLiteral("ペルモ先生が人格を診断します"),
      QStringLiteral("ファイルの暗号化・復号"),
      QStringLiteral("KormoScript アナライザ"),
  };
  return texts;
}

void TFormMain::BuildConvertPage() {
  TabConv = MakePage(PageControl, "TabConv", QStringLiteral("Convert"));
  BtnConv = MakeButton(TabConv, "BtnConv", QStringLiteral("人格基本ファイルの選択(&S)"),
                       QRect(64, 8, 185, 33));
  BtnConv->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  CheckReplaceGIF =
      new QCheckBox(QStringLiteral("画像ファイル の .gif を .bmp と置換(&R)"), TabConv);
  CheckReplaceGIF->setObjectName(QStringLiteral("CheckReplaceGIF"));
  CheckReplaceGIF->setGeometry(256, 24, 249, 17);
  CheckReplaceGIF->setChecked(true);
  MemoConv = new ReportArea(TabConv);
  MemoConv->setObjectName(QStringLiteral("MemoConv"));
  AnchorToAllSides(*MemoConv, QRect(0, 64, 552, 310), kPageDesignSize);
  LabelConvExp =
      MakeLabel(TabConv, "LabelConvExp", QStringLiteral("詳細(&D):"), QPoint(8, 48), MemoConv);

  connect(BtnConv, &QPushButton::clicked, this, &TFormMain::BtnConvClick);
  const auto convert_dropped = [this](const QStringList& files) { ConvertFile(files.first()); };
  AcceptFileDrops(*TabConv, DropCount::kOne, convert_dropped);
  AcceptFileDrops(*MemoConv->viewport(), DropCount::kOne, convert_dropped);
}

void TFormMain::BuildDoctorPage() {
  TabDoctor = MakePage(PageControl, "TabDoctor", QStringLiteral("Dr.Pelmo"));
  DoctorPageLink link;
  link.run = [this](const std::function<void()>& command) { RunCommand(command); };
  link.start_work = [this](const QString& status, std::function<void()> job) {
    StartWork(status, std::move(job));
  };
  link.busy = [this] { return Busy(); };
  link.progress = [this](std::size_t done, std::size_t total) { ShowProgress(done, total); };
  doctor_page_ = new DoctorPage(*TabDoctor, kPageDesignSize, *this, *dialogs_, std::move(link));
}

void TFormMain::BuildEncryptPage() {
  TabEncrypt = MakePage(PageControl, "TabEncrypt", QStringLiteral("Encrypt"));

  RadioGroupCrypt = new QGroupBox(QStringLiteral("処理(&P)"), TabEncrypt);
  RadioGroupCrypt->setObjectName(QStringLiteral("RadioGroupCrypt"));
  RadioGroupCrypt->setGeometry(8, 16, 193, 105);
  radio_crypt_items_ = new QButtonGroup(RadioGroupCrypt);
  auto* items = new QVBoxLayout(RadioGroupCrypt);
  const QString captions[] = {QStringLiteral("暗号化(&E)"), QStringLiteral("復号(&D)")};
  for (int i = 0; i < 2; ++i) {
    auto* item = new QRadioButton(captions[i], RadioGroupCrypt);
    radio_crypt_items_->addButton(item, i);
    items->addWidget(item);
  }
  radio_crypt_items_->button(0)->setChecked(true);

  EditEncryptKey = new QLineEdit(TabEncrypt);
  EditEncryptKey->setObjectName(QStringLiteral("EditEncryptKey"));
  EditEncryptKey->setGeometry(48, 128, 153, 20);
  EditEncryptKey->setEchoMode(QLineEdit::Password);
  QAction* show_key = EditEncryptKey->addAction(EyeIcon(palette()), QLineEdit::TrailingPosition);
  show_key->setObjectName(QStringLiteral("ShowEncryptKey"));
  show_key->setCheckable(true);
  show_key->setToolTip(QStringLiteral("鍵を表示"));
  connect(show_key, &QAction::toggled, EditEncryptKey, [this](bool shown) {
    EditEncryptKey->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  });
  LabelEncryptExp2 = MakeLabel(TabEncrypt, "LabelEncryptExp2", QStringLiteral("鍵(&K):"),
                               QPoint(8, 132), EditEncryptKey);

  ButtonEncryptAdd =
      MakeButton(TabEncrypt, "ButtonEncryptAdd", QStringLiteral("ファイルをリストへ追加(&A)"),
                 QRect(8, 160, 193, 33));
  ButtonEncryptDelete =
      MakeButton(TabEncrypt, "ButtonEncryptDelete", QStringLiteral("ファイルをリストから削除(&M)"),
                 QRect(8, 200, 193, 33));
  ButtonEncryptReadList =
      MakeButton(TabEncrypt, "ButtonEncryptReadList",
                 QStringLiteral("ファイルリストの読み込み(&R)"), QRect(8, 248, 193, 33));
  ButtonEncryptSaveList =
      MakeButton(TabEncrypt, "ButtonEncryptSaveList", QStringLiteral("ファイルリストの保存(&S)"),
                 QRect(8, 288, 193, 33));
  BtnEncrypt =
      MakeButton(TabEncrypt, "BtnEncrypt", QStringLiteral("変換開始(&B)"), QRect(8, 336, 193, 33));
  BtnEncrypt->setIcon(
      style()->standardIcon(QStyle::SP_DialogApplyButton));  // QIcon draws the disabled state

  ListEncrypt = new QListWidget(TabEncrypt);
  ListEncrypt->setObjectName(QStringLiteral("ListEncrypt"));
  ListEncrypt->setSelectionMode(QAbstractItemView::SingleSelection);
  ListEncrypt->setUniformItemSizes(true);  // rows as high as the font needs, laid out once
  AnchorToAllSides(*ListEncrypt, QRect(215, 32, 337, 337), kPageDesignSize);
  LabelEcryptExp =
      MakeLabel(TabEncrypt, "LabelEcryptExp", QStringLiteral("対象ファイルリスト(&L):"),
                QPoint(216, 16), ListEncrypt);

  connect(ButtonEncryptAdd, &QPushButton::clicked, this, &TFormMain::ButtonEncryptAddClick);
  connect(ButtonEncryptDelete, &QPushButton::clicked, this, &TFormMain::ButtonEncryptDeleteClick);
  connect(ButtonEncryptReadList, &QPushButton::clicked, this,
          &TFormMain::ButtonEncryptReadListClick);
  connect(ButtonEncryptSaveList, &QPushButton::clicked, this,
          &TFormMain::ButtonEncryptSaveListClick);
  connect(BtnEncrypt, &QPushButton::clicked, this, &TFormMain::BtnEncryptClick);
  AcceptFileDrops(*ListEncrypt->viewport(), DropCount::kMany,
                  [this](const QStringList& files) { AppendListItems(files); });
}

void TFormMain::BuildAnalyzerPage() {
  TabAnalyze = MakePage(PageControl, "TabAnalyze", QStringLiteral("Analyzer"));
  BtnPaste =
      MakeButton(TabAnalyze, "BtnPaste", QStringLiteral("貼り付け(&P)"), QRect(8, 8, 105, 33));
  BtnCopy = MakeButton(TabAnalyze, "BtnCopy", QStringLiteral("コピー(&C)"), QRect(120, 8, 105, 33));
  BtnAnalyze =
      MakeButton(TabAnalyze, "BtnAnalyze", QStringLiteral("分析(&A)"), QRect(232, 8, 105, 33));
  BtnAnalyze->setDefault(true);  // drawn as the default; keyPressEvent gives it Enter
  BtnLinize =
      MakeButton(TabAnalyze, "BtnLinize", QStringLiteral("一行化(&L)"), QRect(344, 8, 105, 33));
  MemoAnalyze = new QPlainTextEdit(TabAnalyze);
  MemoAnalyze->setObjectName(QStringLiteral("MemoAnalyze"));
  MemoAnalyze->setFont(FixedFont());
  MemoAnalyze->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoAnalyze->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoAnalyze->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoAnalyze->setTabChangesFocus(true);
  AnchorToAllSides(*MemoAnalyze, QRect(0, 48, 552, 326), kPageDesignSize);
  SteadyCursorOnLongLines(*MemoAnalyze);

  connect(BtnPaste, &QPushButton::clicked, this, &TFormMain::BtnPasteClick);
  connect(BtnCopy, &QPushButton::clicked, this, &TFormMain::BtnCopyClick);
  connect(BtnAnalyze, &QPushButton::clicked, this, &TFormMain::BtnAnalyzeClick);
  connect(BtnLinize, &QPushButton::clicked, this, &TFormMain::BtnLinizeClick);
}

void TFormMain::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  auto* panel0 = new QWidget(bar);
  panel0->setObjectName(QStringLiteral("StatusPanel0"));
  panel0->setFixedSize(150, 19);
  ProgressBar = new QProgressBar(panel0);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setGeometry(2, 2, 146, 16);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  status_panel_ = new QLabel(bar);
  status_panel_->setObjectName(QStringLiteral("StatusPanel1"));
  status_panel_->setTextFormat(Qt::PlainText);
  // The panel takes what the bar has and cuts a longer text, rather than widening the window.
  status_panel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bar->addWidget(panel0);
  bar->addWidget(status_panel_, 1);  // the rest of the bar's width
}

void TFormMain::BuildMenu() {
  menuBar()->setObjectName(QStringLiteral("MainMenu"));
  QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
  help->setObjectName(QStringLiteral("MenuHelp"));
  QAction* about = help->addAction(QStringLiteral("バージョン情報(&A)"));
  about->setObjectName(QStringLiteral("MenuAbout"));
  connect(about, &QAction::triggered, this, &TFormMain::MenuAboutClick);
}

void TFormMain::SetStatus(const QString& text) { status_panel_->setText(text); }

void TFormMain::PageControlChange(int index) {
  if (index >= 0 && index < PageStatusTexts().size()) SetStatus(PageStatusTexts().at(index));
}

void TFormMain::MenuAboutClick() {
  RunCommand([this] { dialogs_->ShowMessage(this, AboutText()); });
}

void TFormMain::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    dialogs_->ShowError(this, ErrorDisplayText(QString::fromUtf8(error.what())));
  } catch (...) {
    dialogs_->ShowError(this, ErrorDisplayText(QStringLiteral("予期しないエラーが起きました")));
  }
}

// ---- Work on the worker thread

void TFormMain::StartWork(const QString& status, std::function<void()> job) {
  working_status_ = status;
  progress_value_ = 0;
  working_delay_.start();
  worker_->Start(std::move(job), [this](std::exception_ptr error) { EndWork(error); });
}

void TFormMain::ShowWorking() {
  if (!worker_->Busy()) return;
  working_shown_ = true;
  EnableWorkButtons(false);
  if (!working_status_.isEmpty()) {
    status_before_ = status_panel_->text();
    SetStatus(working_status_);
  }
  ProgressBar->setValue(progress_value_);
}

void TFormMain::ShowProgress(std::size_t done, std::size_t total) {
  progress_value_ = total == 0 ? 0 : static_cast<int>(done * 100 / total);
  if (working_shown_) ProgressBar->setValue(progress_value_);
}

void TFormMain::EndWork(std::exception_ptr error) {
  working_delay_.stop();
  if (working_shown_) {
    working_shown_ = false;
    EnableWorkButtons(true);
    ProgressBar->setValue(0);
    if (!working_status_.isEmpty() && status_panel_->text() == working_status_) {
      SetStatus(status_before_);
    }
  }
  batch_running_ = false;
  if (error && !closing_) {
    RunCommand([&error] { std::rethrow_exception(error); });
  }
  emit WorkFinished();
  if (closing_) close();
}

void TFormMain::EnableWorkButtons(bool enable) {
  // One job at a time: every button that starts work waits, and so do the controls it reads.
  for (QWidget* page : {TabConv, TabDoctor, TabEncrypt, TabAnalyze}) {
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
      button->setEnabled(enable || (button == BtnEncrypt && batch_running_));
    }
  }
  EditEncryptKey->setEnabled(enable);
  BtnEncrypt->setText(QString::fromUtf8(enable || !batch_running_ ? kStartBatchCaption
                                                                   : kStopBatchCaption));
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (worker_->Busy() && !closing_) {
    const bool stop = dialogs_->Confirm(this, QString::fromUtf8(kCloseWhileWorking));
    if (stop && worker_->Busy()) {
      closing_ = true;
      worker_->RequestCancel();
    }
    if (!stop) {
      event->ignore();
      return;
    }
  }
  if (worker_->Busy()) {
    event->ignore();  // closed once the work has stopped
    return;
  }
  QMainWindow::closeEvent(event);
}

// ---- Convert page

void TFormMain::BtnConvClick() {
  if (worker_->Busy()) return;
  RunCommand([this] {
    // The file is chosen before the work starts: the window is idle while its dialog shows.
    if (const std::optional<std::filesystem::path> chosen = convert_port_->ChooseBaseFile()) {
      StartConvert(*chosen);
    }
  });
}

void TFormMain::OpenBaseFile(const std::filesystem::path& base_file) {
  PageControl->setCurrentWidget(TabConv);
  ConvertFile(PathToQt(base_file));
}

void TFormMain::ConvertFile(const QString& base_file) {
  if (worker_->Busy()) return;
  StartConvert(QtToPath(base_file));
}

void TFormMain::StartConvert(const std::filesystem::path& base_file) {
  // No destination: the folder is asked after the confirmation.
  const ConvertOptions options{std::nullopt, CheckReplaceGIF->isChecked()};
  StartWork(QStringLiteral("人格データを変換しています…"), [this, options, base_file] {
    try {
      ConvertCharacter(*convert_port_, options, base_file);
    } catch (...) {
      convert_port_->FlushReport();  // what was found before the error stays in view
      throw;
    }
    convert_port_->FlushReport();
  });
}

// ---- Encrypt page

void TFormMain::AppendListItems(const QStringList& paths) {
  for (const QString& path : paths) {
    auto* item = new QListWidgetItem(path);
    item->setData(kItemPathRole, QFile::encodeName(path));
    ListEncrypt->addItem(item);
  }
}

namespace {

std::vector<std::string> ListPaths(const QListWidget& list) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(list.count()));
  for (int i = 0; i < list.count(); ++i) {
    paths.push_back(list.item(i)->data(kItemPathRole).toByteArray().toStdString());
  }
  return paths;
}

}  // namespace

void TFormMain::ButtonEncryptAddClick() {
  RunCommand([this] {
    if (const std::optional<QString> path = dialogs_->OpenFile(this)) AppendListItems({*path});
  });
}

void TFormMain::ButtonEncryptDeleteClick() {
  RunCommand([this] {
    const QList<QListWidgetItem*> selected = ListEncrypt->selectedItems();
    if (selected.isEmpty()) return;
    delete ListEncrypt->takeItem(ListEncrypt->row(selected.first()));
    ListEncrypt->clearSelection();  // as after any removal, no item is selected
  });
}

void TFormMain::ButtonEncryptReadListClick() {
  RunCommand([this] {
    const std::optional<QString> path = dialogs_->OpenFile(this);
    if (!path) return;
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

void TFormMain::ButtonEncryptSaveListClick() {
  RunCommand([this] {
    if (const std::optional<QString> path = dialogs_->SaveFile(this)) {
      SaveFileList(QtToPath(*path), ListPaths(*ListEncrypt));
    }
  });
}

void TFormMain::BtnEncryptClick() {
  if (worker_->Busy()) {
    // While a batch shows as running, the button stops it after the file at hand.
    if (batch_running_ && working_shown_ && !worker_->CancelRequested()) {
      worker_->RequestCancel();
      BtnEncrypt->setEnabled(false);
      SetStatus(QStringLiteral("中止しています…"));
    }
    return;
  }
  RunCommand([this] {
    EncryptRequest request;
    request.items = ListPaths(*ListEncrypt);
    request.mode =
        radio_crypt_items_->checkedId() == 0 ? TCryptMode::cmEncrypt : TCryptMode::cmDecrypt;
    request.header_key = HeaderKeyFromEnvironment();
    if (!request.items.empty()) {
      // A key that cannot be used sends the user back to the key box.
      try {
        request.key = KeyFromText(EditEncryptKey->text().toStdString());
        CheckEncryptKey(request);
      } catch (const EKormoError&) {
        SetStatus(StatusToQt(kNotConvertedText));
        EditEncryptKey->setFocus();
        throw;
      }
    }
    batch_running_ = true;
    StartWork(QString(), [this, request = std::move(request)] {
      kormo::BtnEncryptClick(*encrypt_port_, request);
    });
  });
}

// ---- Analyzer page

void TFormMain::BtnPasteClick() {
  if (worker_->Busy()) return;
  RunCommand([this] { kormo::BtnPasteClick(*analyzer_port_); });
}

void TFormMain::BtnCopyClick() {
  if (worker_->Busy()) return;
  RunCommand([this] { kormo::BtnCopyClick(*analyzer_port_); });
}

void TFormMain::BtnAnalyzeClick() {
  if (worker_->Busy()) return;
  StartWork(QStringLiteral("分析しています…"),
            [this] { kormo::BtnAnalyzeClick(*analyzer_port_); });
}

void TFormMain::BtnLinizeClick() {
  if (worker_->Busy()) return;
  StartWork(QStringLiteral("一行化しています…"),
            [this] { kormo::BtnLinizeClick(*analyzer_port_); });
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
  // Enter that no control took clicks the page's default button.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && PageControl->currentWidget() == TabAnalyze && BtnAnalyze->isEnabled()) {
    BtnAnalyze->click();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

}  // namespace kormo
