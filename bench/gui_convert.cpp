// The window's Convert page on one character, as a user runs it: the base file handed to the page
// (as on the command line), the confirmation answered OK, the destination folder chosen, the
// program ending when the work has ended and the report area holds the whole report. bench/run.sh
// times it against `kormo-cli convert`.
//   gui_convert BASEFILE OUTDIR
#include <QApplication>
#include <cstdio>

#include "shell/dialogs.h"
#include "shell/form_main.h"
#include "shell/qt_text.h"
#include "shell/report_area.h"
#include "shell/start_up.h"

namespace {

// Answers OK to everything; a failure ends the program with its text.
struct AnswerOk final : kormo::Dialogs {
  std::optional<QString> OpenFile(QWidget*) override { return std::nullopt; }
  std::optional<QString> SaveFile(QWidget*) override { return std::nullopt; }
  void ShowMessage(QWidget*, const QString&) override {}
  bool Confirm(QWidget*, const QString&) override { return true; }
  std::optional<QString> ChooseFolder(QWidget*, const QString&) override { return out_dir; }
  void ShowError(QWidget*, const QString& text) override {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    failed = true;
  }
  bool failed = false;
  QString out_dir;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fputs("usage: gui_convert BASEFILE OUTDIR\n", stderr);
    return 1;
  }
  kormo::PrepareApplication(app);
  AnswerOk dialogs;
  dialogs.out_dir = QString::fromLocal8Bit(argv[2]);
  kormo::TFormMain form_main(&dialogs);
  form_main.show();
  QObject::connect(&form_main, &kormo::TFormMain::WorkFinished, &app, &QCoreApplication::quit);
  form_main.OpenBaseFile(kormo::QtToPath(QString::fromLocal8Bit(argv[1])));
  const int code = QApplication::exec();
  // The report is all there, laid out where it shows.
  auto* report = form_main.findChild<kormo::ReportArea*>(QStringLiteral("MemoConv"));
  if (report == nullptr || report->LineCount() < 2) return 3;
  return dialogs.failed ? 2 : code;
}
