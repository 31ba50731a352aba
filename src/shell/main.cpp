// Kormo Utilities: the window program. "kormo-utilities [FILE]" opens a character's base file
// (a 2.00 one on the Convert page, a 2.10 one on Dr.Pelmo); "--help", "--version" and usage errors
// answer without a display. It remembers nothing between runs.
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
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

// Exit status when the window cannot be shown at all (no display, no compositor).
constexpr int kExitNoDisplay = 2;

QtMessageHandler g_qt_messages = nullptr;

// While Qt starts: Qt ends the program by abort() when no platform can be started ("Reinstalling
// the application may fix this problem"), which is neither true nor helpful. Say what is missing.
void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (g_qt_messages != nullptr) g_qt_messages(type, context, message);
    return;
  }
  const auto shown = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(name) + "=" + (value != nullptr ? value : "(unset)");
  };
  const std::string text =
      "kormo-utilities: the window cannot be shown: no display could be reached (" +
      shown("DISPLAY") + ", " + shown("WAYLAND_DISPLAY") + ", " + shown("QT_QPA_PLATFORM") +
      ").\n"
      "Start it in a desktop session; kormo-cli does the same work without a window.\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
  _exit(kExitNoDisplay);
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
  const auto usage_error = [](const kormo::StartRequest& request) {
    std::fprintf(stderr, "kormo-utilities: %s\nTry 'kormo-utilities --help'.\n",
                 request.error.c_str());
    return 1;
  };
  // Wrong arguments are told before Qt starts, so that it needs no display.
  const kormo::StartRequest without_qt =
      kormo::ParseStartArguments(kormo::WithoutQtOptions({argv + 1, argv + argc}));
  if (without_qt.action == kormo::StartRequest::Action::kUsageError) return usage_error(without_qt);

  g_qt_messages = qInstallMessageHandler(OnStartMessage);
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  qInstallMessageHandler(g_qt_messages);
  const kormo::StartRequest request = kormo::ParseStartArguments({argv + 1, argv + argc});
  if (request.action == kormo::StartRequest::Action::kUsageError) return usage_error(request);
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
      // Once the window shows: Convert or Dr.Pelmo, by the kind of base file.
      QTimer::singleShot(0, &form_main, [&form_main, file] { form_main.OpenBaseFile(file); });
    }
    const int status = QApplication::exec();
    if (stopped_by == 0) return status;
  }
  kormo::EndBySignal(stopped_by);
}
