// Saves a PNG of each page of the window, of the About box and of the other dialogs into the
// folder given as the only argument. Used by tools/screenshot to look at the window.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "shell/dialogs.h"
#include "shell/form_main.h"
#include "shell/qt_text.h"
#include "shell/start_up.h"
#include "text/cp932.h"
#include "text/file_io.h"

namespace {

// Runs the event loop for `ms` milliseconds, so that layout and painting queued by earlier calls
// are dealt with before a picture is taken. The loop is also the timer's context, so the timer
// cannot outlive it.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Lets the work the window started on its worker thread run to its end.
void WaitForWork(const kormo::TFormMain& form) {
  while (form.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The path goes to stdout only once the file is written; a failure goes to stderr and lets the
// caller carry on.
bool Save(QWidget& widget, const QString& file) {
  if (widget.grab().save(file)) {
    std::printf("%s\n", qPrintable(file));
    return true;
  }
  std::fprintf(stderr, "kormo-screenshot: cannot write %s\n", qPrintable(file));
  return false;
}

// Opens a modal dialog with `open`, saves it once it shows, then closes it.
bool SaveModal(const QString& file, const std::function<void()>& open) {
  bool saved = false;
  // The timer is armed before `open`, because `open` returns only when its dialog closes; the
  // lambda runs inside the dialog's own event loop. It refers to `saved` and `file` of this call,
  // so `open` must still be running when the 500 ms are up. Without a modal widget at that moment
  // nothing is saved and the result is false.
  QTimer::singleShot(500, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr) saved = Save(*modal, file);
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  });
  open();
  return saved;
}

// Qt's dialogs, except that the open dialog first answers with a few sample paths, so that the
// Encrypt list shows items.
class SampleDialogs final : public kormo::Dialogs {
 public:
  // A queue shared by OpenFile and ChooseFilesToAdd: each answer takes the first path away, and
  // once it is empty the calls go to Qt's dialogs. It must therefore be used up before the picture
  // of the open dialog is taken.
  QStringList samples = {QStringLiteral("/home/author/chara/talk.txt"),
                         QStringLiteral("/home/author/キャラ/会話データ.txt")};
  std::optional<QString> OpenFile(QWidget* parent, kormo::FileChoice choice) override {
    if (!samples.isEmpty()) return samples.takeFirst();
    return qt_.OpenFile(parent, choice);
  }
  std::vector<std::string> ChooseFilesToAdd(QWidget* parent) override {
    if (!samples.isEmpty()) return {QFile::encodeName(samples.takeFirst()).toStdString()};
    return qt_.ChooseFilesToAdd(parent);
  }
  std::optional<QString> SaveFile(QWidget* parent) override { return qt_.SaveFile(parent); }
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& start) override {
    return qt_.ChooseFolder(parent, start);
  }
  void ShowMessage(QWidget* parent, const QString& text) override { qt_.ShowMessage(parent, text); }
  bool Confirm(QWidget* parent, const QString& text) override {
    if (cancel_next_confirm) {  // the sample conversion only reports
      // Cleared at once, so one question is answered with no and a later one, such as that of
      // confirm.png, reaches Qt's dialog.
      cancel_next_confirm = false;
      return false;
    }
    return qt_.Confirm(parent, text);
  }
  bool cancel_next_confirm = false;
  void ShowError(QWidget* parent, const QString& text) override { qt_.ShowError(parent, text); }
  void AskToClose(QWidget* parent, const QString& text,
                  std::function<void(bool)> answered) override {
    qt_.AskToClose(parent, text, std::move(answered));
  }
  void WithdrawCloseQuestion() override { qt_.WithdrawCloseQuestion(); }
  bool OpenGuide(const QString& path) override { return qt_.OpenGuide(path); }

 private:
  kormo::QtDialogs qt_;
};

