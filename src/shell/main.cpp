// Kormo Utilities: the window program. It takes no command line and remembers nothing.
#include <QApplication>

#include "shell/form_main.h"
#include "shell/start_up.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  kormo::PrepareApplication(app);
  kormo::TFormMain form_main;
  form_main.show();
  return QApplication::exec();
}
