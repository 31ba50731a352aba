// The Analyzer's text area: a document built on another thread shows as the area's own (font, tab
// stops, no wrapping, nothing to undo) and the one it replaces is deleted on that thread; the text
// cursor stops blinking only while it is in a long line of the focused area.
#include "shell/analyzer_area.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using namespace kormo;

class AnalyzerAreaTest : public QObject {
  Q_OBJECT

 private slots:
  void DocumentBuiltOnAnotherThreadShowsAsTheAreasOwn() {
    QPlainTextEdit area;
    area.setFont(QFont(QStringLiteral("Monospace"), 13));
    area.setLineWrapMode(QPlainTextEdit::NoWrap);
    area.setTabStopDistance(41);
    area.setPlainText(QStringLiteral("before"));
    const AreaLook look = LookOf(area);
    const QString text = QStringLiteral("{\n  a\n  |\n  b\n}\t\x3042");

    QThread builder;
    builder.start();
    std::unique_ptr<QTextDocument> document;
    QObject on_builder;
    on_builder.moveToThread(&builder);
    // A document built on the builder's thread and handed to the area's, as the Analyzer does.
    const auto build = [&on_builder, &document, &text, &look, &area] {
      QMetaObject::invokeMethod(
          &on_builder,
          [&] {
            document = PlainDocument(text, look);
            document->moveToThread(area.thread());
          },
          Qt::BlockingQueuedConnection);
    };
    build();
    for (int round = 0; round < 2; ++round) {  // the area's first document, then one of ours
      const QPointer<QTextDocument> old = area.document();
      ShowDocument(area, std::move(document), &builder);
      QCOMPARE(area.toPlainText(), text);
      QCOMPARE(area.document()->defaultFont(), area.font());
      QCOMPARE(area.document()->defaultTextOption().wrapMode(), QTextOption::NoWrap);
      QCOMPARE(area.document()->defaultTextOption().tabStopDistance(), 41.0);
      QVERIFY(!area.document()->isUndoAvailable());
      // Deleted, by the area or on the builder's thread.
      QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), 60000);
      area.moveCursor(QTextCursor::End);
      area.insertPlainText(QStringLiteral("x"));  // the area edits it as its own
      QVERIFY(area.document()->isUndoAvailable());
      build();
    }
    document.reset();
    builder.quit();
    builder.wait();
  }

  void CursorStaysLitOnlyInALongLineOfTheFocusedArea_data() {
    QTest::addColumn<int>("line_length");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("steady");
    QTest::newRow("short line, focused") << 80 << true << false;
    QTest::newRow("long line, focused") << 100000 << true << true;
    QTest::newRow("long line, focus elsewhere") << 100000 << false << false;
  }
  void CursorStaysLitOnlyInALongLineOfTheFocusedArea() {
    QFETCH(int, line_length);
    QFETCH(bool, focused);
    QFETCH(bool, steady);
    QStyleHints* hints = QGuiApplication::styleHints();
    hints->setCursorFlashTime(1000);
    {
      QWidget window;
      auto* layout = new QVBoxLayout(&window);
      auto* area = new QPlainTextEdit(&window);
      auto* other = new QLineEdit(&window);
      layout->addWidget(area);
      layout->addWidget(other);
      SteadyCursorOnLongLines(*area);
      area->setPlainText(QStringLiteral("short\n") + QString(line_length, QLatin1Char('x')));
      window.show();
      window.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&window, 60000));  // generous: a busy machine
      (focused ? static_cast<QWidget*>(area) : other)->setFocus();
      QTRY_VERIFY_WITH_TIMEOUT(focused ? area->hasFocus() : other->hasFocus(), 60000);
      area->moveCursor(QTextCursor::End);  // into the second line
      QCOMPARE(hints->cursorFlashTime(), steady ? 0 : 1000);

      area->moveCursor(QTextCursor::Start);  // back to the short line
      QCOMPARE(hints->cursorFlashTime(), 1000);
      area->moveCursor(QTextCursor::End);
      other->setFocus();  // the next widget blinks as usual
      QTRY_VERIFY_WITH_TIMEOUT(other->hasFocus(), 60000);
      QCOMPARE(hints->cursorFlashTime(), 1000);
      area->setFocus();
      QTRY_VERIFY_WITH_TIMEOUT(area->hasFocus(), 60000);
      QCOMPARE(hints->cursorFlashTime(), line_length > 4096 ? 0 : 1000);
    }
    QCOMPARE(hints->cursorFlashTime(), 1000);  // the area gone, the flash time is back
  }
};

QTEST_MAIN(AnalyzerAreaTest)
#include "analyzer_area_test.moc"
