#pragma once
// The Analyzer page's text area: a QPlainTextEdit that takes large texts without holding the
// window, and that idles cheaply with a very long line in it.

#include <QFont>
#include <QObject>
#include <QString>
#include <QTextOption>
#include <memory>

class QPlainTextEdit;
class QTextDocument;
class QThread;

namespace kormo {

// What a document shown in the area takes from it.
struct AreaLook {
  QFont font;
  QTextOption option;  // tab stops, no wrapping
  qreal margin;
};
AreaLook LookOf(const QPlainTextEdit& area);

// A document holding `text` as the area shows it, built on any thread (a million lines take
// seconds to insert and to lay out: better there than on the interface thread). Move it to the
// area's thread and show it there with ShowDocument.
std::unique_ptr<QTextDocument> PlainDocument(const QString& text, const AreaLook& look);

// Shows `document` in `area` in one step, in place of what it held (the undo history starts again,
// as after setPlainText). On the area's thread. The document it held is deleted on `retire_on`
// (a large one takes a while), which runs an event loop, or at once when that is the area's thread.
void ShowDocument(QPlainTextEdit& area, std::unique_ptr<QTextDocument> document,
                  QThread* retire_on);

// While the text cursor is in a very long line of the focused area, the cursor stays lit instead
// of blinking: each blink repaints the cursor's line, and Qt goes through every glyph of the line
// to paint any part of it, which for a line of a megabyte keeps a core busy while the window idles.
void SteadyCursorOnLongLines(QPlainTextEdit& area);

}  // namespace kormo
