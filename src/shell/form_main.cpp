// FormMain: the window, its Convert and Analyzer pages, the status bar and the menu. The Encrypt
// page is in form_main_encrypt.cpp, the long work on the worker thread in form_main_work.cpp.
#include "shell/form_main.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "analyzer/analyzer_commands.h"
#include "converter/convert_command.h"
#include "core/version.h"
#include "doctor/base_file_kind.h"
#include "shell/accessible_names.h"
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

// What each control does, as a screen reader says it after the control's name.
struct Description {
  const char* control;
  const char* text;
};
constexpr Description kDescriptions[] = {
    {"BtnConv", "2.00 の人格基本ファイルを選んで 2.10 の形に変換します"},
    {"CheckReplaceGIF", "変換のとき、画像ファイル名の .gif を .bmp に置き換えます"},
    {"MemoConv", "変換の報告です。見直しが必要な行が一行ずつ並びます"},
    {"BtnDoctor", "人格基本ファイルを選んで人格を診断します"},
    {"BtnDoctorRerun", "同じ人格をもう一度診断します (F5)"},
    {"BtnDoctorCopy", "指摘の一覧をクリップボードにコピーします"},
    {"BtnDoctorSave", "指摘の一覧をファイルに保存します"},
    {"ListDoctor", "診断で見つかった指摘の一覧です。選ぶと下にその行が表示されます"},
    {"MemoDoctorLine", "選んだ指摘の行の内容と、その行への指摘です"},
    {"EditEncryptKey", "暗号化と復号に使う鍵です"},
    {"ShowEncryptKeyButton", "鍵の文字を表示するか隠すかを切り替えます"},
    {"ButtonEncryptAdd", "リストに加えるファイルを選びます"},
    {"ButtonEncryptDelete", "リストで選んだファイルをリストから外します (Delete キー)"},
    {"ButtonEncryptReadList", "保存したファイルリストを読み込み、リストを置き換えます"},
    {"ButtonEncryptSaveList", "リストのファイル名をファイルに保存します"},
    {"BtnEncrypt", "リストのファイルをすべて暗号化または復号します。処理中は中止します"},
    {"ListEncrypt", "暗号化または復号するファイルの一覧です"},
    {"BtnPaste", "クリップボードのテキストをスクリプト欄に貼り付けます"},
    {"BtnCopy", "スクリプト欄のテキストをクリップボードにコピーします"},
    {"BtnAnalyze", "スクリプトを括弧と縦棒ごとに行に分けて字下げします"},
    {"BtnLinize", "行に分けたスクリプトを一行にまとめます"},
    {"MemoAnalyze", "分析する KormoScript のテキストです"},
    {"ProgressBar", "処理の進み具合です"},
};

// Controls without a label of their own.
constexpr Description kNames[] = {
    {"MemoDoctorLine", "指摘の行"},
    {"MemoAnalyze", "スクリプト"},
    {"ProgressBar", "進み具合"},
    {"StatusPanel1", "状態"},
};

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
  DescribeControls();

  worker_ = new Worker(this);
  working_delay_.setSingleShot(true);
  working_delay_.setInterval(kWorkingDelayMs);
  connect(&working_delay_, &QTimer::timeout, this, &TFormMain::ShowWorking);
  const WindowLink link{*this,
                        *dialogs_,
                        [this](std::size_t done, std::size_t total) { ShowProgress(done, total); },
                        [this](const QString& text) { SetStatus(text); },
                        [this] { return worker_->CancelRequested(); },
                        [this] { return closing_; },
                        [this] { AwaitCloseQuestion(); },
                        [this] { WithdrawCloseQuestion(); }};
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
  const auto convert_dropped = [this](const QStringList& files) {
    OpenBaseFile(QtToPath(files.first()));
  };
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
  QAction* guide = help->addAction(QStringLiteral("使い方(&U)"));
  guide->setObjectName(QStringLiteral("MenuGuide"));
  guide->setShortcut(QKeySequence::HelpContents);
  guide->setShortcutContext(Qt::ApplicationShortcut);
  connect(guide, &QAction::triggered, this, &TFormMain::MenuGuideClick);
  QAction* about = help->addAction(QStringLiteral("バージョン情報(&A)"));
  about->setObjectName(QStringLiteral("MenuAbout"));
  connect(about, &QAction::triggered, this, &TFormMain::MenuAboutClick);

  // Ctrl+Q closes the window as its close button does (asking first while work runs).
  auto* quit = new QAction(this);
  quit->setObjectName(QStringLiteral("ActionQuit"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));  // on every desktop
  connect(quit, &QAction::triggered, this, &QWidget::close);
  addAction(quit);
}

