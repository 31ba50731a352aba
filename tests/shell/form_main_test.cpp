// The window driven as a user would, with dialogs answered by a fake: layout and start state,
// status texts, the About box, every button of the three pages with its result in the widgets and
// on disk, drops, the default button, errors that escape a command, and growth with the window.
#include "shell/form_main.h"

#include <QAccessible>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "fake_dialogs.h"
#include "fixtures.h"
#include "shell/qt_text.h"
#include "shell/report_area.h"
#include "shell/start_up.h"
#include "shell/stop_on_signals.h"
#include "text/cp932.h"
#include "text/file_io.h"
#include "text/stop_request.h"
#include "window_test.h"

using namespace kormo;

namespace {

using kormo::testing::Cp932;
using kormo::testing::DropFiles;
using kormo::testing::Urls;
using kormo::testing::WriteFile;

// The file's bytes, or "<missing>" (a test must not end by an exception).
std::string ReadFile(const QString& path) {
  try {
    return ReadFileBytes(QtToPath(path));
  } catch (const std::exception&) {
    return "<missing>";
  }
}

}  // namespace

class FormMainTest : public kormo::testing::WindowTest {
  Q_OBJECT

  // Sizes of the long work: each takes over a second (the sanitized build is slower).
#if defined(__SANITIZE_ADDRESS__)
  static constexpr int kLargeLines = 40000;
  static constexpr int kBatchFiles = 30;
  static constexpr int kBatchFileBytes = 100000;
#else
  static constexpr int kLargeLines = 200000;
  static constexpr int kBatchFiles = 60;
  static constexpr int kBatchFileBytes = 400000;
#endif

