// The Dr.Pelmo page driven as a user would, with dialogs answered by a fake: its controls, a run
// over a character with findings (on the worker thread, waited for), the line of a chosen
// finding, a re-run over a clean character, a base file that cannot be read, a drop, and growth
// with the window.
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>
#include <memory>
#include <string>

#include "shell/form_main.h"
#include "shell/qt_text.h"
#include "text/cp932.h"
#include "text/file_io.h"
#include "window_test.h"

using namespace kormo;
using kormo::testing::DropFiles;
using kormo::testing::Urls;
using kormo::testing::WriteFile;

namespace {

// Encodes each line as cp932 and ends it with CR LF, the last one too, so the n-th item is line n
// of the file and the line numbers the tests expect can be counted from the list. An empty list
// gives an empty string.
std::string Crlf(std::initializer_list<std::u16string_view> lines) {
  std::string s;
  for (std::u16string_view l : lines) s += EncodeCp932(l) + "\r\n";
  return s;
}

}  // namespace

// Each test queues the fake dialogs' answers first, since a click asks its question before it
// returns, then waits for form_->Busy() to fall before it reads the page. Qt Test runs only the
// private slots as tests; the plain private methods are helpers.
class DoctorPageTest : public kormo::testing::WindowTest {
  Q_OBJECT