void TFormMain::DescribeControls() {
  for (const Description& name : kNames) {
    if (auto* control = findChild<QWidget*>(QString::fromLatin1(name.control))) {
      control->setAccessibleName(QString::fromUtf8(name.text));
    }
  }
  NameAfterCaptions(*this);
  for (const Description& description : kDescriptions) {
    if (auto* control = findChild<QWidget*>(QString::fromLatin1(description.control))) {
      control->setAccessibleDescription(QString::fromUtf8(description.text));
    }
  }
  const QString directions[] = {QStringLiteral("リストのファイルを暗号化します"),
                                QStringLiteral("暗号化されたリストのファイルを元に戻します")};
  for (int i = 0; i < 2; ++i) radio_crypt_items_->button(i)->setAccessibleDescription(directions[i]);
  RadioGroupCrypt->setAccessibleDescription(QStringLiteral("暗号化するか復号するかを選びます"));
  setTabOrder(EditEncryptKey, show_key_);
  setTabOrder(show_key_, ButtonEncryptAdd);
}

QString TFormMain::GuidePath() {
  const QString installed = QCoreApplication::applicationDirPath() +
                            QStringLiteral("/" KORMO_DATA_FROM_BIN "/kormo-utilities/guide/index.html");
  if (QFileInfo::exists(installed)) return installed;
  return QStringLiteral(KORMO_SOURCE_GUIDE);
}

void TFormMain::MenuGuideClick() {
  RunCommand([this] {
    const QString guide = GuidePath();
    if (!QFileInfo::exists(guide) || !dialogs_->OpenGuide(guide)) {
      throw std::runtime_error(
          QStringLiteral("使い方 (%1) を開けませんでした").arg(guide).toStdString());
    }
  });
}

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!placed_) {
    placed_ = true;
    PlaceOnScreen();
  }
}

void TFormMain::PlaceOnScreen() {
  const QScreen* here = screen();
  if (here == nullptr) return;
  const QRect available = here->availableGeometry();
  // The frame around the window as the window manager draws it (none known yet: none).
  const QMargins frame(geometry().left() - frameGeometry().left(),
                       geometry().top() - frameGeometry().top(),
                       frameGeometry().right() - geometry().right(),
                       frameGeometry().bottom() - geometry().bottom());
  QRect outer = frameGeometry();
  if (available.contains(outer)) return;
  const QSize least = minimumSize().grownBy(frame);
  outer.setSize(outer.size().boundedTo(available.size()).expandedTo(least));
  outer.moveLeft(std::clamp(outer.left(), available.left(),
                            std::max(available.left(), available.right() - outer.width() + 1)));
  outer.moveTop(std::clamp(outer.top(), available.top(),
                           std::max(available.top(), available.bottom() - outer.height() + 1)));
  resize(outer.size().shrunkBy(frame));
  move(outer.topLeft());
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
  if (worker_->Busy()) return;
  RunCommand([this, &base_file] {
    switch (KindOfBaseFile(base_file)) {
      case BaseFileKind::k210:
        PageControl->setCurrentWidget(TabDoctor);
        doctor_page_->DiagnoseDropped(PathToQt(base_file));
        return;
      case BaseFileKind::k200:
        PageControl->setCurrentWidget(TabConv);
        StartConvert(base_file);
        return;
      case BaseFileKind::kNotABaseFile:
        break;
    }
    throw std::runtime_error(NotABaseFileText(base_file) +
                             "\n2.00 の人格基本ファイルは Convert で変換し、2.10 の人格基本ファイル "
                             "(.kmc) は Dr.Pelmo で診断します");
  });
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
