// FormMain: the window, its Convert and Analyzer pages, the status bar and the menu. The Encrypt
// page is in form_main_encrypt.cpp, the long work on the worker thread in form_main_work.cpp.
#include "shell/form_main.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <exception>
#include <optional>

#include "analyzer/analyzer_commands.h"
#include "converter/convert_command.h"
#include "core/version.h"
#include "shell/analyzer_area.h"
#include "shell/anchors.h"
#include "shell/dialogs.h"
#include "shell/doctor_page.h"
#include "shell/file_drop.h"
#include "shell/page_controls.h"
#include "shell/page_ports.h"
#include "shell/qt_text.h"
#include "shell/report_area.h"
#include "shell/start_up.h"
#include "shell/worker.h"

namespace kormo {
namespace {

// Work that ends sooner than this leaves the buttons, the progress bar and the status alone.
constexpr int kWorkingDelayMs = 100;

QString AboutText() {
  return QString::fromStdString(WindowVersionText()) +
         QStringLiteral(
             "\n"
             "\n"
             "Copyright (c) 2026 The Kormo Utilities developers\n"
             "All rights reserved.\n"
             "このソフトウェアは MIT ライセンスの下で配布されています。");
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