 private:
  // Clicks the page's button and waits until the diagnosis it started has ended.
  void Run() {
    // The click has taken the dialog's answer and set Busy() by the time it returns, so the wait
    // below cannot end before the run starts. When the choice is cancelled, nothing starts and the
    // wait ends at once. Waiting turns the event loop, which the worker's result needs to reach
    // the page.
    QTest::mouseClick(Find<QPushButton>("BtnDoctor"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 60000);
  }
  QTreeWidget* List() const { return Find<QTreeWidget>("ListDoctor"); }
  // Column 0 holds only the severity icon and its tooltip, so the cells start at column 1: [0] is
  // the file, [1] its line number as text, [2] the message.
  QStringList Row(int r) const {
    QStringList cells;
    QTreeWidgetItem* item = List()->topLevelItem(r);
    for (int c = 1; c < 4; ++c) cells.append(item->text(c));
    return cells;
  }
  // A 2.10 character, "alice.kmc" with its data files in "Chara": clean unless `broken`, when
  // data02 holds a line with an open brace and an abolished tag, and datac2 is missing.
  QString MakeCharacter(bool broken) {
    // Every call writes the base file and all seven data files again under the same paths, so a
    // later call turns the same character from broken to clean or back, and a removed dc2.kmd
    // returns.
    QDir(dir_->path()).mkpath(QStringLiteral("Chara"));
    const char16_t* names[] = {u"d02.kmd", u"da1.kmd", u"da2.kmd", u"db1.kmd",
                               u"db2.kmd", u"dc1.kmd", u"dc2.kmd"};
    const char16_t* keys[] = {u"data02", u"dataa1", u"dataa2", u"datab1",
                              u"datab2", u"datac1", u"datac2"};
    std::string base = Crlf({u"version", u"210", u"name", u"Alice", u"folder", u"Chara",
                             u"defaultbitmap", u"face.bmp", u"transparentbitmap", u"false"});
    for (int i = 0; i < 7; ++i) {
      base += Crlf({keys[i], names[i]});
      WriteFile(Temp(QStringLiteral("Chara/") + QString::fromUtf16(names[i])),
                Crlf({u"\\0こんにちは\\e"}));
    }
    // Must follow the loop, which has just written clean versions of both files.
    if (broken) {
      WriteFile(Temp("Chara/d02.kmd"), Crlf({u"\\0こんにちは\\e", u"\\0{Topic あ\\e"}));
      QFile::remove(Temp("Chara/dc2.kmd"));
    }
    WriteFile(Temp("alice.kmc"), base);
    return Temp("alice.kmc");
  }

 private slots:
  void init() {
    QVERIFY(OpenWindow());
    Find<QTabWidget>("PageControl")->setCurrentIndex(1);
  }
  void cleanup() { CloseWindow(); }

  void Controls() {
    QCOMPARE(Find<QLabel>("StatusPanel1")->text(), QStringLiteral("ペルモ先生が人格を診断します"));
    QCOMPARE(Find<QLabel>("LabelDoctorExp")->buddy(), List());
    QCOMPARE(Find<QLabel>("LabelDoctorSummary")->pos(), QPoint(256, 24));
    QVERIFY(Find<QLabel>("LabelDoctorSummary")->text().isEmpty());
    QCOMPARE(List()->topLevelItemCount(), 0);
    QCOMPARE(List()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(List()->headerItem()->text(1), QStringLiteral("ファイル"));
    QVERIFY(Find<QPlainTextEdit>("MemoDoctorLine")->isReadOnly());
  }

  void RunShowsSortedFindingsAndSummary() {
    dialogs_->open_answers = {MakeCharacter(true)};
    Run();
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(dialogs_->open_count, 1);
    QCOMPARE(List()->topLevelItemCount(), 3);
    QCOMPARE(Row(0).mid(0, 2), QStringList({QStringLiteral("alice.kmc"), QStringLiteral("24")}));
    QCOMPARE(Row(1).mid(0, 2), QStringList({QStringLiteral("Chara/d02.kmd"), QStringLiteral("2")}));
    QCOMPARE(Row(1)[2], QStringLiteral("{} の数が合っていません [braces]"));
    QCOMPARE(Row(2).mid(0, 2), QStringList({QStringLiteral("Chara/d02.kmd"), QStringLiteral("2")}));
    QVERIFY(!List()->topLevelItem(0)->icon(0).isNull());
    QCOMPARE(List()->topLevelItem(0)->toolTip(0), QStringLiteral("エラー"));
    QCOMPARE(Find<QLabel>("LabelDoctorSummary")->text(),
             QStringLiteral("エラー 3 件、警告 0 件、メモ 0 件"));
  }

  void DiagnosesOnTheWorkerAndTakesNoSecondRunMeanwhile() {
    // The second answer is there to be left over: if the click made during the run were taken, it
    // would be used, raising open_count to 2 and adding an error.
    dialogs_->open_answers = {MakeCharacter(true), Temp("missing.kmc")};
    auto* button = Find<QPushButton>("BtnDoctor");
    QTest::mouseClick(button, Qt::LeftButton);
    // Nothing has been shown yet: the list fills when the interface thread gets the result.
    QVERIFY(form_->Busy());
    QCOMPARE(List()->topLevelItemCount(), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(dialogs_->open_count, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 60000);
    QCOMPARE(List()->topLevelItemCount(), 3);
    QCOMPARE(dialogs_->errors, QStringList());
    QVERIFY(button->isEnabled());
    QCOMPARE(Find<QLabel>("StatusPanel1")->text(), QStringLiteral("ペルモ先生が人格を診断します"));
  }

  void ActivatingAFindingShowsItsLine() {
    dialogs_->open_answers = {MakeCharacter(true)};
    Run();
    QTreeWidgetItem* brace = List()->topLevelItem(1);
    // The signal is emitted directly because the gesture that activates an item depends on the
    // platform's style.
    emit List()->itemActivated(brace, 0);
    const QString shown = Find<QPlainTextEdit>("MemoDoctorLine")->toPlainText();
    // Characters count from 1: in "\0{Topic" the backslash is 1, the zero 2 and the brace 3.
    QVERIFY2(shown.startsWith(QStringLiteral("Chara/d02.kmd 2 行目 3 文字目:\n\\0{Topic あ\\e\n")),
             qPrintable(shown));
    // the brace the finding is about is marked on the line
    const QList<QTextEdit::ExtraSelection> marks =
        Find<QPlainTextEdit>("MemoDoctorLine")->extraSelections();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks[0].cursor.selectedText(), QStringLiteral("{"));
    QVERIFY(shown.contains(QStringLiteral("エラー: {} の数が合っていません")));
    QVERIFY(shown.contains(QStringLiteral("エラー: 廃止されたタグ{Topic}")));
    // the findings of that line are marked, the others not
    QVERIFY(List()->topLevelItem(1)->font(3).bold());
    QVERIFY(List()->topLevelItem(2)->font(3).bold());
    QVERIFY(!List()->topLevelItem(0)->font(3).bold());
  }

  void RerunReplacesTheList() {
    dialogs_->open_answers = {MakeCharacter(true), MakeCharacter(false)};
    Run();
    Run();
    // A clean result is not an empty list: it has one row, which carries the message.
    QCOMPARE(List()->topLevelItemCount(), 1);
    QCOMPARE(Row(0)[2], QStringLiteral("問題は見つかりませんでした"));
    QCOMPARE(Find<QLabel>("LabelDoctorSummary")->text(),
             QStringLiteral("問題は見つかりませんでした"));
    // a cancelled choice keeps the list
    Run();
    QCOMPARE(List()->topLevelItemCount(), 1);
  }

  void RerunAndF5DiagnoseTheSameFileAgain() {
    const QString base = MakeCharacter(true);
    dialogs_->open_answers = {base};
    // Before the first run there is no file to diagnose again.
    QVERIFY(!Find<QPushButton>("BtnDoctorRerun")->isEnabled());
    Run();
    QCOMPARE(Find<QLabel>("LabelDoctorFile")->text(), QStringLiteral("alice.kmc"));
    QCOMPARE(Find<QLabel>("LabelDoctorFile")->toolTip(), base);
    QCOMPARE(List()->topLevelItemCount(), 3);
    MakeCharacter(false);  // the author fixes the character
    QTest::mouseClick(Find<QPushButton>("BtnDoctorRerun"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 60000);
    QCOMPARE(List()->topLevelItemCount(), 1);
    MakeCharacter(true);
    // The window has to be visible for the list to take the keyboard focus that F5 is sent to.
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 60000);
    QCOMPARE(List()->topLevelItemCount(), 3);
    // Both re-runs reuse the remembered path; only the first run asked for a file.
    QCOMPARE(dialogs_->open_count, 1);
  }

  void CopiesAndSavesTheFindings() {
    dialogs_->open_answers = {MakeCharacter(true)};
    Run();
    QTest::mouseClick(Find<QPushButton>("BtnDoctorCopy"), Qt::LeftButton);
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(copied.size(), 4);  // three findings and the end of the last line
    // The copy keeps the list's order, so [1] is the brace finding. Only the end is compared
    // because more text precedes "Chara" on the line.
    QVERIFY2(copied[1].endsWith(
                 QStringLiteral("Chara/d02.kmd:2:3: error: {} の数が合っていません [braces]")),
             qPrintable(copied[1]));
    // One answer per click: the .json name gives one JSON object per line, the .txt name the same
    // text as the copy.
    dialogs_->save_answers = {Temp("findings.json"), Temp("findings.txt")};
    QTest::mouseClick(Find<QPushButton>("BtnDoctorSave"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("BtnDoctorSave"), Qt::LeftButton);
    QCOMPARE(dialogs_->errors, QStringList());
    QFile json(Temp("findings.json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    const QList<QByteArray> objects = json.readAll().split('\n');
    QCOMPARE(objects.size(), 4);
    QVERIFY(objects[0].startsWith("{\"version\":1,"));
    QFile text(Temp("findings.txt"));
    QVERIFY(text.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(text.readAll()), QGuiApplication::clipboard()->text());
  }

  void FixesAfterAConfirmationListingTheFiles() {
    const QString base = MakeCharacter(false);
    // Two findings in da1.kmd can be mended, the old variable form and the ".gif" name; the open
    // brace in db1.kmd cannot. So the confirmation names da1.kmd alone, and one of the three
    // findings outlives the fix.
    WriteFile(Temp("Chara/da1.kmd"), Crlf({u"{$name}さん", u"face.gif"}));
    WriteFile(Temp("Chara/db1.kmd"), Crlf({u"{a"}));
    dialogs_->open_answers = {base};
    Run();
    QCOMPARE(List()->topLevelItemCount(), 3);
    auto* fix = Find<QPushButton>("BtnDoctorFix");
    QVERIFY(fix->isEnabled());
    QTest::mouseClick(fix, Qt::LeftButton);  // Cancel: nothing written
    QCOMPARE(dialogs_->confirms.size(), 1);
    QCOMPARE(dialogs_->confirms[0],
             QStringLiteral(
                 "次のファイルの、指摘のある行を直します。よろしいですか？\n\nChara/da1.kmd"));
    QCOMPARE(ReadFileBytes(QtToPath(Temp("Chara/da1.kmd"))), Crlf({u"{$name}さん", u"face.gif"}));
    // With no answer queued, the first click counted as Cancel; this one lets the second click
    // write.
    dialogs_->confirm_answers = {true};
    QTest::mouseClick(fix, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 60000);
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(ReadFileBytes(QtToPath(Temp("Chara/da1.kmd"))), Crlf({u"{$:name}さん", u"face.bmp"}));
    // the list shows what is left, which no fix mends
    QCOMPARE(List()->topLevelItemCount(), 1);
    QCOMPARE(Row(0)[0], QStringLiteral("Chara/db1.kmd"));
    QCOMPARE(dialogs_->confirms.size(), 2);
  }

  void UnreadableBaseFileIsAnErrorAndClearsTheList() {
    dialogs_->open_answers = {MakeCharacter(true), Temp("missing.kmc")};
    // The first run fills the list, so the empty list below shows that the failed second run
    // cleared it.
    Run();
    Run();
    QCOMPARE(dialogs_->errors,
             QStringList(QStringLiteral("ファイル %1 は開けません: No such file or directory.")
                             .arg(Temp("missing.kmc"))));
    QCOMPARE(List()->topLevelItemCount(), 0);
    QVERIFY(Find<QLabel>("LabelDoctorSummary")->text().isEmpty());
  }

  void DropDiagnoses() {
    // A scroll area gets its drops through the viewport, so the event goes there and not to the
    // list itself.
    QVERIFY(DropFiles(List()->viewport(), Urls({MakeCharacter(true)})));
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy(), 60000);
    QCOMPARE(List()->topLevelItemCount(), 3);
    QCOMPARE(dialogs_->open_count, 0);
  }

  void GrowsWithTheWindow() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->resize(568, 466);
    // Lets the pending layout work finish, so that the geometry read next belongs to the new size.
    QCoreApplication::processEvents();
    auto* split = Find<QSplitter>("SplitDoctor");
    const QRect before = split->geometry();
    const QRect button = Find<QPushButton>("BtnDoctor")->geometry();
    form_->resize(568 + 100, 466 + 80);
    QCoreApplication::processEvents();
    // The top left corner stays put while the right edge moves by 100 and the bottom by 80, the
    // same amounts as the window.
    QCOMPARE(split->geometry(), before.adjusted(0, 0, 100, 80));
    QCOMPARE(Find<QPushButton>("BtnDoctor")->geometry(), button);
  }
};

// The .moc included below holds the meta-object code for the Q_OBJECT class in this .cpp, so it
// has to come after the class.
QTEST_MAIN(DoctorPageTest)
#include "doctor_page_test.moc"
