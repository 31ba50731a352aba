// The floor for the window's cold start: a bare QMainWindow, shown, and the program ends as soon
// as the event loop has shown it. bench/run.sh times it against gui_start. With --text the window
// shows one Japanese label in the window's fonts, which measures what loading those fonts costs.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
    QFont font;
    font.setFamilies({QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(12);
    QApplication::setFont(font);
    window.setCentralWidget(new QLabel(QString::fromUtf8("人格基本ファイルの選択(&S)"), &window));
  }
  window.show();
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}
