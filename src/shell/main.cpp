// Kormo Utilities: the window program. "kormo-utilities [FILE]" converts FILE on the Convert page;
// "--help" and "--version" answer without a display. It remembers nothing between runs.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/version.h"
#include "shell/command_line.h"
#include "shell/form_main.h"
#include "shell/start_up.h"
#include "shell/stop_on_signals.h"
#include "text/stop_request.h"

namespace {

// Writes `text` to stdout; false when it could not be written whole (a full disk, a closed pipe).
bool WriteStdout(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written;
}

}  // namespace

int main(int argc, char* argv[]) {
  const kormo::StartRequest early = kormo::ParseStartArguments({argv + 1, argv + argc});
  if (early.action == kormo::StartRequest::Action::kHelp) {
    return WriteStdout(kormo::StartUsage()) ? 0 : 1;
  }
  if (early.action == kormo::StartRequest::Action::kVersion) {
    return WriteStdout(kormo::WindowVersionText() + "\n") ? 0 : 1;
  }

  QApplication app(argc, argv);  // takes Qt's own options out of argv
  const kormo::StartRequest request = kormo::ParseStartArguments({argv + 1, argv + argc});
  if (request.action == kormo::StartRequest::Action::kUsageError) {
    std::fprintf(stderr, "kormo-utilities: %s\nTry 'kormo-utilities --help'.\n",
                 request.error.c_str());
    return 1;
  }
  kormo::PrepareApplication(app);
  int stopped_by = 0;
  {
    kormo::TFormMain form_main;
    // SIGINT, SIGTERM, SIGHUP: the work at hand stops at a safe point and the window closes.
    const kormo::StopWorkOnSignals stop_on_signals([&form_main, &stopped_by](int signal) {
      stopped_by = signal;
      form_main.StopAndClose();
      if (!form_main.Busy()) QApplication::quit();  // a message box open too
    });
    QObject::connect(&form_main, &kormo::TFormMain::WorkFinished, &form_main, [&stopped_by] {
      if (stopped_by != 0) QApplication::quit();
    });
    form_main.show();
    if (request.file) {
      const std::filesystem::path file = std::filesystem::absolute(*request.file);
      // Once the window shows, as if the file had been chosen on the Convert page.
      QTimer::singleShot(0, &form_main, [&form_main, file] { form_main.OpenBaseFile(file); });
    }
    const int status = QApplication::exec();
    if (stopped_by == 0) return status;
  }
  kormo::EndBySignal(stopped_by);
}
