#include "shell/analyzer_area.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

namespace kormo {
namespace {

// Lines up to this many characters paint in no noticeable time.
constexpr int kLongLine = 4096;

// Watches the area's focus and its cursor's line, and sets the application's cursor flash time
// (which only the focused widget uses) to 0 while the cursor is in a long line.
class SteadyCursor final : public QObject {
 public:
  explicit SteadyCursor(QPlainTextEdit& area) : QObject(&area), area_(area) {
    area.installEventFilter(this);
    connect(&area, &QPlainTextEdit::cursorPositionChanged, this, [this] { Update(); });
    connect(&area, &QPlainTextEdit::textChanged, this, [this] { Update(); });
  }
  ~SteadyCursor() override {
    if (steady_) QGuiApplication::styleHints()->setCursorFlashTime(flash_time_);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &area_ && !restarting_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
      // Before the area (or the widget that takes the focus next) starts its blink.
      Update(event->type() == QEvent::FocusIn);
    }
    return false;
  }

 private:
  void Update() { Update(area_.hasFocus()); }
  void Update(bool focused) {
    const bool steady = focused && area_.textCursor().block().length() > kLongLine;
    if (steady == steady_) return;
    steady_ = steady;
    QStyleHints* hints = QGuiApplication::styleHints();
    if (steady) flash_time_ = hints->cursorFlashTime();
    hints->setCursorFlashTime(steady ? 0 : flash_time_);
    if (focused && area_.hasFocus()) {
      // The area reads the flash time when it takes the focus.
      restarting_ = true;
      QFocusEvent focus_in(QEvent::FocusIn, Qt::OtherFocusReason);
      QCoreApplication::sendEvent(&area_, &focus_in);
      restarting_ = false;
    }
  }

  QPlainTextEdit& area_;
  bool steady_ = false;
  bool restarting_ = false;
  int flash_time_ = 0;
};

}  // namespace

AreaLook LookOf(const QPlainTextEdit& area) {
  const QTextDocument* document = area.document();
  return {document->defaultFont(), document->defaultTextOption(), document->documentMargin()};
}

std::unique_ptr<QTextDocument> PlainDocument(const QString& text, const AreaLook& look) {
  auto document = std::make_unique<QTextDocument>();
  document->setDefaultFont(look.font);
  document->setDefaultTextOption(look.option);
  document->setDocumentMargin(look.margin);
  document->setPlainText(text);  // leaves nothing to undo
  document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
  // The area asks every line for its layout object when it takes the document: made here. A long
  // line keeps its glyphs once shaped, or Qt shapes it again at each paint.
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    QTextLayout* layout = block.layout();
    if (block.length() > kLongLine) layout->setCacheEnabled(true);
  }
  return document;
}

void ShowDocument(QPlainTextEdit& area, std::unique_ptr<QTextDocument> document,
                  QThread* retire_on) {
  Q_ASSERT(document->thread() == area.thread());
  const QPointer<QTextDocument> old = area.document();
  document->setParent(&area);
  area.setDocument(document.release());
  // The area's first document belongs to it and went with the change; a later one is ours.
  if (old == nullptr || old->parent() != &area) return;
  if (retire_on == nullptr || retire_on == area.thread()) {
    delete old;
    return;
  }
  old->setParent(nullptr);
  old->moveToThread(retire_on);
  old->deleteLater();
}

void SteadyCursorOnLongLines(QPlainTextEdit& area) { new SteadyCursor(area); }

}  // namespace kormo
