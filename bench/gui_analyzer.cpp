// The Analyzer page with large text, offscreen, the window active and the text cursor in the area:
//   - the CPU the idle window uses with a one-line script of 1 MB in the area, the cursor in it,
//   - Analyze of that script (about a million lines out) and Linize back: how long each takes and
//     the longest time the interface thread did not answer meanwhile (a timer's late ticks),
//   - the idle CPU again with the million lines in the area.
// Prints one "name value" line per figure; bench/run.sh keeps them for bench/summarize.py.
//   gui_analyzer [SECONDS_IDLE]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "shell/dialogs.h"
#include "shell/form_main.h"
#include "shell/start_up.h"

namespace {

// Any dialog is a failure here: the script is well formed and within the limits.
struct NoDialogs final : kormo::Dialogs {
  std::optional<QString> OpenFile(QWidget*) override { return std::nullopt; }
  std::optional<QString> SaveFile(QWidget*) override { return std::nullopt; }
  void ShowMessage(QWidget*, const QString& text) override { Fail(text); }
  bool Confirm(QWidget*, const QString&) override { return false; }
  std::optional<QString> ChooseFolder(QWidget*, const QString&) override { return std::nullopt; }
  void ShowError(QWidget*, const QString& text) override { Fail(text); }
  static void Fail(const QString& text) {
    std::fprintf(stderr, "gui_analyzer: %s\n", qPrintable(text));
    std::exit(2);
  }
};

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void RunEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The share of one core the process uses while the window idles for `ms`.
double IdleCpuShare(int ms) {
  const double cpu_before = ProcessCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  RunEventsFor(ms);
  return (ProcessCpuSeconds() - cpu_before) / (static_cast<double>(wall.nsecsElapsed()) * 1e-9);
}

struct WorkFigures {
  double seconds;
  double longest_stall_ms;  // the longest gap between two ticks of a 10 ms timer
};

WorkFigures ClickAndWait(kormo::TFormMain& window, QPushButton& button) {
  QElapsedTimer wall;
  QElapsedTimer since_tick;
  qint64 longest = 0;
  QTimer ticks;
  ticks.setInterval(10);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longest = std::max(longest, since_tick.nsecsElapsed());
    since_tick.restart();
  });
  QEventLoop loop;
  QObject::connect(&window, &kormo::TFormMain::WorkFinished, &loop, &QEventLoop::quit);
  wall.start();
  since_tick.start();
  ticks.start();
  button.click();  // the click itself counts as interface time
  if (window.Busy()) loop.exec();
  RunEventsFor(50);  // what the end of the work queued (the text shown, the area laid out)
  longest = std::max(longest, since_tick.nsecsElapsed());
  return {static_cast<double>(wall.nsecsElapsed()) * 1e-9, static_cast<double>(longest) * 1e-6};
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const int idle_ms = argc > 1 ? std::atoi(argv[1]) * 1000 : 3000;
  kormo::PrepareApplication(app);
  NoDialogs dialogs;
  kormo::TFormMain window(&dialogs);
  window.show();
  window.activateWindow();
  auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl"));
  auto* area = window.findChild<QPlainTextEdit*>(QStringLiteral("MemoAnalyze"));
  auto* analyze = window.findChild<QPushButton*>(QStringLiteral("BtnAnalyze"));
  auto* linize = window.findChild<QPushButton*>(QStringLiteral("BtnLinize"));
  if (pages == nullptr || area == nullptr || analyze == nullptr || linize == nullptr) return 3;
  pages->setCurrentWidget(area->parentWidget());

  // One line of 1 MB that lays out as about a million lines.
  QString script;
  script.reserve(1'000'000);
  while (script.size() + 5 <= 1'000'000) script += QStringLiteral("{a|b}");
  area->setPlainText(script);
  area->setFocus();
  RunEventsFor(500);
  std::printf("idle_cpu_1mb_line %.4f\n", IdleCpuShare(idle_ms));

  const WorkFigures analyzed = ClickAndWait(window, *analyze);
  std::printf("analyze_lines %d\n", area->blockCount());
  std::printf("analyze_seconds %.3f\nanalyze_longest_stall_ms %.1f\n", analyzed.seconds,
              analyzed.longest_stall_ms);
  area->setFocus();
  RunEventsFor(500);
  std::printf("idle_cpu_1m_lines %.4f\n", IdleCpuShare(idle_ms));

  const WorkFigures linized = ClickAndWait(window, *linize);
  std::printf("linize_seconds %.3f\nlinize_longest_stall_ms %.1f\n", linized.seconds,
              linized.longest_stall_ms);
  return area->blockCount() == 1 ? 0 : 4;
}
