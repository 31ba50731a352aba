// Loaded into the installed kormo-utilities with LD_PRELOAD by the package test: answers the
// window's dialogs as a user would and writes down what they showed, so that the real program,
// as the package installs it, converts a character offscreen.
//   KORMO_DRIVER_FOLDER  the folder to choose in the folder dialog
//   KORMO_DRIVER_LOG     where to write one line per dialog seen
// Message boxes are answered with "OK"; the program quits after the message that names the
// folder, or after an error box.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

void Log(const QString& line) {
  QFile log(qEnvironmentVariable("KORMO_DRIVER_LOG"));
  if (log.open(QIODevice::Append)) log.write((line + QLatin1Char('\n')).toUtf8());
}

void Answer() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    Log(QStringLiteral("folder dialog: ") + dialog->windowTitle() + QStringLiteral(" | ") +
        dialog->directory().absolutePath());
    dialog->setDirectory(qEnvironmentVariable("KORMO_DRIVER_FOLDER"));
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return;
  }
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    const QString text = box->text();
    Log(QStringLiteral("box: ") + box->windowTitle() + QStringLiteral(" | ") +
        QString(text).replace(QLatin1Char('\n'), QStringLiteral(" / ")));
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == QLatin1String("OK")) button->click();
    }
    const bool last = box->icon() == QMessageBox::Critical ||
                      text.contains(QStringLiteral("書き出し先"));
    if (last) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }
}

void StartDriver() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, Answer);
  timer->start(100);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
