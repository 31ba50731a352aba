// FormMain: the window, its pages, the status bar and the menu. The long work on the worker thread
// is in form_main_work.cpp.
#include "shell/form_main.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "core/version.h"
#include "character/base_file_kind.h"
#include "shell/accessible_names.h"
#include "shell/analyzer_page.h"
#include "shell/convert_page.h"
#include "shell/dialogs.h"
#include "shell/doctor_page.h"
#include "shell/encrypt_page.h"
#include "shell/page_controls.h"
#include "shell/qt_text.h"
#include "shell/start_up.h"
#include "shell/worker.h"

namespace kormo {
namespace {

// Work that ends sooner than this leaves the buttons, the progress bar and the status alone.
constexpr int kWorkingDelayMs = 100;

// The version line comes first, then a blank line and the licence notice.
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
  // The object name of the control, which must match its setObjectName exactly; DescribeControls
  // passes over a name it does not find without any message.
  const char* control;
  const char* text;
};
// A control that is renamed or added needs its entry here changed too, as nothing checks the table
// against the pages.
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

// Without `dialogs` the window makes and owns a QtDialogs; a caller's object is only pointed to
// and must outlive the window. dialogs_ is initialised from own_dialogs_, so own_dialogs_ has to
// be declared first in the class, whatever the order written here.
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
  // The tabs are added in the order of PageStatusTexts, whose entries are picked by tab index.
  // Each page gets the window as its host while the window is still being built: the worker does
  // not exist yet, so a page's constructor must not start work.
  TabConv = MakePage(PageControl, "TabConv", QStringLiteral("Convert"));
  convert_page_ = new ConvertPage(*TabConv, *this);
  TabDoctor = MakePage(PageControl, "TabDoctor", QStringLiteral("Dr.Pelmo"));
  doctor_page_ = new DoctorPage(*TabDoctor, *this);
  TabEncrypt = MakePage(PageControl, "TabEncrypt", QStringLiteral("Encrypt"));
  encrypt_page_ = new EncryptPage(*TabEncrypt, *this);
  TabAnalyze = MakePage(PageControl, "TabAnalyze", QStringLiteral("Analyzer"));
  analyzer_page_ = new AnalyzerPage(*TabAnalyze, *this);
  BuildStatusBar();
  BuildMenu();
  // Comes after the pages, the status bar and the menu, because it looks up finished controls by
  // name.
  DescribeControls();

  worker_ = new Worker(this);
  // Once started, the timer fires a single time after 100 ms; if it is stopped before that,
  // ShowWorking is not called.
  working_delay_.setSingleShot(true);
  working_delay_.setInterval(kWorkingDelayMs);
  connect(&working_delay_, &QTimer::timeout, this, &TFormMain::ShowWorking);

  PageControl->setCurrentWidget(TabConv);
  connect(PageControl, &QTabWidget::currentChanged, this, &TFormMain::PageControlChange);
}

const QStringList& TFormMain::PageStatusTexts() {
  // One text for each tab, in tab order; a new page needs its text at the same position.
  static const QStringList texts = {
      QStringLiteral("ver2.00 -> ver2.10 人格データ変換"),
      QStringLiteral("ペルモ先生が人格を診断します"),
      QStringLiteral("ファイルの暗号化・復号"),
      QStringLiteral("KormoScript アナライザ"),
  };
  return texts;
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
  // Plain text keeps a message or file name with "<" in it from being taken as markup.
  status_panel_->setTextFormat(Qt::PlainText);
  // The panel takes what the bar has and cuts a longer text, rather than widening the window.
  status_panel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bar->addWidget(panel0);
  // The stretch of 1 gives this panel the width that the fixed 150 pixel panel leaves over.
  bar->addWidget(status_panel_, 1);  // the rest of the bar's width
}

void TFormMain::BuildMenu() {
  menuBar()->setObjectName(QStringLiteral("MainMenu"));
  QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
  help->setObjectName(QStringLiteral("MenuHelp"));
  QAction* guide = help->addAction(QStringLiteral("使い方(&U)"));
  guide->setObjectName(QStringLiteral("MenuGuide"));
  guide->setShortcut(QKeySequence::HelpContents);
  // With the application context the key also works while another window of the program is active.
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
  // The action is in no menu, so it has to be added to the window itself for its shortcut to work.
  addAction(quit);
}

