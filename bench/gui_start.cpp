// The window program's start, as its main() does it, ending as soon as the event loop has shown
// the window: bench/run.sh times it against bare_window (a bare QMainWindow).
#include <QApplication>
#include <QTimer>

#include "shell/form_main.h"
#include "shell/start_up.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  kormo::PrepareApplication(app);
  kormo::TFormMain form_main;
  form_main.show();
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return QApplication::exec();
}
