// Loaded into the installed kormo-utilities with LD_PRELOAD by the package test: answers the
// window's dialogs as a user would and writes down what they showed, so that the real program,
// as the package installs it, converts a character offscreen.
//   KORMO_DRIVER_FOLDER  the folder to choose in the folder dialog
//   KORMO_DRIVER_LOG     where to write one line per dialog seen
//   KORMO_DRIVER_DOCTOR  when set: once Dr.Pelmo shows findings, write the page shown and the
//                        findings, and quit
// Message boxes are answered with "OK"; the program quits after the message that names the
// folder, or after an error box.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

void Log(const QString& line) {
  QFile log(qEnvironmentVariable("KORMO_DRIVER_LOG"));
  if (log.open(QIODevice::Append)) log.write((line + QLatin1Char('\n')).toUtf8());
}

// Dr.Pelmo's findings, once the diagnosis has filled the list.
void ReportDoctor() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* pages = window->findChild<QTabWidget*>(QStringLiteral("PageControl"));
    auto* findings = window->findChild<QTreeWidget*>(QStringLiteral("ListDoctor"));
    auto* summary = window->findChild<QLabel*>(QStringLiteral("LabelDoctorSummary"));
    if (pages == nullptr || findings == nullptr || findings->topLevelItemCount() == 0) continue;
    Log(QStringLiteral("page: ") + pages->currentWidget()->objectName() +
        QStringLiteral(" | summary: ") + (summary != nullptr ? summary->text() : QString()));
    for (int i = 0; i < findings->topLevelItemCount(); ++i) {
      QStringList columns;
      for (int c = 0; c < findings->columnCount(); ++c)
        columns.append(findings->topLevelItem(i)->text(c));
      Log(QStringLiteral("finding: ") + columns.join(QStringLiteral(" | ")));
    }
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return;
  }
}

void Answer() {
  if (qEnvironmentVariableIsSet("KORMO_DRIVER_DOCTOR")) ReportDoctor();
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
    const bool last =
        box->icon() == QMessageBox::Critical || text.contains(QStringLiteral("書き出し先"));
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