void TFormMain::DescribeControls() {
  for (const Description& name : kNames) {
    // findChild searches the whole tree below the window, so controls deep inside a page are found
    // as well.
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
}

QString TFormMain::GuidePath() {
  // The installed guide is looked for relative to the program's own folder, not the working
  // directory. The fallback in the source tree is returned unchecked, so the caller has to test
  // that it exists. Both macros must be string literals, as they are joined or wrapped at compile
  // time.
  QString installed = QCoreApplication::applicationDirPath() +
                      QStringLiteral("/" KORMO_DATA_FROM_BIN "/kormo-utilities/guide/index.html");
  if (QFileInfo::exists(installed)) return installed;
  return QStringLiteral(KORMO_SOURCE_GUIDE);
}

void TFormMain::MenuGuideClick() {
  RunCommand([this] {
    const QString guide = GuidePath();
    // A missing file is caught before OpenGuide is called; a missing guide and a failed opening
    // end in the same message, shown by RunCommand.
    if (!QFileInfo::exists(guide) || !dialogs_->OpenGuide(guide)) {
      throw std::runtime_error(
          QStringLiteral("使い方 (%1) を開けませんでした").arg(guide).toStdString());
    }
  });
}

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Placed on the first show only, so a window that is hidden and shown again stays where the user
  // moved it. The constructor would be too early, as the frame is not known before the window is
  // shown.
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
  const QMargins frame(
      geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
      frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  QRect outer = frameGeometry();
  // A window that already fits, frame included, is not touched.
  if (available.contains(outer)) return;
  const QSize least = minimumSize().grownBy(frame);
  // The screen limits the size first and the minimum is applied last, so on a very small screen
  // the window keeps its minimum and may reach beyond the edge.
  outer.setSize(outer.size().boundedTo(available.size()).expandedTo(least));
  // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a window
  // 600 wide may start at 1919 - 600 + 1 = 1320 at most. For a window wider than the screen that
  // limit would fall below the left edge, which std::clamp does not allow; std::max lifts it, and
  // the window starts at the left edge.
  outer.moveLeft(std::clamp(outer.left(), available.left(),
                            std::max(available.left(), available.right() - outer.width() + 1)));
  outer.moveTop(std::clamp(outer.top(), available.top(),
                           std::max(available.top(), available.bottom() - outer.height() + 1)));
  // resize() takes the size without the frame while move() places the frame's corner, so the frame
  // is taken off only for the size.
  resize(outer.size().shrunkBy(frame));
  move(outer.topLeft());
}

// The panel holds a single text, so a change of tab replaces whatever a page last reported.
void TFormMain::SetStatus(const QString& text) { status_panel_->setText(text); }

void TFormMain::PageControlChange(int index) {
  // The index is -1 when no tab is left, and the text then stays as it is.
  if (index >= 0 && index < PageStatusTexts().size()) SetStatus(PageStatusTexts().at(index));
}

void TFormMain::MenuAboutClick() {
  RunCommand([this] { dialogs_->ShowMessage(this, AboutText()); });
}

// Commands run inside Qt's event handling, which exceptions must not pass through, so each one
// ends here as an error dialog. The command runs before this returns, so its lambda may capture
// locals by reference; work handed to another thread may not.
void TFormMain::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    dialogs_->ShowError(this, ErrorDisplayText(QString::fromUtf8(error.what())));
  } catch (...) {
    dialogs_->ShowError(this, ErrorDisplayText(QStringLiteral("予期しないエラーが起きました")));
  }
}

void TFormMain::OpenBaseFile(const std::filesystem::path& base_file) {
  // While work runs the file is ignored without a message, and the current tab stays.
  if (worker_->Busy()) return;
  RunCommand([this, &base_file] {
    // Each kind brings its page to the front before the command starts, so the result appears on
    // the visible tab. A file that is neither kind leaves the switch by `break` and reaches the
    // throw, which RunCommand shows with a hint on which page takes which file.
    switch (KindOfBaseFile(base_file)) {
      case BaseFileKind::k210:
        PageControl->setCurrentWidget(TabDoctor);
        doctor_page_->Diagnose(base_file);
        return;
      case BaseFileKind::k200:
        PageControl->setCurrentWidget(TabConv);
        convert_page_->Convert(base_file);
        return;
      case BaseFileKind::kNotABaseFile:
        break;
    }
    throw std::runtime_error(
        NotABaseFileText(base_file) +
        "\n2.00 の人格基本ファイルは Convert で変換し、2.10 の人格基本ファイル "
        "(.kmc) は Dr.Pelmo で診断します");
  });
}

// These only pass the call on to the page that owns the button; unlike OpenBaseFile they do not
// switch to its tab.
void TFormMain::BtnConvClick() { convert_page_->BtnConvClick(); }
void TFormMain::ButtonEncryptAddClick() { encrypt_page_->ButtonEncryptAddClick(); }
void TFormMain::ButtonEncryptDeleteClick() { encrypt_page_->ButtonEncryptDeleteClick(); }
void TFormMain::ButtonEncryptReadListClick() { encrypt_page_->ButtonEncryptReadListClick(); }
void TFormMain::ButtonEncryptSaveListClick() { encrypt_page_->ButtonEncryptSaveListClick(); }
void TFormMain::BtnEncryptClick() { encrypt_page_->BtnEncryptClick(); }
void TFormMain::BtnPasteClick() { analyzer_page_->BtnPasteClick(); }
void TFormMain::BtnCopyClick() { analyzer_page_->BtnCopyClick(); }
void TFormMain::BtnAnalyzeClick() { analyzer_page_->BtnAnalyzeClick(); }
void TFormMain::BtnLinizeClick() { analyzer_page_->BtnLinizeClick(); }

void TFormMain::keyPressEvent(QKeyEvent* event) {
  // Enter that no control took clicks the page's default button.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Return and the keypad's Enter count alike. ClickDefaultButton comes last in the condition
  // because asking it also does the click, which must not happen on another tab; when it returns
  // false the key goes on to the base class.
  if (enter && PageControl->currentWidget() == TabAnalyze && analyzer_page_->ClickDefaultButton()) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

}  // namespace kormo
