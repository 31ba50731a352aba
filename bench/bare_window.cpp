// The floor for the window's cold start: a bare QMainWindow, shown, and the program ends as soon
// as the event loop has shown it. bench/run.sh times it against gui_start.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.show();
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}