// A small 2.10 character with a few problems in `dir`, for the Dr.Pelmo page; returns its base
// file.
QString WriteSampleCharacter(const QTemporaryDir& dir) {
  // Creates the Alice folder on each call; mkpath also succeeds when it exists, so the files can
  // be written in any order.
  const auto write = [&dir](const QString& name, std::u16string_view text) {
    QDir(dir.path()).mkpath(QStringLiteral("Alice"));
    kormo::WriteFileAtomic(kormo::QtToPath(dir.filePath(name)), kormo::EncodeCp932(text));
  };
  // Key and value lines alternate: folder / Alice names the folder the .kmd files go into, data02
  // / talk.kmd one of those files.
  write(QStringLiteral("alice.kmc"),
        u"version\r\n210\r\nname\r\nアリス\r\nfolder\r\nAlice\r\ndefaultbitmap\r\nalice.bmp\r\n"
        u"transparentbitmap\r\nfalse\r\ndata02\r\ntalk.kmd\r\ndataa1\r\na1.kmd\r\ndataa2\r\n"
        u"a2.kmd\r\ndatab1\r\nb1.kmd\r\ndatab2\r\nb2.kmd\r\ndatac1\r\nc1.kmd\r\ndatac2\r\n"
        u"c2.kmd\r\n");
  // The second line opens a brace with {Topic that it never closes, and the fourth names face.gif,
  // which is not written here.
  write(QStringLiteral("Alice/talk.kmd"),
        u"\\0こんにちは、{$:name}さん。\\e\r\n"
        u"\\0{Topic 今日の話題は何にしようかな\\e\r\n"
        u"\"*おはよう\",\"\\0おはよう！\\e\"\r\n"
        u"\\0{face.gif}やっほー\\e\r\n");
  write(QStringLiteral("Alice/a1.kmd"), u"\\0あ\\e\n\\0い\\e\n");
  // c2.kmd is left out although alice.kmc names it under datac2, so the sample refers to a file
  // that is missing.
  for (const char* name : {"a2", "b1", "b2", "c1"}) {
    write(QStringLiteral("Alice/%1.kmd").arg(QLatin1String(name)), u"\\0line\\e\r\n");
  }
  return dir.filePath(QStringLiteral("alice.kmc"));
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: kormo-screenshot OUTPUT-FOLDER [BASE-FILE]\n");
    return 1;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  kormo::PrepareApplication(app);
  // Declared before the form, which keeps to its address, so that it is destroyed after the form.
  SampleDialogs dialogs;
  kormo::TFormMain form(&dialogs);
  form.show();
  Settle(500);
  const auto click = [&form](const char* name) {
    form.findChild<QPushButton*>(QString::fromLatin1(name))->click();
  };
  if (argc == 3) {  // the Convert page's report of a sample character; nothing is written
    dialogs.cancel_next_confirm = true;
    form.OpenBaseFile(std::filesystem::absolute(argv[2]));
    WaitForWork(form);
  }
  click("ButtonEncryptAdd");
  click("ButtonEncryptAdd");
  const QTemporaryDir character;
  // Appended only now, so that the clicks above get the two sample paths and BtnDoctor gets the
  // base file.
  dialogs.samples.append(WriteSampleCharacter(character));
  click("BtnDoctor");
  WaitForWork(form);
  auto* findings = form.findChild<QTreeWidget*>(QStringLiteral("ListDoctor"));
  // Picks the second finding; with fewer than two the selection stays as it is.
  if (findings->topLevelItemCount() > 1) findings->setCurrentItem(findings->topLevelItem(1));
  QGuiApplication::clipboard()->setText(QStringLiteral("\\0{\\1\\s[0]あ|い{う|え}}お"));
  click("BtnPaste");
  click("BtnAnalyze");
  WaitForWork(form);

  bool ok = true;
  auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    Settle(200);
    // `&=` calls Save whatever `ok` holds, where `&&` would skip it after a failure, so one lost
    // picture does not cost the later ones. With i = 0 the name starts with page-0-, followed by
    // the page's object name.
    ok &= Save(
        form,
        out.filePath(QStringLiteral("page-%1-%2.png").arg(i).arg(pages->widget(i)->objectName())));
  }
  ok &= SaveModal(out.filePath(QStringLiteral("about.png")),
                  [&] { form.findChild<QAction*>(QStringLiteral("MenuAbout"))->trigger(); });
  ok &= SaveModal(out.filePath(QStringLiteral("open-dialog.png")), [&] {
    form.findChild<QPushButton*>(QStringLiteral("ButtonEncryptAdd"))->click();
  });
  ok &= SaveModal(out.filePath(QStringLiteral("folder-dialog.png")),
                  [&] { dialogs.ChooseFolder(&form, QDir::homePath()); });
  ok &= SaveModal(out.filePath(QStringLiteral("confirm.png")), [&] {
    dialogs.Confirm(
        &form,
        QStringLiteral(
            "データファイルの解析が終わりました。\nOKボタンを押せばファイルを書き出します。"));
  });
  ok &= SaveModal(out.filePath(QStringLiteral("error.png")), [&] {
    dialogs.ShowError(
        &form, kormo::ErrorDisplayText(QStringLiteral("ファイル /tmp/none.txt は開けません")));
  });
  return ok ? 0 : 1;
}
