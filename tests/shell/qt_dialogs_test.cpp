// Qt's own dialogs as the window shows them, answered from a timer: the plain message box, the
// information dialog, the error display, the shared open dialog and the save dialog. Runs with
// empty configuration and data folders and checks that they stay empty: nothing is remembered.
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <fstream>
#include <functional>
#include <string>

#include "shell/dialogs.h"
#include "shell/file_choice_dialog.h"
#include "shell/form_main.h"
#include "shell/start_up.h"

using namespace kormo;

namespace {

// Opens each dialog through QtDialogs or the main window's buttons and checks both what the user
// sees and what the caller gets back. A blocking dialog goes through AnswerModal: a timer queued
// beforehand acts on the dialog from inside its own event loop, copies what it needs into locals
// of the test, and the comparisons follow once the dialog has closed. The close question does not
// block, so its test polls instead. main points the XDG folders at a temporary home before Qt
// starts, and the last slot reads them back through this pointer, so slot order matters.
QTemporaryDir* g_home = nullptr;  // XDG_CONFIG_HOME and XDG_DATA_HOME live in here

// Runs `answer` on the modal dialog once `open` has shown it; `open` returns when it is answered.
void AnswerModal(const std::function<void(QWidget*)>& answer, const std::function<void()>& open) {
  // The timer callback holds this flag and both arguments by reference, so `open` has to run an
  // event loop and come back only after the callback is done.
  bool answered = false;
  // Queued before `open` is called, because `open` blocks; the zero delay makes it fire as soon as
  // the dialog's event loop turns.
  QTimer::singleShot(0, [&] {
    // The callback may run before the dialog is up, so it polls for up to 5000 ms, processing
    // events meanwhile so that the dialog can appear.
    QWidget* modal = nullptr;
    (void)QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; },
                          5000);
    // Set before the null check: it records that the callback ran, not that a dialog was found.
    answered = true;
    if (modal == nullptr) return;
    answer(modal);
    // QVERIFY in `answer` returns from that lambda alone, which would leave the dialog open and
    // `open` blocked.
    if (modal->isVisible()) {  // a failed check: do not leave the test hanging
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
  });
  open();
  QVERIFY(answered);
}

// What a message box showed, copied out so that it can be compared after the box has closed.
struct BoxSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::TextFormat format = Qt::AutoText;
  QStringList buttons;
};

// Call this before clicking anything: the box may be gone once it is answered. The braces fill the
// fields in declaration order, with the button texts added afterwards.
BoxSeen Look(QMessageBox* box) {
  BoxSeen seen{box->windowTitle(), box->text(), box->icon(), box->textFormat(), {}};
  for (QAbstractButton* button : box->buttons()) seen.buttons.append(button->text());
  return seen;
}

