// The window on a real (virtual) screen of 1920×1080, at the scale the test is run with: where its
// designed place and size fit the screen it keeps them, else it is moved (and shrunk if need be)
// into the screen's available area.
#include <QScreen>
#include <QtTest>

#include "fake_dialogs.h"
#include "shell/form_main.h"

using namespace kormo;

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void FitsTheScreen() {
    FakeDialogs dialogs;
    TFormMain form(&dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(300);  // a window manager's frame, if any, has come
    const QRect available = form.screen()->availableGeometry();
    const QRect designed(208, 107, 568, 466);
    QVERIFY2(available.contains(form.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                            .arg(form.frameGeometry().x())
                            .arg(form.frameGeometry().y())
                            .arg(form.frameGeometry().width())
                            .arg(form.frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
    QVERIFY(form.width() >= form.minimumWidth() && form.height() >= form.minimumHeight());
    if (available.contains(designed.adjusted(0, -40, 0, 40))) {
      QCOMPARE(form.geometry(), designed);
    }
  }
};

QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