 private:
  void Click(const char* button) {
    auto* b = Find<QPushButton>(button);
    QVERIFY2(b != nullptr, button);
    QTest::mouseClick(b, Qt::LeftButton);
    WaitForWork();
  }
  // Long commands run on the worker thread: waits until the one started has ended.
  void WaitForWork() { QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 60000); }
  void ShowPage(const char* page) {
    auto* pages = Find<QTabWidget>("PageControl");
    pages->setCurrentWidget(Find<QWidget>(page));
    QCoreApplication::processEvents();
  }
  QString StatusText() const { return Find<QLabel>("StatusPanel1")->text(); }
  QStringList ListItems() const {
    QStringList items;
    auto* list = Find<QListWidget>("ListEncrypt");
    for (int i = 0; i < list->count(); ++i) items.append(list->item(i)->text());
    return items;
  }
  // A 2.00 character: base file "chara.txt" and the data folder "Chara" with two of its seven
  // files; the first holds a line with ".GIF" and one with an open brace.
  QString MakeCharacter() {
    QDir(dir_->path()).mkpath(QStringLiteral("src/Chara"));
    WriteFile(
        Temp("src/chara.txt"),
        Cp932(u"ver200\r\n  テスト  \r\nChara\\\r\ntalk.txt\r\na1\r\na2.txt\r\nb1.txt\r\nb2.txt\r\n"
              u"c1.txt\r\nc2.txt\r\nface.bmp\r\n"));
    WriteFile(Temp("src/Chara/talk.txt"), Cp932(u"face.GIF\r\nこんにちは{\r\n"));
    WriteFile(Temp("src/Chara/a1"), Cp932(u"x\r\n"));
    QDir(dir_->path()).mkpath(QStringLiteral("out"));
    dialogs_->folder_answers = {Temp("out")};
    return Temp("src/chara.txt");
  }

  // A character whose seven data files hold `lines` lines each, most with findings: big enough
  // for its conversion to take over a second.
  QString MakeLargeCharacter(int lines) {
    QDir(dir_->path()).mkpath(QStringLiteral("big/Chara"));
    std::string base = "ver200\r\nBig\r\nChara\r\n";
    std::string block;
    for (int i = 0; i < lines / 4; ++i) {
      block += "{AutoStudy}{topic} hello\r\n{Face:a.gif} x\r\nplain line\r\n{Like}{RandomB12}\r\n";
    }
    for (int i = 0; i < 7; ++i) {
      const QString name = QStringLiteral("d%1.txt").arg(i);
      base += name.toStdString() + "\r\n";
      WriteFile(Temp(QStringLiteral("big/Chara/") + name), block);
    }
    base += "face.bmp\r\n";
    WriteFile(Temp("big/base.txt"), base);
    QDir(dir_->path()).mkpath(QStringLiteral("out"));
    dialogs_->folder_answers = {Temp("out")};
    return Temp("big/base.txt");
  }
  // `count` files of `bytes` bytes each in the list; their paths.
  QStringList MakeBatch(int count, int bytes) {
    QStringList paths;
    std::string text;
    while (static_cast<int>(text.size()) < bytes) text += "a line of the batch {x|y}\r\n";
    for (int i = 0; i < count; ++i) {
      paths.append(Temp(QStringLiteral("batch%1.txt").arg(i)));
      WriteFile(paths.last(), text);
    }
    AddToList(paths);
    return paths;
  }
  void AddToList(const QStringList& paths) {
    QVERIFY(DropFiles(Find<QListWidget>("ListEncrypt")->viewport(), Urls(paths)));
  }
  // Each item of a batch either done (enciphered, its backup the original) or untouched (no
  // backup); returns how many are done.
  int CheckDoneOrUntouched(const QStringList& paths, const std::string& original) {
    int done = 0;
    for (const QString& path : paths) {
      const std::string now = ReadFile(path);
      const QString backup = path.chopped(4) + QStringLiteral(".bak");
      if (now == original) {
        if (QFile::exists(backup)) return -1;
      } else {
        if (now.rfind("encrypted", 0) != 0 || ReadFile(backup) != original) return -1;
        ++done;
      }
    }
    return done;
  }
  // What the window showed each time the progress bar moved.
  struct Seen {
    int value;
    bool conv_enabled;
    bool add_enabled;
    bool analyze_enabled;
    QString encrypt_caption;
    bool encrypt_shows_check;  // the green check of 変換開始
  };
  void WatchProgress() {
    seen_.clear();
    connect(Find<QProgressBar>("ProgressBar"), &QProgressBar::valueChanged, this, [this](int v) {
      seen_.append({v, Find<QPushButton>("BtnConv")->isEnabled(),
                    Find<QPushButton>("ButtonEncryptAdd")->isEnabled(),
                    Find<QPushButton>("BtnAnalyze")->isEnabled(),
                    Find<QPushButton>("BtnEncrypt")->text(), ShowsCheck("BtnEncrypt")});
    });
  }
  // True while the button shows the icon it had when the window opened (変換開始's check).
  bool ShowsCheck(const char* button) const {
    return Find<QPushButton>(button)->icon().cacheKey() == start_icon_;
  }
  // A small 2.10 character as Convert writes it; returns its base file.
  QString Make210Character() {
    QDir(dir_->path()).mkpath(QStringLiteral("new/Alice"));
    WriteFile(Temp("new/alice.kmc"),
              Cp932(u"version\r\n210\r\nname\r\nアリス\r\nfolder\r\nAlice\r\ndefaultbitmap\r\n"
                    u"alice.bmp\r\ntransparentbitmap\r\nfalse\r\ndata02\r\ntalk.kmd\r\ndataa1\r\n"
                    u"a1.kmd\r\ndataa2\r\na2.kmd\r\ndatab1\r\nb1.kmd\r\ndatab2\r\nb2.kmd\r\n"
                    u"datac1\r\nc1.kmd\r\ndatac2\r\nc2.kmd\r\n"));
    WriteFile(Temp("new/Alice/talk.kmd"), Cp932(u"\\0{Topic 話題\\e\r\n"));
    return Temp("new/alice.kmc");
  }
  bool AllIdleAgain() const {
    return Find<QPushButton>("BtnConv")->isEnabled() &&
           Find<QPushButton>("ButtonEncryptAdd")->isEnabled() &&
           Find<QPushButton>("BtnEncrypt")->isEnabled() &&
           Find<QPushButton>("BtnEncrypt")->text() == QStringLiteral("変換開始(&B)") &&
           Find<QProgressBar>("ProgressBar")->value() == 0;
  }

  QList<Seen> seen_;
  qint64 start_icon_ = 0;
 private slots:
  void init() {
    QVERIFY(OpenWindow());
    start_icon_ = Find<QPushButton>("BtnEncrypt")->icon().cacheKey();
    QGuiApplication::clipboard()->clear();
  }
  void cleanup() { CloseWindow(); }

  // Japanese text never shows as boxes on a fresh machine: the window's font and the Analyzer's
  // font each resolve to a face they ask for, and that face has kana and kanji. The Analyzer's
  // letters all have one width, so a formatted script's indents line up.
  void JapaneseTextHasGlyphs() {
    auto* memo = Find<QPlainTextEdit>("MemoAnalyze");
    for (QWidget* widget : {static_cast<QWidget*>(form_.get()), static_cast<QWidget*>(memo)}) {
      const QFont font = widget->font();
      const QString resolved = QFontInfo(font).family();
      QVERIFY2(font.families().contains(resolved), qPrintable(resolved));
      const QFontMetrics metrics(font);
      for (const QChar c : QStringLiteral("あア漢ｱ"))
        QVERIFY2(metrics.inFont(c), qPrintable(resolved));
    }
    const QFontMetrics fixed(memo->font());
    QCOMPARE(fixed.horizontalAdvance(QLatin1Char('i')), fixed.horizontalAdvance(QLatin1Char('W')));
  }

  void Controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");  // an empty size: only the place is fixed (labels)
    const auto row = [](const char* name, const char* kind, const char* parent, const char* caption,
                        QRect place) {
      QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent)
                          << QString::fromUtf8(caption) << place;
    };
    row("BtnConv", "QPushButton", "TabConv", "人格基本ファイルの選択(&S)", QRect(64, 8, 185, 33));
    row("CheckReplaceGIF", "QCheckBox", "TabConv", "画像ファイル の .gif を .bmp と置換(&R)",
        QRect(256, 24, 249, 17));
    row("LabelConvExp", "QLabel", "TabConv", "詳細(&D):", QRect(8, 48, 0, 0));
    row("MemoConv", "QAbstractScrollArea", "TabConv", "", QRect(0, 64, 552, 310));
    row("BtnDoctor", "QPushButton", "TabDoctor", "人格基本ファイルの選択(&S)",
        QRect(64, 8, 185, 33));
    row("LabelDoctorExp", "QLabel", "TabDoctor", "指摘(&F):", QRect(8, 48, 0, 0));
    row("SplitDoctor", "QSplitter", "TabDoctor", "", QRect(0, 64, 552, 310));
    row("RadioGroupCrypt", "QGroupBox", "TabEncrypt", "処理(&P)", QRect(8, 16, 193, 105));
    row("LabelEncryptExp2", "QLabel", "TabEncrypt", "鍵(&K):", QRect(8, 132, 0, 0));
    row("EditEncryptKey", "QLineEdit", "TabEncrypt", "", QRect(48, 128, 153, 20));
    row("ButtonEncryptAdd", "QPushButton", "TabEncrypt", "ファイルをリストへ追加(&A)",
        QRect(8, 160, 193, 33));
    row("ButtonEncryptDelete", "QPushButton", "TabEncrypt", "ファイルをリストから削除(&M)",
        QRect(8, 200, 193, 33));
    row("ButtonEncryptReadList", "QPushButton", "TabEncrypt", "ファイルリストの読み込み(&R)",
        QRect(8, 248, 193, 33));
    row("ButtonEncryptSaveList", "QPushButton", "TabEncrypt", "ファイルリストの保存(&S)",
        QRect(8, 288, 193, 33));
    row("BtnEncrypt", "QPushButton", "TabEncrypt", "変換開始(&B)", QRect(8, 336, 193, 33));
    row("LabelEcryptExp", "QLabel", "TabEncrypt", "対象ファイルリスト(&L):", QRect(216, 16, 0, 0));
    row("ListEncrypt", "QListWidget", "TabEncrypt", "", QRect(215, 32, 337, 337));
    row("BtnPaste", "QPushButton", "TabAnalyze", "貼り付け(&P)", QRect(8, 8, 105, 33));
    row("BtnCopy", "QPushButton", "TabAnalyze", "コピー(&C)", QRect(120, 8, 105, 33));
    row("BtnAnalyze", "QPushButton", "TabAnalyze", "分析(&A)", QRect(232, 8, 105, 33));
    row("BtnLinize", "QPushButton", "TabAnalyze", "一行化(&L)", QRect(344, 8, 105, 33));
    row("MemoAnalyze", "QPlainTextEdit", "TabAnalyze", "", QRect(0, 48, 552, 326));
  }
  void Controls() {
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    auto* control = form_->findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control != nullptr);
    QVERIFY(control->inherits(kind.toLatin1().constData()));
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* group = qobject_cast<QGroupBox*>(control)) text = group->title();
    QCOMPARE(text, caption);
    if (place.isEmpty()) {
      QCOMPARE(control->pos(), place.topLeft());
    } else {
      QCOMPARE(control->geometry(), place);
    }
    if (auto* label = qobject_cast<QLabel*>(control);
        label != nullptr && caption.contains(QLatin1Char('&'))) {
      QVERIFY(label->buddy() != nullptr);  // the mnemonic focuses its control
    }
  }

  void PageTabs() {
    auto* pages = Find<QTabWidget>("PageControl");
    const QStringList names = {QStringLiteral("TabConv"), QStringLiteral("TabDoctor"),
                               QStringLiteral("TabEncrypt"), QStringLiteral("TabAnalyze")};
    const QStringList captions = {QStringLiteral("Convert"), QStringLiteral("Dr.Pelmo"),
                                  QStringLiteral("Encrypt"), QStringLiteral("Analyzer")};
    QCOMPARE(pages->count(), 4);
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(pages->widget(i)->objectName(), names[i]);
      QCOMPARE(pages->tabText(i), captions[i]);
    }
  }

  void PageSwitchSetsStatus_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("status");
    QTest::newRow("Encrypt") << 2 << QStringLiteral("ファイルの暗号化・復号");
    QTest::newRow("Analyzer") << 3 << QStringLiteral("KormoScript アナライザ");
    QTest::newRow("Dr.Pelmo") << 1 << QStringLiteral("ペルモ先生が人格を診断します");
  }
  void PageSwitchSetsStatus() {
    QFETCH(int, page);
    QFETCH(QString, status);
    auto* pages = Find<QTabWidget>("PageControl");
    pages->tabBar()->setCurrentIndex(page);
    QCOMPARE(StatusText(), status);
    pages->tabBar()->setCurrentIndex(0);
    QCOMPARE(StatusText(), QStringLiteral("ver2.00 -> ver2.10 人格データ変換"));
  }

  void AboutBox() {
    Find<QAction>("MenuAbout")->trigger();
    QCOMPARE(dialogs_->messages.size(), 1);
    const QStringList lines = dialogs_->messages[0].split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("Kormo Utilities ver2.10.00"));
    QCOMPARE(lines[1], QString());
    QVERIFY(lines[2].startsWith(QStringLiteral("Copyright")));
    QVERIFY(lines[4].contains(QStringLiteral("MIT")));
  }

  void MinimumSizeAndGrowth() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->resize(300, 200);
    QCOMPARE(form_->size(), QSize(560, 460));
    form_->resize(568, 466);
    QCoreApplication::processEvents();

    const char* pages[] = {"TabConv", "TabEncrypt", "TabAnalyze"};
    const char* grown[] = {"MemoConv", "ListEncrypt", "MemoAnalyze"};
    QRect before[3];
    for (int i = 0; i < 3; ++i) {
      ShowPage(pages[i]);
      before[i] = Find<QWidget>(grown[i])->geometry();
    }
    const QRect page_control = Find<QWidget>("PageControl")->geometry();
    const QRect button = Find<QWidget>("BtnEncrypt")->geometry();
    // the right and bottom distances are those of the layout
    ShowPage("TabEncrypt");
    QCOMPARE(Find<QWidget>("TabEncrypt")->width() - before[1].right() - 1, 0);
    QCOMPARE(Find<QWidget>("TabEncrypt")->height() - before[1].bottom() - 1, 374 - 369);

    form_->resize(568 + 100, 466 + 80);
    QCoreApplication::processEvents();
    QCOMPARE(Find<QWidget>("PageControl")->size(), page_control.size() + QSize(100, 80));
    for (int i = 0; i < 3; ++i) {
      ShowPage(pages[i]);
      QCOMPARE(Find<QWidget>(grown[i])->geometry(), before[i].adjusted(0, 0, 100, 80));
    }
    QCOMPARE(Find<QWidget>("BtnEncrypt")->geometry(), button);
  }

  void ConvertCharacterEndToEnd() {
    const QString base = MakeCharacter();
    dialogs_->open_answers = {base};
    dialogs_->confirm_answers = {true};
    Click("BtnConv");

    QCOMPARE(dialogs_->errors, QStringList());
    const QString report = Find<ReportArea>("MemoConv")->Text();
    QVERIFY2(report.contains(QStringLiteral("Open: ") + Temp("src/Chara/talk.txt") +
                             QStringLiteral(" ...")),
             qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("NotFound: ") + Temp("src/Chara/a2.txt")));
    QVERIFY(report.contains(
        QStringLiteral("\nLine1: \n")));  // the open brace, its finding on the next line
    QCOMPARE(
        dialogs_->confirms,
        QStringList(QStringLiteral(
            "データファイルの解析が終わりました。\nOKボタンを押せばファイルを書き出します。")));
    QCOMPARE(dialogs_->folder_starts, QStringList(Temp("src")));
    QCOMPARE(dialogs_->messages,
             QStringList(QStringLiteral(
                             "書き込みが終了しました。後はReferenceを参考にして修正してください\n"
                             "画像ファイルは自分で移してください(汗)\n書き出し先: ") +
                         Temp("out")));
    QCOMPARE(
        ReadFile(Temp("out/chara.kmc")),
        Cp932(
            u"version\r\n210\r\nname\r\nテスト\r\nfolder\r\nChara\r\ndefaultbitmap\r\nface.bmp\r\n"
            u"transparentbitmap\r\nfalse\r\ndata02\r\ntalk.kmd\r\ndataa1\r\na1.kmd\r\ndataa2\r\na2."
            u"kmd\r\n"
            u"datab1\r\nb1.kmd\r\ndatab2\r\nb2.kmd\r\ndatac1\r\nc1.kmd\r\ndatac2\r\nc2.kmd\r\n"));
    QCOMPARE(ReadFile(Temp("out/Chara/talk.kmd")), Cp932(u"face.bmp\r\nこんにちは{\r\n"));
    QCOMPARE(ReadFile(Temp("out/Chara/a2.kmd")), std::string());
  }

  void ConvertKeepsGifWhenUnticked() {
    const QString base = MakeCharacter();
    Find<QCheckBox>("CheckReplaceGIF")->setChecked(false);
    dialogs_->open_answers = {base};
    dialogs_->confirm_answers = {true};
    Click("BtnConv");
    QCOMPARE(ReadFile(Temp("out/Chara/talk.kmd")), Cp932(u"face.GIF\r\nこんにちは{\r\n"));
  }

  // Cancel at each of Convert's three questions: nothing is written and nothing more is said;
  // a report already made stays.
  void ConvertCancelledWritesNothing_data() {
    QTest::addColumn<bool>("open");           // the open dialog names the base file
    QTest::addColumn<bool>("confirm");        // OK to the confirmation
    QTest::addColumn<int>("confirms");        // confirmations asked
    QTest::addColumn<bool>("folder_dialog");  // the folder dialog was asked (and cancelled)
    QTest::newRow("open dialog") << false << false << 0 << false;
    QTest::newRow("confirmation") << true << false << 1 << false;
    QTest::newRow("folder dialog") << true << true << 1 << true;
  }
  void ConvertCancelledWritesNothing() {
    QFETCH(bool, open);
    QFETCH(bool, confirm);
    QFETCH(int, confirms);
    QFETCH(bool, folder_dialog);
    const QString base = MakeCharacter();
    dialogs_->open_answers = {open ? std::optional<QString>(base) : std::nullopt};
    dialogs_->confirm_answers = {confirm};
    dialogs_->folder_answers = {std::nullopt};
    Click("BtnConv");
    QCOMPARE(dialogs_->confirms.size(), confirms);
    QCOMPARE(dialogs_->folder_starts, folder_dialog ? QStringList(Temp("src")) : QStringList());
    QCOMPARE(Find<ReportArea>("MemoConv")->Text().isEmpty(), !open);
    QVERIFY(dialogs_->messages.isEmpty());
    QVERIFY(dialogs_->errors.isEmpty());
    QVERIFY(QDir(Temp("out")).isEmpty());
    QCOMPARE(QDir(Temp("src")).entryList(QDir::Files), QStringList(QStringLiteral("chara.txt")));
  }

  // Converting again into the same folder (the two default clicks: OK, then the folder the
  // dialog offers): the window asks anew once the folder is chosen, naming the files it would
  // replace; "no" leaves a hand-edited file as it is, "yes" keeps it beside the new one as "~".
  void ConvertAgainAsksBeforeReplacingAndKeepsTheOld() {
    const QString base = MakeCharacter();
    dialogs_->open_answers = {base};
    dialogs_->confirm_answers = {true};
    Click("BtnConv");
    WriteFile(Temp("out/Chara/talk.kmd"), "edited by hand\r\n");
    for (const bool replace : {false, true}) {
      dialogs_->open_answers = {base};
      dialogs_->folder_answers = {Temp("out")};
      dialogs_->confirm_answers = {true, replace};
      Click("BtnConv");
      const QString asked = dialogs_->confirms.last();
      QVERIFY2(asked.startsWith(QStringLiteral("既存のファイル 8 件を置き換えます")) &&
                   asked.contains(Temp("out/Chara/talk.kmd")),
               qPrintable(asked));
    }
    QCOMPARE(dialogs_->confirms.size(), 5);
    QCOMPARE(ReadFile(Temp("out/Chara/talk.kmd~")), std::string("edited by hand\r\n"));
    QCOMPARE(ReadFile(Temp("out/Chara/talk.kmd")), Cp932(u"face.bmp\r\nこんにちは{\r\n"));
  }

  // A refusal writes nothing and is said once. Reasons the report names (a NUL in a data file)
  // refuse the run before the question, with no box besides; a problem of the plan alone (a
  // folder where a ".kmd" goes, met once the folder is chosen) is the error box's.
  void ConvertRefusalsAreShownOnce() {
    const QString base = MakeCharacter();
    WriteFile(Temp("src/Chara/a1"), std::string("x\0y\r\n", 5));
    dialogs_->open_answers = {base};
    dialogs_->confirm_answers = {true};
    Click("BtnConv");
    const QString report = Find<ReportArea>("MemoConv")->Text();
    QVERIFY2(
        report.contains(QStringLiteral("NUL バイトを含むので、何も書き出さずに中止しました: ") +
                        Temp("src/Chara/a1") + QStringLiteral(" Line0")),
        qPrintable(report));
    QCOMPARE(dialogs_->shown, QStringList());
    QVERIFY(QDir(Temp("out")).isEmpty());

    WriteFile(Temp("src/Chara/a1"), "x\r\n");
    QDir(dir_->path()).mkpath(QStringLiteral("out/Chara/b1.kmd"));
    dialogs_->open_answers = {base};
    dialogs_->confirm_answers = {true};
    dialogs_->folder_answers = {Temp("out")};
    Click("BtnConv");
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY2(dialogs_->errors[0].startsWith(QStringLiteral("ファイル ") + Temp("out/Chara/b1.kmd") +
                                            QStringLiteral(" を作成できません: ")),
             qPrintable(dialogs_->errors[0]));
    QVERIFY(dialogs_->messages.isEmpty());
    QCOMPARE(QDir(Temp("out/Chara")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList(QStringLiteral("b1.kmd")));
  }

  // "Yes" to the close question while Convert goes on to write: a failure after it is still
  // shown before the window closes, and nothing is written. Here the close is asked at the
  // question about replacing files, and a data file changes meanwhile.
  void ClosingDuringConvertStillShowsAFailure() {
    const QString base = MakeCharacter();
    dialogs_->open_answers = {base};
    dialogs_->confirm_answers = {true};
    Click("BtnConv");  // a first run: the second replaces its files
    QCOMPARE(dialogs_->messages.size(), 1);
    const std::string written = ReadFile(Temp("out/Chara/talk.kmd"));
    form_->show();
    dialogs_->open_answers = {base};
    dialogs_->folder_answers = {Temp("out")};
    dialogs_->confirm_answers = {true, true, true};  // the question, replacing, closing
    dialogs_->at_confirm_index = 2;
    dialogs_->at_confirm = [this] {
      WriteFile(Temp("src/Chara/talk.txt"), Cp932(u"changed\r\n"));
      QVERIFY(!form_->close());  // asked, and answered "yes": closes once the work is over
    };
    Click("BtnConv");
    QTRY_VERIFY(!form_->isVisible());
    QCOMPARE(dialogs_->confirms.size(), 4);
    QVERIFY(dialogs_->confirms[3].startsWith(QStringLiteral("処理の途中です。")));
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY2(dialogs_->errors[0].contains(QStringLiteral("確認のあとで変更された")),
             qPrintable(dialogs_->errors[0]));
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(ReadFile(Temp("out/Chara/talk.kmd")), written);
    QVERIFY(!QFile::exists(Temp("out/Chara/talk.kmd~")));
  }

  // A file given on the command line: the Convert page comes forward and converts it, without
  // the open dialog.
  void OpenBaseFileFromTheCommandLine() {
    const QString base = MakeCharacter();
    ShowPage("TabAnalyze");
    dialogs_->confirm_answers = {true};
    form_->OpenBaseFile(QtToPath(base));
    WaitForWork();
    QCOMPARE(Find<QTabWidget>("PageControl")->currentWidget(), Find<QWidget>("TabConv"));
    QCOMPARE(dialogs_->open_count, 0);
    QCOMPARE(dialogs_->confirms.size(), 1);
    QCOMPARE(dialogs_->folder_starts, QStringList(Temp("src")));
    QVERIFY(QFile::exists(Temp("out/Chara/talk.kmd")));
  }

  // The window carries the program's icon even where no desktop theme has it.
  void WindowIcon() {
    QVERIFY(!form_->windowIcon().isNull());
    QVERIFY(!form_->windowIcon().pixmap(48, 48).isNull());
    QVERIFY(!ApplicationIcon().pixmap(16, 16).isNull());
  }

  void DropOneFileOnConvertPage() {
    const QString base = MakeCharacter();
    dialogs_->confirm_answers = {true};
    QVERIFY(!DropFiles(Find<QWidget>("TabConv"), Urls({base, base})));  // one file only
    QVERIFY(!DropFiles(Find<QWidget>("TabConv"),
                       {QUrl(QStringLiteral("https://example.org/chara.txt"))}));
    QVERIFY(dialogs_->confirms.isEmpty());
    QVERIFY(DropFiles(Find<QWidget>("TabConv"), Urls({base})));
    WaitForWork();
    QCOMPARE(dialogs_->open_count, 0);
    QCOMPARE(dialogs_->confirms.size(), 1);
    QVERIFY(QFile::exists(Temp("out/chara.kmc")));
    QFile::remove(Temp("out/chara.kmc"));
    // The data files are there from the first drop: replacing them is asked about too.
    dialogs_->confirm_answers = {true, true};
    dialogs_->folder_answers = {Temp("out")};
    QVERIFY(DropFiles(Find<ReportArea>("MemoConv")->viewport(), Urls({base})));
    WaitForWork();
    QVERIFY(QFile::exists(Temp("out/chara.kmc")));
  }

  void EncryptAndDecryptAList() {
    const std::string text_a = "hello\r\nworld\r\n";
    const std::string text_b = Cp932(u"日本語の行\r\n{a|b}\r\n");
    WriteFile(Temp("a.txt"), text_a);
    WriteFile(Temp("b.txt"), text_b);
    dialogs_->open_answers = {Temp("a.txt"), Temp("b.txt")};
    Click("ButtonEncryptAdd");
    Click("ButtonEncryptAdd");
    QCOMPARE(ListItems(), QStringList({Temp("a.txt"), Temp("b.txt")}));
    Find<QLineEdit>("EditEncryptKey")->setText(QStringLiteral("鍵key"));

    Click("BtnEncrypt");
    const QString done =
        QStringLiteral("暗号化が終了しました\n拡張子 .bak のファイルがバックアップです");
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(dialogs_->messages, QStringList(done));
    QCOMPARE(StatusText(),
             QStringLiteral("暗号化が終了しました 拡張子 .bak のファイルがバックアップです"));
    QCOMPARE(ReadFile(Temp("a.bak")), text_a);
    QCOMPARE(ReadFile(Temp("b.bak")), text_b);
    for (const char* name : {"a.txt", "b.txt"}) {
      const std::string enciphered = ReadFile(Temp(QString::fromLatin1(name)));
      QVERIFY(enciphered.rfind("encrypted", 0) == 0);
    }
    QVERIFY(ReadFile(Temp("a.txt")).find("hello") == std::string::npos);

    Find<QGroupBox>("RadioGroupCrypt")->findChildren<QRadioButton*>()[1]->click();
    Click("BtnEncrypt");
    const QString undone =
        QStringLiteral("復号が終了しました\n拡張子 .bak のファイルがバックアップです");
    QCOMPARE(dialogs_->messages, QStringList({done, undone}));
    QCOMPARE(StatusText(),
             QStringLiteral("復号が終了しました 拡張子 .bak のファイルがバックアップです"));
    QCOMPARE(ReadFile(Temp("a.txt")), text_a);
    QCOMPARE(ReadFile(Temp("b.txt")), text_b);
  }

  // A refused batch: the reason in the error box, the status says nothing was converted, and no
  // file or backup is written. A key problem also puts the focus in the key box.
  void RefusalsShowTheirReasonAndWriteNothing() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    ShowPage("TabEncrypt");
    WriteFile(Temp("a.txt"), "plain\r\n");
    dialogs_->open_answers = {Temp("a.txt")};
    Click("ButtonEncryptAdd");
    auto* key_box = Find<QLineEdit>("EditEncryptKey");
    struct Case {
      const char* name;
      QString key;
      int radio;  // 0 encrypt, 1 decrypt
      QString error;
      QString status;
      bool focus_key;
    };
    const Case cases[] = {
        {"empty key", QString(), 0,
         QStringLiteral("暗号化するにはキーを入れてください (空のキーでは暗号化できません)"),
         QStringLiteral("変換していません"), true},
        {"a character cp932 lacks", QStringLiteral("café"), 0,
         QStringLiteral("キーの文字「é」(U+00E9) は cp932 (Shift_JIS) にないため使えません."),
         QStringLiteral("変換していません"), true},
        {"decrypting a plain file", QStringLiteral("k"), 1,
         QStringLiteral("次の問題があるため、どのファイルも変換していません:\nファイル ") +
             Temp("a.txt") +
             QStringLiteral(" は暗号化されたファイルではありません (先頭に encrypted "
                            "の行がありません)"),
         QStringLiteral("変換していません (問題 1 件)"), false},
    };
    for (const Case& c : cases) {
      key_box->setText(c.key);
      Find<QGroupBox>("RadioGroupCrypt")->findChildren<QRadioButton*>()[c.radio]->click();
      Find<QWidget>("BtnEncrypt")->setFocus();
      dialogs_->errors.clear();
      Click("BtnEncrypt");
      QVERIFY2(dialogs_->errors == QStringList(c.error),
               qPrintable(c.name + QStringLiteral(": ") + dialogs_->errors.join(u'|')));
      QCOMPARE(StatusText(), c.status);
      QCOMPARE(key_box->hasFocus(), c.focus_key);
      QVERIFY(dialogs_->messages.isEmpty());
      QCOMPARE(ReadFile(Temp("a.txt")), std::string("plain\r\n"));
      QVERIFY(!QFile::exists(Temp("a.bak")));
    }
  }

  void EmptyListOnlySetsStatus() {
    Click("BtnEncrypt");
    QCOMPARE(StatusText(), QStringLiteral("項目がありません"));
    QVERIFY(dialogs_->messages.isEmpty());
    QVERIFY(dialogs_->errors.isEmpty());
  }

  void FileListSaveReadAndDelete() {
    dialogs_->open_answers = {Temp("one.txt"), Temp("二.txt")};
    Click("ButtonEncryptAdd");
    Click("ButtonEncryptAdd");
    dialogs_->save_answers = {Temp("list.lst")};
    Click("ButtonEncryptSaveList");
    QCOMPARE(ReadFile(Temp("list.lst")),
             (Temp("one.txt") + "\r\n" + Temp("二.txt") + "\r\n").toStdString());

    WriteFile(Temp("other.lst"), "x\r\n\r\ny");
    dialogs_->open_answers = {Temp("other.lst")};
    Click("ButtonEncryptReadList");
    QCOMPARE(ListItems(), QStringList({"x", "", "y"}));  // replaced, the blank line kept as an item

    auto* list = Find<QListWidget>("ListEncrypt");
    Click("ButtonEncryptDelete");  // nothing selected: nothing happens
    QCOMPARE(list->count(), 3);
    list->setCurrentRow(1);
    Click("ButtonEncryptDelete");
    QCOMPARE(ListItems(), QStringList({"x", "y"}));
    QCOMPARE(list->selectedItems(), QList<QListWidgetItem*>({list->item(1)}));

    dialogs_->open_answers = {Temp("list.lst")};
    Click("ButtonEncryptReadList");
    QCOMPARE(ListItems(), QStringList({Temp("one.txt"), Temp("二.txt")}));
    dialogs_->open_answers = {std::nullopt};
    Click("ButtonEncryptReadList");  // cancelled: the list stays
    QCOMPARE(list->count(), 2);

    // A list holding NUL (find -print0) would lose every name after the first: refused, the
    // list as it was.
    WriteFile(Temp("nul.lst"), std::string("a.txt\0b.txt\0", 12));
    dialogs_->open_answers = {Temp("nul.lst")};
    Click("ButtonEncryptReadList");
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY2(dialogs_->errors[0].startsWith(QStringLiteral("ファイルリスト ") + Temp("nul.lst") +
                                            QStringLiteral(" は NUL バイトを含むため")),
             qPrintable(dialogs_->errors[0]));
    QCOMPARE(ListItems(), QStringList({Temp("one.txt"), Temp("二.txt")}));
  }

  void DropFilesOnList() {
    auto* viewport = Find<QListWidget>("ListEncrypt")->viewport();
    QVERIFY(DropFiles(viewport, Urls({Temp("b.txt"), Temp("a.txt")})));
    QVERIFY(DropFiles(viewport, Urls({Temp("c.txt")})));
    QCOMPARE(ListItems(), QStringList({Temp("b.txt"), Temp("a.txt"), Temp("c.txt")}));
    QVERIFY(!DropFiles(viewport, {QUrl(QStringLiteral("https://example.org/x.txt"))}));
    QCOMPARE(ListItems().size(), 3);
  }

  void AnalyzerThroughTheClipboard_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("copied");
    QTest::newRow("ascii") << "a{b|c}d"
                           << "a{b|c}d"
                           << "a{b|c}d";
    QTest::newRow("japanese") << "あ{い|う}え"
                              << "あ{い|う}え"
                              << "あ{い|う}え";
    QTest::newRow("outside cp932") << "x{😀|y}"
                                   << "x{?|y}"
                                   << "x{?|y}";
    QTest::newRow("lone breaks, later lines dropped") << "a{b|c}d\rx\ny"
                                                      << "a{b|c}d\nx\ny"
                                                      << "a{b|c}d";
  }
  void AnalyzerThroughTheClipboard() {
    QFETCH(QString, clipboard);
    QFETCH(QString, pasted);
    QFETCH(QString, copied);
    ShowPage("TabAnalyze");
    auto* memo = Find<QPlainTextEdit>("MemoAnalyze");
    QGuiApplication::clipboard()->setText(clipboard);
    Click("BtnPaste");
    QCOMPARE(memo->toPlainText(), pasted);
    Click("BtnAnalyze");
    QVERIFY(memo->toPlainText().count(QLatin1Char('\n')) >= 2);
    Click("BtnLinize");
    QCOMPARE(memo->toPlainText(), copied);
    QGuiApplication::clipboard()->clear();
    Click("BtnCopy");
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QVERIFY(dialogs_->messages.isEmpty());
  }

  void CopyOfBlankAreaAndPasteOfNothing() {
    ShowPage("TabAnalyze");
    auto* memo = Find<QPlainTextEdit>("MemoAnalyze");
    memo->setPlainText(QStringLiteral("  \n \n"));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    Click("BtnCopy");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    QGuiApplication::clipboard()->clear();
    Click("BtnPaste");
    QCOMPARE(memo->toPlainText(), QStringLiteral("  \n \n"));
  }

  void AnalyzeOfUnclosedBracesShowsMessage() {
    ShowPage("TabAnalyze");
    auto* memo = Find<QPlainTextEdit>("MemoAnalyze");
    memo->setPlainText(QStringLiteral("x{y"));
    Click("BtnAnalyze");
    QCOMPARE(dialogs_->messages, QStringList(QStringLiteral("\"{ }\" がちゃんと閉じていません")));
    QCOMPARE(memo->toPlainText(), QStringLiteral("x{y"));
    QVERIFY(dialogs_->errors.isEmpty());
  }

  void EnterClicksAnalyzeOnItsPageOnly() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    auto* memo = Find<QPlainTextEdit>("MemoAnalyze");
    memo->setPlainText(QStringLiteral("a{b|c}d"));
    auto* tabs = Find<QTabWidget>("PageControl")->tabBar();

    ShowPage("TabEncrypt");
    QTest::keyClick(Find<QLineEdit>("EditEncryptKey"), Qt::Key_Return);
    WaitForWork();
    QCOMPARE(memo->toPlainText(), QStringLiteral("a{b|c}d"));

    ShowPage("TabAnalyze");
    QTest::keyClick(memo, Qt::Key_Return);  // the area takes Enter as a line break
    QCOMPARE(memo->toPlainText().count(QLatin1Char('\n')), 1);
    memo->setPlainText(QStringLiteral("a{b|c}d"));
    QTest::keyClick(tabs, Qt::Key_Return);
    WaitForWork();
    QVERIFY(memo->toPlainText().count(QLatin1Char('\n')) >= 2);
    QTest::keyClick(Find<QPushButton>("BtnLinize"),
                    Qt::Key_Return);  // a focused button takes Enter itself
    WaitForWork();
    QCOMPARE(memo->toPlainText(), QStringLiteral("a{b|c}d"));
  }

  // ---- Long work on the worker thread

  void LongConvertShowsProgressWithButtonsDisabled() {
    const QString base = MakeLargeCharacter(kLargeLines);
    form_->show();
    WatchProgress();
    dialogs_->confirm_answers = {true};
    QVERIFY(DropFiles(Find<QWidget>("TabConv"), Urls({base})));
    QVERIFY(form_->Busy());  // the drop returned while the work goes on
    QTRY_COMPARE_WITH_TIMEOUT(StatusText(), QStringLiteral("人格データを変換しています…"), 5000);
    WaitForWork();

    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(dialogs_->confirms.size(), 1);
    QVERIFY(seen_.size() >= 3);
    int last = 0;
    for (const Seen& seen : seen_) {
      if (seen.value == 0) continue;  // the reset at the end
      QVERIFY(seen.value > last);
      last = seen.value;
      QVERIFY(!seen.conv_enabled && !seen.add_enabled && !seen.analyze_enabled);
    }
    QVERIFY(last > 50);
    QVERIFY(AllIdleAgain());
    QCOMPARE(StatusText(), QString());  // as it was before
    const auto* report = Find<ReportArea>("MemoConv");
    QVERIFY(report->LineCount() > 7 * kLargeLines / 2);
    QCOMPARE(report->Text().count(QStringLiteral("Open: ")), 7);
    // "{RandomB12}" became "{RandomB:12}" in each block of four lines
    QCOMPARE(ReadFile(Temp("out/Chara/d6.kmd")).size(),
             ReadFile(Temp("big/Chara/d6.txt")).size() + kLargeLines / 4);
  }

  void LongBatchShowsProgressAndStopButton() {
    ShowPage("TabEncrypt");
    form_->show();
    const QStringList paths = MakeBatch(kBatchFiles, kBatchFileBytes);
    const std::string original = ReadFile(paths.first());
    Find<QLineEdit>("EditEncryptKey")->setText(QStringLiteral("key"));
    WatchProgress();
    Click("BtnEncrypt");
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(CheckDoneOrUntouched(paths, original), kBatchFiles);
    QVERIFY(seen_.size() >= 3);
    for (const Seen& seen : seen_) {
      if (seen.value == 0) continue;
      QVERIFY(!seen.conv_enabled && !seen.add_enabled);
      QCOMPARE(seen.encrypt_caption, QStringLiteral("中止(&B)"));
      QVERIFY(!seen.encrypt_shows_check);  // a stop button, not a go-ahead
    }
    QVERIFY(AllIdleAgain());
    QVERIFY(ShowsCheck("BtnEncrypt"));
  }

  void BatchStoppedBetweenFiles() {
    ShowPage("TabEncrypt");
    form_->show();
    const QStringList paths = MakeBatch(kBatchFiles, kBatchFileBytes);
    const std::string original = ReadFile(paths.first());
    Find<QLineEdit>("EditEncryptKey")->setText(QStringLiteral("key"));
    auto* progress = Find<QProgressBar>("ProgressBar");
    QTest::mouseClick(Find<QPushButton>("BtnEncrypt"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, 20000);
    QCOMPARE(Find<QPushButton>("BtnEncrypt")->text(), QStringLiteral("中止(&B)"));
    QTest::mouseClick(Find<QPushButton>("BtnEncrypt"), Qt::LeftButton);
    WaitForWork();

    QCOMPARE(dialogs_->errors, QStringList());
    QVERIFY(dialogs_->messages.isEmpty());  // no completion message
    // A batch replaces its files only once every one is ready: stopped before, it changed none.
    QCOMPARE(CheckDoneOrUntouched(paths, original), 0);
    QCOMPARE(StatusText(), QStringLiteral("中止しました: 変換済み 0 / %1").arg(kBatchFiles));
    QVERIFY(AllIdleAgain());
  }

  // SIGTERM during a batch: every file is left as it was (nothing is replaced before all are
  // ready), no temporary file stays, nothing is asked and the window closes.
  void SignalStopsTheBatchAndClosesTheWindow() {
    ShowPage("TabEncrypt");
    form_->show();
    const QStringList paths = MakeBatch(kBatchFiles, kBatchFileBytes);
    const std::string original = ReadFile(paths.first());
    Find<QLineEdit>("EditEncryptKey")->setText(QStringLiteral("key"));
    int stopped_by = 0;
    {
      const StopWorkOnSignals stop([this, &stopped_by](int signal) {
        stopped_by = signal;
        form_->StopAndClose();
      });
      QTest::mouseClick(Find<QPushButton>("BtnEncrypt"), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(Find<QProgressBar>("ProgressBar")->value() > 0, 20000);
      std::raise(SIGTERM);
      QTRY_COMPARE_WITH_TIMEOUT(stopped_by, SIGTERM, 20000);
      WaitForWork();
    }
    ClearStopRequest();
    QTRY_VERIFY(!form_->isVisible());
    QVERIFY(dialogs_->confirms.isEmpty() && dialogs_->errors.isEmpty() &&
            dialogs_->messages.isEmpty());
    for (const QString& path : paths) {
      QVERIFY(ReadFile(path) == original);
      QVERIFY(!QFile::exists(path.chopped(4) + QStringLiteral(".bak")));
    }
    const QFileInfo first(paths.first());
    for (const QString& name : first.dir().entryList(QDir::Files | QDir::Hidden)) {
      QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));  // no temporary file
    }
  }

  void ClosingWhileWorkingAsksFirst() {
    ShowPage("TabEncrypt");
    form_->show();
    const QStringList paths = MakeBatch(kBatchFiles, kBatchFileBytes);
    const std::string original = ReadFile(paths.first());
    Find<QLineEdit>("EditEncryptKey")->setText(QStringLiteral("key"));
    QTest::mouseClick(Find<QPushButton>("BtnEncrypt"), Qt::LeftButton);
    dialogs_->confirm_answers = {false};
    QVERIFY(!form_->close());  // "no": the work and the window go on
    QCOMPARE(dialogs_->confirms.size(), 1);
    QVERIFY(form_->isVisible());
    QVERIFY(form_->Busy());
    dialogs_->confirm_answers = {true};
    QVERIFY(!form_->close());  // "yes": closes once the file at hand is done
    QVERIFY(form_->isVisible());
    WaitForWork();
    QTRY_VERIFY(!form_->isVisible());
    QCOMPARE(dialogs_->confirms.size(), 2);
    QVERIFY(dialogs_->errors.isEmpty() && dialogs_->messages.isEmpty());
    const int done = CheckDoneOrUntouched(paths, original);
    QVERIFY2(done >= 0 && done < kBatchFiles, qPrintable(QString::number(done)));
  }

  // ---- Kind to the eye

  void ListRowsStatusPanelAndKeyBox() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    ShowPage("TabEncrypt");
    auto* list = Find<QListWidget>("ListEncrypt");
    AddToList({Temp("gjpqy_typing.txt")});
    QVERIFY(list->visualItemRect(list->item(0)).height() >= QFontMetrics(list->font()).height());

    auto* bar = Find<QStatusBar>("StatusBar");
    auto* panel = Find<QLabel>("StatusPanel1");
    QVERIFY(panel->geometry().left() >= Find<QWidget>("StatusPanel0")->geometry().right());
    QVERIFY2(panel->geometry().right() >= bar->width() - 40,
             qPrintable(QString::number(panel->width())));
    const int wide = panel->width();
    form_->SetStatus(
        QString(400, QLatin1Char('x')));  // a long text is cut, not widening the window
    QCoreApplication::processEvents();
    QCOMPARE(panel->width(), wide);
    QCOMPARE(form_->width(), 568);

    auto* key = Find<QLineEdit>("EditEncryptKey");
    QCOMPARE(key->echoMode(), QLineEdit::Password);
    auto* show = Find<QAction>("ShowEncryptKey");
    show->trigger();
    QCOMPARE(key->echoMode(), QLineEdit::Normal);
    show->trigger();
    QCOMPARE(key->echoMode(), QLineEdit::Password);
  }

  // ---- For everyone: keyboard and screen reader

  // The eye is reached by Tab from the key and works with Space; Tab then goes on to the buttons.
  void EyeButtonByKeyboard() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    ShowPage("TabEncrypt");
    auto* key = Find<QLineEdit>("EditEncryptKey");
    key->setFocus();
    QTest::keyClick(key, Qt::Key_Tab);
    auto* eye = Find<QToolButton>("ShowEncryptKeyButton");
    QCOMPARE(QApplication::focusWidget(), eye);
    QTest::keyClick(eye, Qt::Key_Space);
    QCOMPARE(key->echoMode(), QLineEdit::Normal);
    QTest::keyClick(eye, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Find<QPushButton>("ButtonEncryptAdd"));
  }

  // After 削除 the next row is selected, so that 削除 (or the Delete key) goes on removing.
  void DeleteSelectsTheNextRow() {
    form_->show();
    ShowPage("TabEncrypt");
    AddToList({Temp("a.txt"), Temp("b.txt"), Temp("c.txt")});
    auto* list = Find<QListWidget>("ListEncrypt");
    list->setCurrentRow(1);
    Click("ButtonEncryptDelete");
    QCOMPARE(ListItems(), QStringList({Temp("a.txt"), Temp("c.txt")}));
    QCOMPARE(list->selectedItems(), QList<QListWidgetItem*>({list->item(1)}));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(ListItems(), QStringList(Temp("a.txt")));
    QCOMPARE(list->selectedItems(), QList<QListWidgetItem*>({list->item(0)}));
    Click("ButtonEncryptDelete");
    QCOMPARE(ListItems(), QStringList());
    QCOMPARE(dialogs_->open_choices, QList<FileChoice>());
    dialogs_->open_answers = {std::nullopt};
    Click("ButtonEncryptAdd");
    QCOMPARE(dialogs_->open_choices, QList<FileChoice>({FileChoice::kEncryptItem}));
  }

  // Every control a user can work is named and described for a screen reader, on every page.
  void EveryControlIsNamedAndDescribed() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    const QList<QAccessible::Role> interactive = {
        QAccessible::PushButton,   QAccessible::CheckBox,   QAccessible::RadioButton,
        QAccessible::EditableText, QAccessible::List,       QAccessible::Tree,
        QAccessible::Table,        QAccessible::ProgressBar};
    QStringList looked_at;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
      if (node == nullptr) return;
      auto* widget = qobject_cast<QWidget*>(node->object());
      if (widget != nullptr && widget->isVisibleTo(form_.get()) &&
          interactive.contains(node->role())) {
        const QString name = node->text(QAccessible::Name);
        looked_at.append(name);
        QVERIFY2(!name.isEmpty(), qPrintable(widget->metaObject()->className() +
                                             QStringLiteral(" ") + widget->objectName()));
        QVERIFY2(!node->text(QAccessible::Description).isEmpty(), qPrintable(name));
        QVERIFY2(!name.contains(QLatin1Char('&')), qPrintable(name));
      }
      if (widget == nullptr && node->object() != form_.get()) return;  // items and cells
      for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    auto* pages = Find<QTabWidget>("PageControl");
    for (int page = 0; page < pages->count(); ++page) {
      pages->setCurrentIndex(page);
      walk(QAccessible::queryAccessibleInterface(form_.get()));
    }
    for (const char* name : {"詳細", "指摘", "指摘の行", "鍵", "鍵を表示", "対象ファイルリスト",
                             "スクリプト", "ファイルをリストへ追加", "暗号化", "復号"}) {
      QVERIFY2(looked_at.contains(QString::fromUtf8(name)), name);
    }
  }

  // The report reads as one text, line by line.
  void ReportIsReadableText() {
    auto* report = Find<ReportArea>("MemoConv");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(report);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().readOnly);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("詳細"));
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->characterCount(), 0);
    report->AppendLines("Open: a.txt\r\nLine1: 日本");
    report->AppendLines("");
    report->AppendLines("end");
    QCOMPARE(text->text(0, -1), QStringLiteral("Open: a.txt\nLine1: 日本\n\nend"));
    QCOMPARE(text->characterCount(), 26);
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(14, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("Line1: 日本\n"));
    QCOMPARE(start, 12);
    QCOMPARE(end, 22);
    QCOMPARE(text->textAfterOffset(14, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("\n"));
    QCOMPARE(text->textAtOffset(14, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("Line1"));
    QCOMPARE(start, 12);  // a word is looked for inside its line
    QCOMPARE(text->text(20, 26), QStringLiteral("本\n\nend"));

    // Lines appended later are announced as inserted text: the AT-SPI test listens for that.
    report->AppendLines("more\nlines");
    QCOMPARE(text->characterCount(), 37);
    QCOMPARE(text->text(26, 37), QStringLiteral("\nmore\nlines"));
  }

  // Ctrl+Q closes the window as its close button does: at once when idle, asking during work.
  void CtrlQQuitsThroughTheCloseQuestion() {
    ShowPage("TabEncrypt");
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    MakeBatch(kBatchFiles, kBatchFileBytes);
    Find<QLineEdit>("EditEncryptKey")->setText(QStringLiteral("key"));
    QTest::mouseClick(Find<QPushButton>("BtnEncrypt"), Qt::LeftButton);
    dialogs_->confirm_answers = {false};
    QTest::keyClick(form_.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(dialogs_->confirms.size(), 1);
    QVERIFY(form_->isVisible());
    WaitForWork();
    QTest::keyClick(form_.get(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!form_->isVisible());
    QCOMPARE(dialogs_->confirms.size(), 1);
  }

  // The close question goes away when the batch it asked about ends, before anything else is
  // shown (no completion box on top of it); nothing is left to stop, so the window closes.
  void CloseQuestionWithdrawnWhenTheWorkEnds() {
    ShowPage("TabEncrypt");
    form_->show();
    MakeBatch(kBatchFiles, kBatchFileBytes);
    Find<QLineEdit>("EditEncryptKey")->setText(QStringLiteral("key"));
    QTest::mouseClick(Find<QPushButton>("BtnEncrypt"), Qt::LeftButton);
    QVERIFY(!form_->close());  // the question waits for an answer
    QVERIFY(dialogs_->pending_close_answer != nullptr);
    WaitForWork();
    QTRY_VERIFY(!form_->isVisible());
    QCOMPARE(dialogs_->shown.size(), 2);
    QVERIFY(dialogs_->shown[0].startsWith(QStringLiteral("ask: 処理の途中です。")));
    QCOMPARE(dialogs_->shown[1], QStringLiteral("withdrawn"));
    QVERIFY(dialogs_->pending_close_answer == nullptr);
  }

  // A question the work asks (Convert's confirmation) waits while the close question is open:
  // "yes" to closing cancels it unseen, and nothing is written.
  void WorkQuestionWaitsForTheCloseQuestion() {
    const QString base = MakeLargeCharacter(kLargeLines);
    form_->show();
    dialogs_->confirm_answers = {};
    form_->OpenBaseFile(QtToPath(base));
    QVERIFY(!form_->close());
    QVERIFY(dialogs_->pending_close_answer != nullptr);
    // The answer comes from a timer, as a click would: the work may be waiting in its own loop.
    QStringList shown_before_answer;
    QTimer::singleShot(1500, this, [this, &shown_before_answer] {
      shown_before_answer = dialogs_->shown;
      dialogs_->AnswerCloseQuestion(true);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!shown_before_answer.isEmpty(), 20000);
    QCOMPARE(shown_before_answer.size(), 1);  // the confirmation did not come over the question
    WaitForWork();
    QTRY_VERIFY(!form_->isVisible());
    QCOMPARE(dialogs_->shown.size(), 1);
    QVERIFY(!QFile::exists(Temp("out/Chara")));
  }

  // A signal while a box is open (here the Convert confirmation) closes the box as cancelled
  // and ends the window: nothing is written.
  void SignalClosesAnOpenBoxAndTheWindow() {
    const QString base = MakeCharacter();
    TFormMain form;  // Qt's own dialogs
    form.show();
    // The box runs its own loop: the signal's work is done from a timer inside it.
    bool box_seen = false;
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
      if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) == nullptr) return;
      poll.stop();
      box_seen = true;
      form.StopAndClose();
    });
    poll.start();
    form.OpenBaseFile(QtToPath(base));
    QTRY_VERIFY_WITH_TIMEOUT(box_seen && !form.isVisible() && !form.Busy(), 20000);
    QCOMPARE(QDir(Temp("out")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  }

  // A 2.10 base file handed to the window (command line or drop) is diagnosed on Dr.Pelmo and
  // left as it was; a file that is no base file is refused with a message.
  void BaseFileOpensOnItsPage() {
    const QString kmc = Make210Character();
    const std::string before = ReadFile(kmc);
    form_->OpenBaseFile(QtToPath(kmc));
    WaitForWork();
    QCOMPARE(Find<QTabWidget>("PageControl")->currentWidget(), Find<QWidget>("TabDoctor"));
    QVERIFY(Find<QTreeWidget>("ListDoctor")->topLevelItemCount() > 0);
    QCOMPARE(ReadFile(kmc), before);
    QCOMPARE(dialogs_->errors, QStringList());

    ShowPage("TabConv");
    QVERIFY(DropFiles(Find<QWidget>("TabConv"), Urls({kmc})));
    WaitForWork();
    QCOMPARE(Find<QTabWidget>("PageControl")->currentWidget(), Find<QWidget>("TabDoctor"));
    QCOMPARE(Find<ReportArea>("MemoConv")->LineCount(), 0);
    QVERIFY(dialogs_->confirms.isEmpty() && dialogs_->folder_starts.isEmpty());

    ShowPage("TabConv");
    WriteFile(Temp("face.txt"), std::string("GIF89a\0\0", 8));
    QVERIFY(DropFiles(Find<QWidget>("TabConv"), Urls({Temp("face.txt")})));
    WaitForWork();
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY2(dialogs_->errors[0].startsWith(QStringLiteral("ファイル ") + Temp("face.txt") +
                                            QStringLiteral(" は人格基本ファイルではありません")),
             qPrintable(dialogs_->errors[0]));
    QCOMPARE(Find<QTabWidget>("PageControl")->currentWidget(), Find<QWidget>("TabConv"));
    QCOMPARE(Find<ReportArea>("MemoConv")->LineCount(), 0);
  }

  // F1 (ヘルプ → 使い方) opens the Japanese guide in the desktop's browser.
  void F1OpensTheGuide() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_F1);
    QCOMPARE(dialogs_->guides, QStringList(TFormMain::GuidePath()));
    QVERIFY(QFileInfo::exists(TFormMain::GuidePath()));
    QCOMPARE(Find<QAction>("MenuGuide")->text(), QStringLiteral("使い方(&U)"));
  }

  void EscapingErrorShowsErrorBoxAndWindowGoesOn() {
    const QString missing = Temp("missing.txt");
    WriteFile(Temp("ok.txt"), "line\r\n");
    dialogs_->open_answers = {missing};
    Click("ButtonEncryptAdd");
    Find<QLineEdit>("EditEncryptKey")->setText(QStringLiteral("k"));
    Click("BtnEncrypt");
    QCOMPARE(dialogs_->errors,
             QStringList(
                 QStringLiteral("次の問題があるため、どのファイルも変換していません:\nファイル ") +
                 missing + QStringLiteral(" は開けません: No such file or directory.")));
    QVERIFY(dialogs_->messages.isEmpty());

    Find<QListWidget>("ListEncrypt")->setCurrentRow(0);
    Click("ButtonEncryptDelete");
    dialogs_->open_answers = {Temp("ok.txt")};
    Click("ButtonEncryptAdd");
    Click("BtnEncrypt");
    QCOMPARE(dialogs_->errors.size(), 1);
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY(ReadFile(Temp("ok.txt")).rfind("encrypted", 0) == 0);

    dialogs_->open_answers = {Temp("no-such-list.lst")};
    Click("ButtonEncryptReadList");
    QCOMPARE(dialogs_->errors.size(), 2);
    QCOMPARE(ListItems(), QStringList(Temp("ok.txt")));  // a failed read leaves the list
  }
};

QTEST_MAIN(FormMainTest)
#include "form_main_test.moc"