// Matches the whole visible text, so callers pass the translated caption, such as キャンセル; gives
// null when no button has it.
QAbstractButton* ButtonOf(QMessageBox* box, const QString& text) {
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// Types a name into the file dialog's name box and presses Enter, as a user would.
void TypeFileName(QFileDialog* dialog, const QString& name) {
  // This is the object name Qt gives the name box in its own file dialog; a platform's native
  // dialog would have no such child widget.
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(edit != nullptr);
  edit->setFocus();
  QTest::keyClicks(edit, name);
  QTest::keyClick(edit, Qt::Key_Return);
}

// Lists folders as well as files, hidden ones included, at every depth, so that even an empty
// subfolder or a dotfile counts as something left behind.
QStringList FilesUnder(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found.append(it.next());
  return found;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and runs a slot once per row
// where one of the same name ending in _data exists.
class QtDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void QtTextsAreJapanese() {
    // translate() gives back the source text when no installed translator knows it, so a missing
    // translation would show here as "Cancel".
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    // The file dialog's kind column, which Qt's translations lack.
    const QAbstractFileIconProvider kinds;
    // The temporary folder serves as a folder sure to exist, since the kind is worked out from
    // what the path refers to.
    QCOMPARE(kinds.type(QFileInfo(QDir::tempPath())), QStringLiteral("フォルダ"));
  }

  // A short text makes a narrow box, and the window manager would cut its caption.
  void ShortMessageKeepsItsCaptionWhole() {
    QtDialogs dialogs;
    // Starts at 0, so the width check fails if the dialog was never reached.
    int width = 0;
    AnswerModal(
        [&](QWidget* modal) {
          width = modal->width();
          qobject_cast<QDialog*>(modal)->accept();
        },
        [&] { dialogs.ShowMessage(nullptr, QStringLiteral("\"{ }\" がちゃんと閉じていません")); });
    // Measured in the application font, then given 120 pixels of slack: a caption 110 pixels wide
    // calls for a box of at least 230.
    const int caption =
        QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Kormo Utilities"));
    QVERIFY2(width >= caption + 120, qPrintable(QString::number(width)));
  }

  // The close question does not wait: it answers later, or is taken away unanswered.
  void CloseQuestionAnsweredOrWithdrawn() {
    QtDialogs dialogs;
    QWidget owner;
    owner.show();
    QList<bool> answers;
    // Looks the box up anew on each call instead of keeping a pointer, since the box may be
    // deleted once answered or withdrawn. It has to be a child of `owner` to be found.
    const auto find_box = [&owner] {
      return owner.findChild<QMessageBox*>(QStringLiteral("CloseQuestion"));
    };
    dialogs.AskToClose(&owner, QStringLiteral("止めますか?"),
                       [&](bool stop) { answers.append(stop); });
    QTRY_VERIFY(find_box() != nullptr && find_box()->isVisible());
    // The comparison after this does not wait, so the answer has to arrive during the click
    // itself.
    ButtonOf(find_box(), QStringLiteral("OK"))->click();
    QCOMPARE(answers, QList<bool>({true}));

    dialogs.AskToClose(&owner, QStringLiteral("止めますか?"),
                       [&](bool stop) { answers.append(stop); });
    QTRY_VERIFY(find_box() != nullptr && find_box()->isVisible());
    dialogs.WithdrawCloseQuestion();
    // Either outcome will do, a hidden box or a deleted one; the null test comes first so that a
    // deleted box is not dereferenced.
    QTRY_VERIFY(find_box() == nullptr || !find_box()->isVisible());
    QCOMPARE(answers, QList<bool>({true}));  // no answer for a withdrawn question
  }

  void PlainMessageBox() {
    QtDialogs dialogs;
    BoxSeen seen;
    AnswerModal(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          QVERIFY(box != nullptr);
          seen = Look(box);
          ButtonOf(box, QStringLiteral("OK"))->click();
        },
        [&] { dialogs.ShowMessage(nullptr, QStringLiteral("<b>a</b>\nb")); });
    QCOMPARE(seen.title, QStringLiteral("Kormo Utilities"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList(QStringLiteral("OK")));
    // text() returns the string as it was set, whatever the format, so this shows only that
    // nothing was escaped or stripped; the format check covers how it is drawn.
    QCOMPARE(seen.text, QStringLiteral("<b>a</b>\nb"));
    QCOMPARE(seen.format, Qt::PlainText);  // markup in a message shows as written
  }

  void ErrorDisplay() {
    QtDialogs dialogs;
    BoxSeen seen;
    AnswerModal(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          QVERIFY(box != nullptr);
          seen = Look(box);
          // QMessageBox takes its only button as the escape button, so Escape closes this box
          // although it has no Cancel.
          QTest::keyClick(box, Qt::Key_Escape);
        },
        [&] { dialogs.ShowError(nullptr, QStringLiteral("ファイル x は開けません.")); });
    QCOMPARE(seen.title, QStringLiteral("Kormo Utilities"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QStringList(QStringLiteral("OK")));
    QCOMPARE(seen.text, QStringLiteral("ファイル x は開けません."));
  }

  // `how` is either the exact text of a button to click or one of the words "escape" and "close",
  // which InformationDialog handles separately.
  void InformationDialog_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("result");
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("Cancel") << "キャンセル" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("closed") << "close" << false;
  }
  void InformationDialog() {
    QFETCH(QString, how);
    QFETCH(bool, result);
    QtDialogs dialogs;
    BoxSeen seen;
    // Starts as the opposite of the expected result, so the comparison can pass only with a value
    // that Confirm returned.
    bool answer = !result;
    AnswerModal(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          QVERIFY(box != nullptr);
          seen = Look(box);
          if (how == QLatin1String("escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
          } else if (how == QLatin1String("close")) {
            box->close();
          } else {
            ButtonOf(box, how)->click();
          }
        },
        [&] { answer = dialogs.Confirm(nullptr, QStringLiteral("書き出しますか")); });
    QCOMPARE(answer, result);
    QCOMPARE(seen.title, QStringLiteral("情報"));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QCOMPARE(seen.buttons, QStringList({QStringLiteral("OK"), QStringLiteral("キャンセル")}));
  }

  // The rows fix a rule on the last character: above '.' (U+002E) a period is added, at or below
  // it nothing is. So "a/" gains one, '/' being U+002F, while '!' (U+0021) and a blank (U+0020) do
  // not. Empty text stays empty.
  void ErrorDisplayText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letter") << "abc"
                            << "abc.";
    QTest::newRow("period") << "abc."
                            << "abc.";
    QTest::newRow("below period") << "abc!"
                                  << "abc!";
    QTest::newRow("blank") << "abc "
                           << "abc ";
    QTest::newRow("slash, above period") << "a/"
                                         << "a/.";
    QTest::newRow("japanese") << "開けません"
                              << "開けません.";
    // The emoji takes two UTF-16 units, D83D DE00. The last one is far above '.', and the period
    // has to follow the whole pair.
    QTest::newRow("outside the BMP") << "x😀"
                                     << "x😀.";
  }
  void ErrorDisplayText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The qualifier is needed: inside the class the plain name means this slot, which hides the
    // function under test.
    QCOMPARE(kormo::ErrorDisplayText(message), shown);
  }

  // The window's own dialogs: the shared open dialog's filter and options, then the save dialog.
  void FileDialogsOfTheWindow() {
    QTemporaryDir dir;
    // One file for each extension the filters tell apart, c.dat matching only the last filter, and
    // one in a subfolder to step into.
    for (const char* name : {"a.kmc", "b.txt", "c.dat", "d.kmd", "sub/e.txt"}) {
      QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
      QFile file(dir.filePath(QString::fromLatin1(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A name an archive made on Windows leaves behind: cp932 bytes, not UTF-8. Qt's own dialog
    // cannot list it at all.
    const std::string odd_name = "\x83\x65\x83\x58\x83\x67.txt";
    // Joined as bytes, because a QString made from the odd name would lose the bytes that are not
    // UTF-8.
    const std::string odd_path = QFile::encodeName(dir.path()).toStdString() + "/" + odd_name;
    std::ofstream(odd_path) << "x";
    const QString odd_shown = QString::fromUtf8("\uFFFDe\uFFFDX\uFFFDg.txt");

    TFormMain form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* list = form.findChild<QListWidget*>(QStringLiteral("ListEncrypt"));

    QStringList captions, shown_first, shown_second, shown_third, shown_fourth, shown_sub;
    AnswerModal(
        [&](QWidget* modal) {
          auto* dialog = qobject_cast<FileChoiceDialog*>(modal);
          QVERIFY(dialog != nullptr);
          auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("ChooserFilter"));
          for (int i = 0; i < filters->count(); ++i) captions.append(filters->itemText(i));
          auto* location = dialog->findChild<QLineEdit*>(QStringLiteral("ChooserLocation"));
          location->setFocus();
          // Typing then replaces the folder already shown instead of adding to it.
          location->selectAll();
          QTest::keyClicks(location, dir.path());
          QTest::keyClick(location, Qt::Key_Return);
          QVERIFY(dialog->isVisible());  // Enter in the location opens the folder, nothing more
          auto* view = dialog->findChild<QListWidget*>(QStringLiteral("ChooserList"));
          // Reads the view afresh on each call, so it has to be called again after every change of
          // filter or folder.
          const auto names = [view] {
            QStringList seen;
            for (int r = 0; r < view->count(); ++r) seen.append(view->item(r)->text());
            return seen;
          };
          shown_first = names();
          filters->setCurrentIndex(1);
          shown_second = names();
          filters->setCurrentIndex(2);
          shown_third = names();
          filters->setCurrentIndex(3);
          shown_fourth = names();
          // Into the folder with Enter, and up again.
          view->setFocus();
          // Row 0 is the folder "sub", as folders are listed ahead of files; the comparisons below
          // rely on that too.
          view->setCurrentRow(0);
          QTest::keyClick(view, Qt::Key_Return);
          shown_sub = names();
          dialog->findChild<QToolButton*>(QStringLiteral("ChooserUp"))->click();
          // Two files at once, the odd name among them.
          view->clearSelection();
          for (int r = 0; r < view->count(); ++r) {
            const QString text = view->item(r)->text();
            // Picked by text, not row. The odd file can be matched only by its replacement form,
            // which is what the list displays.
            if (text == odd_shown || text == QStringLiteral("b.txt"))
              view->item(r)->setSelected(true);
          }
          dialog->findChild<QPushButton*>(QStringLiteral("ChooserOpen"))->click();
        },
        [&] { form.findChild<QPushButton*>(QStringLiteral("ButtonEncryptAdd"))->click(); });
    QCOMPARE(captions, QStringList({QStringLiteral("暗号化できるファイル (*.txt *.kmd *.kmc)"),
                                    QStringLiteral("テキストファイル (*.txt)"),
                                    QStringLiteral("人格データファイル (*.kmd)"),
                                    QStringLiteral("すべてのファイル (*)")}));
    const QString sub = QStringLiteral("sub");
    // No filter hides the folder. c.dat is absent here, and the odd name counts as a *.txt file
    // although its stem is unreadable.
    QCOMPARE(shown_first, QStringList({sub, QStringLiteral("a.kmc"), QStringLiteral("b.txt"),
                                       QStringLiteral("d.kmd"), odd_shown}));
    QCOMPARE(shown_second, QStringList({sub, QStringLiteral("b.txt"), odd_shown}));
    QCOMPARE(shown_third, QStringList({sub, QStringLiteral("d.kmd")}));
    QCOMPARE(shown_fourth,
             QStringList({sub, QStringLiteral("a.kmc"), QStringLiteral("b.txt"),
                          QStringLiteral("c.dat"), QStringLiteral("d.kmd"), odd_shown}));
    QCOMPARE(shown_sub, QStringList(QStringLiteral("e.txt")));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), dir.filePath(QStringLiteral("b.txt")));
    // The window shows the replacement characters too; the saved list further down shows that the
    // real bytes were kept behind them.
    QCOMPARE(list->item(1)->text(), dir.path() + QLatin1Char('/') + odd_shown);

    // The filter and the folder chosen last come back while the window is open.
    QString filter_again, folder_again;
    // Filter index 3 was the last one set, and the trip into "sub" was undone by ChooserUp, so the
    // test folder itself is expected.
    AnswerModal(
        [&](QWidget* modal) {
          filter_again =
              modal->findChild<QComboBox*>(QStringLiteral("ChooserFilter"))->currentText();
          folder_again = modal->findChild<QLineEdit*>(QStringLiteral("ChooserLocation"))->text();
          qobject_cast<QDialog*>(modal)->reject();
        },
        [&] { form.findChild<QPushButton*>(QStringLiteral("ButtonEncryptAdd"))->click(); });
    QCOMPARE(filter_again, QStringLiteral("すべてのファイル (*)"));
    QCOMPARE(folder_again, dir.path());
    QCOMPARE(list->count(), 2);  // cancelled: nothing added

    // Starts as the opposite mode, so the check proves that the save dialog was reached.
    QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptOpen;
    AnswerModal(
        [&](QWidget* modal) {
          auto* dialog = qobject_cast<QFileDialog*>(modal);
          QVERIFY(dialog != nullptr);
          accept_mode = dialog->acceptMode();
          TypeFileName(dialog, QStringLiteral("saved.lst"));
        },
        [&] { form.findChild<QPushButton*>(QStringLiteral("ButtonEncryptSaveList"))->click(); });
    QCOMPARE(accept_mode, QFileDialog::AcceptSave);
    // Only a bare name was typed, so the file is found here only if the save dialog opened in the
    // folder used last.
    QFile saved(dir.filePath(QStringLiteral("saved.lst")));
    // Opened without QIODevice::Text, which would turn each \r\n into \n and hide the line ends
    // being checked.
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The list names the odd file by its real bytes.
    QCOMPARE(saved.readAll(),
             (dir.filePath(QStringLiteral("b.txt")) + QStringLiteral("\r\n")).toUtf8() +
                 QByteArray::fromStdString(odd_path + "\r\n"));
  }

  // The folder dialog that asks where Convert writes: Japanese, folders only, opening where it is
  // told each time.
  void FolderDialog() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a/inner")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("b")));
    QtDialogs dialogs;
    QString title, opened_in, accept_text;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool dirs_only = false;
    std::optional<QString> chosen;
    AnswerModal(
        [&](QWidget* modal) {
          auto* dialog = qobject_cast<QFileDialog*>(modal);
          QVERIFY(dialog != nullptr);
          // The button box looked up below exists only in Qt's own dialog, not in a native one.
          QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
          title = dialog->windowTitle();
          mode = dialog->fileMode();
          dirs_only = dialog->testOption(QFileDialog::ShowDirsOnly);
          opened_in = dialog->directory().absolutePath();
          auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
          QVERIFY(buttons != nullptr);
          accept_text = buttons->button(QDialogButtonBox::Open)->text();
          // Moves into the inner folder and selects nothing there, so Open has to accept the
          // folder being shown.
          dialog->setDirectory(dir.filePath(QStringLiteral("a/inner")));
          buttons->button(QDialogButtonBox::Open)->click();
        },
        [&] { chosen = dialogs.ChooseFolder(nullptr, dir.filePath(QStringLiteral("a"))); });
    QCOMPARE(title, QStringLiteral("書き出し先フォルダの選択"));
    QCOMPARE(mode, QFileDialog::Directory);
    QVERIFY(dirs_only);
    QCOMPARE(opened_in, dir.filePath(QStringLiteral("a")));
    QCOMPARE(accept_text, QStringLiteral("選択(&C)"));
    QCOMPARE(chosen, std::optional<QString>(dir.filePath(QStringLiteral("a/inner"))));

    // The next one opens where it is told, not where the last one ended; cancelling gives nothing.
    AnswerModal(
        [&](QWidget* modal) {
          auto* dialog = qobject_cast<QFileDialog*>(modal);
          QVERIFY(dialog != nullptr);
          opened_in = dialog->directory().absolutePath();
          dialog->reject();
        },
        [&] { chosen = dialogs.ChooseFolder(nullptr, dir.filePath(QStringLiteral("b"))); });
    QCOMPARE(opened_in, dir.filePath(QStringLiteral("b")));
    // `chosen` still held a/inner from the first dialog, so the cancelled call must really have
    // returned an empty value.
    QCOMPARE(chosen, std::nullopt);
  }

  // Runs last: every dialog above has been opened and closed.
  void NothingRemembered() {
    // An empty list means that not even a settings folder was created in the place main prepared.
    QCOMPARE(FilesUnder(g_home->filePath(QStringLiteral("config"))), QStringList());
    QCOMPARE(FilesUnder(g_home->filePath(QStringLiteral("data"))), QStringList());
  }
};

// Written out instead of using QTEST_MAIN because the environment has to be set before
// QApplication exists. `home` is declared first and so destroyed last, after the application and
// the test that use its folders.
int main(int argc, char* argv[]) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  g_home = &home;
  QDir(home.path()).mkpath(QStringLiteral("config"));
  QDir(home.path()).mkpath(QStringLiteral("data"));
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
  QApplication app(argc, argv);
  // The slots expect Japanese texts and nothing else here sets them up, so this has to come before
  // qExec.
  PrepareApplication(app);
  QtDialogsTest test;
  // qExec returns 0 when all checks pass, which makes its result usable as the exit status.
  return QTest::qExec(&test, argc, argv);
}

#include "qt_dialogs_test.moc"
