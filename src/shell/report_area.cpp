/*
 * Holds a growing report as pieces of UTF-8 and draws the rows in view, making a QString of a line
 * when one is asked for. AppendLines() stores a piece, refits the scroll bars and keeps following
 * the end if the view was there. The vertical scroll bar counts lines, not pixels: its value is
 * the first visible row, on which painting, hit testing and paging rest. The selection is the
 * whole lines from anchor_ to current_, in either order, with -1 for none; arrow keys and the
 * mouse change it through MoveTo().
 */
#include "shell/report_area.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QAccessible>
#include <algorithm>

#include "shell/report_accessible.h"

namespace kormo {
namespace {

constexpr int kMargin = 3;

}  // namespace

void ReportLines::Append(std::string utf8) {
  // A piece past 4 GB would not fit the offsets; the window sends pieces of about a megabyte.
  std::size_t start = 0;
  std::size_t columns = 0;
  const std::size_t size = utf8.size();
  // Noted before the loop adds lines, so that it is the row of this piece's first line. Line()
  // needs these numbers in ascending order.
  piece_first_line_.push_back(Count());
  // The extra pass at i == size closes the last line, so an empty piece still makes one line and a
  // final break leaves an empty line after it. "a\r\nb" gives the spans {0, 1} and {3, 1}.
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || utf8[i] == '\r' || utf8[i] == '\n') {
      lines_.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i - start)});
      widest_ = std::max(widest_, columns);
      columns = 0;
      if (i + 1 < size && utf8[i] == '\r' && utf8[i + 1] == '\n') ++i;
      start = i + 1;
      continue;
    }
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // Continuation bytes (0x80 to 0xBF) match neither branch, so a character counts once: "aあ" is
    // four bytes but 1 + 2 = 3 columns.
    if (byte < 0x80) {
      ++columns;
    } else if (byte >= 0xC0) {
      columns += 2;  // a lead byte: one character beyond ASCII
    }
  }
  // Moved last, as the loop reads it. The spans hold offsets rather than pointers, so they stay
  // valid when the string moves.
  pieces_.push_back(std::move(utf8));
}

QString ReportLines::Line(int row) const {
  // The piece is the one before the first that starts after `row`: with starts 0, 3 and 5, row 4
  // finds index 2 and takes piece 1. `row` must be an existing line; it is not checked.
  const auto piece = static_cast<std::size_t>(
      std::upper_bound(piece_first_line_.begin(), piece_first_line_.end(), row) -
      piece_first_line_.begin() - 1);
  const LineSpan& line = lines_[static_cast<std::size_t>(row)];
  return QString::fromUtf8(pieces_[piece].data() + line.start, static_cast<qsizetype>(line.size));
}

ReportArea::ReportArea(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);

  auto* copy = new QAction(QStringLiteral("コピー(&C)"), this);
  connect(copy, &QAction::triggered, this, &ReportArea::CopySelection);
  auto* select_all = new QAction(QStringLiteral("すべて選択(&A)"), this);
  connect(select_all, &QAction::triggered, this, &ReportArea::SelectAll);
  addAction(copy);
  addAction(select_all);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  InstallReportAccessibility();
}

// At least 1, because VisibleLines() and LineAt() divide by it.
int ReportArea::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int ReportArea::VisibleLines() const {
  // Counts lines that fit whole: a height of 100 with lines of 18 gives 97 / 18 = 5. The minimum
  // of 1 keeps the page keys moving in a tiny view.
  return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

int ReportArea::FirstVisibleLine() const { return verticalScrollBar()->value(); }

int ReportArea::LineAt(int y) const {
  // A point above the text counts as the first visible row. An empty report also gives 0, so the
  // mouse handlers check LineCount() first.
  const int row = FirstVisibleLine() + std::max(0, y - kMargin) / LineHeight();
  return std::clamp(row, 0, std::max(0, LineCount() - 1));
}

void ReportArea::UpdateScrollBars() {
  QScrollBar* vertical = verticalScrollBar();
  // The last position shows a full page: 100 lines with 5 visible give a maximum of 95, for rows
  // 95 to 99.
  vertical->setRange(0, std::max(0, LineCount() - VisibleLines()));
  vertical->setPageStep(VisibleLines());
  vertical->setSingleStep(1);
  // Columns times a digit's width: measuring every line would cost what the view spares; a little
  // too much only leaves room to scroll.
  const auto columns = static_cast<int>(std::min<std::size_t>(lines_.WidestLine(), 1 << 20));
  // The cap on columns keeps this product within an int for digits up to 2047 pixels wide.
  const int width = columns * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 2 * kMargin;
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, std::max(0, width - viewport()->width()));
  horizontal->setPageStep(viewport()->width());
  horizontal->setSingleStep(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 2);
}

void ReportArea::AppendLines(std::string utf8) {
  QScrollBar* vertical = verticalScrollBar();
  // Must be read before UpdateScrollBars() raises the maximum. A report that still fits the view
  // has 0 == 0 and so counts as being at the end.
  const bool at_end = vertical->value() == vertical->maximum();
  const int before = LineCount();
  lines_.Append(std::move(utf8));
  if (QAccessible::isActive()) AnnounceAppendedLines(*this, before);
  UpdateScrollBars();
  if (at_end) vertical->setValue(vertical->maximum());
  // Repaints if the first new row is among those paintEvent() draws, judged after any scrolling
  // above.
  if (before < FirstVisibleLine() + VisibleLines() + 1) viewport()->update();
}

QString ReportArea::Text() const {
  QStringList all;
  all.reserve(LineCount());
  for (int row = 0; row < LineCount(); ++row) all.append(lines_.Line(row));
  return all.join(QLatin1Char('\n'));
}

QString ReportArea::SelectedText() const {
  if (anchor_ < 0) return {};
  QStringList selected;
  for (int row = std::min(anchor_, current_); row <= std::max(anchor_, current_); ++row) {
    selected.append(lines_.Line(row));
  }
  return selected.join(QLatin1Char('\n'));
}

std::pair<int, int> ReportArea::SelectedLines() const {
  if (anchor_ < 0) return {-1, -1};
  // Both ends are inclusive and in order: an anchor at 7 with the cursor at 4 gives {4, 7}.
  return {std::min(anchor_, current_), std::max(anchor_, current_)};
}

QRect ReportArea::LineRect(int row) const {
  // In viewport coordinates, with the same layout as paintEvent(); the two must change together.
  // Rows out of view get a rectangle outside the viewport.
  return QRect(kMargin - horizontalScrollBar()->value(),
               kMargin + (row - FirstVisibleLine()) * LineHeight(),
               fontMetrics().horizontalAdvance(lines_.Line(row)), LineHeight());
}

void ReportArea::SelectLines(int first, int last) {
  if (LineCount() == 0) return;
  // The anchor is set first, since MoveTo() with `extend` keeps it and moves just the other end.
  anchor_ = std::clamp(first, 0, LineCount() - 1);
  MoveTo(last, true);
}

void ReportArea::ClearSelection() {
  anchor_ = -1;
  current_ = -1;
  viewport()->update();
}

void ReportArea::ShowLine(int row) {
  if (LineCount() == 0) return;
  row = std::clamp(row, 0, LineCount() - 1);
  QScrollBar* vertical = verticalScrollBar();
  if (row < vertical->value()) vertical->setValue(row);
  // Scrolls no further than needed: with 5 lines visible, row 20 sets the value to 16, which shows
  // rows 16 to 20.
  if (row >= vertical->value() + VisibleLines()) vertical->setValue(row - VisibleLines() + 1);
}

void ReportArea::SelectAll() {
  if (LineCount() == 0) return;
  // Set directly, as MoveTo() would scroll the view to the last line.
  anchor_ = 0;
  current_ = LineCount() - 1;
  viewport()->update();
}

void ReportArea::CopySelection() const {
  if (anchor_ >= 0) QGuiApplication::clipboard()->setText(SelectedText());
}

void ReportArea::MoveTo(int row, bool extend) {
  if (LineCount() == 0) return;
  // Callers may pass rows out of range and rely on this clamp. After ClearSelection() current_ is
  // -1, so Up asks for -2 and Down for 0, and both land on row 0.
  row = std::clamp(row, 0, LineCount() - 1);
  if (!extend || anchor_ < 0) anchor_ = row;
  current_ = row;
  ShowLine(row);
  viewport()->update();
  // Comes after current_ is set, because the announcement reads the cursor line back from the
  // area.
  if (QAccessible::isActive()) AnnounceCursorLine(*this);
}

void ReportArea::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int height = LineHeight();
  const int first = FirstVisibleLine();
  // One row more than fits whole, for the line cut off at the bottom edge.
  const int last = std::min(LineCount(), first + VisibleLines() + 1);
  const int x = kMargin - horizontalScrollBar()->value();
  const int low = std::min(anchor_, current_);
  const int high = std::max(anchor_, current_);
  const int ascent = fontMetrics().ascent();
  for (int row = first; row < last; ++row) {
    const int y = kMargin + (row - first) * height;
    const bool selected = anchor_ >= 0 && row >= low && row <= high;
    if (selected) {
      painter.fillRect(QRect(0, y, viewport()->width(), height), palette().highlight());
      painter.setPen(palette().color(QPalette::HighlightedText));
    } else {
      painter.setPen(palette().color(QPalette::Text));
    }
    // drawText() takes the baseline, hence the ascent added to the top of the row.
    painter.drawText(x, y + ascent, lines_.Line(row));
  }
}

void ReportArea::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void ReportArea::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // The line height and the digit width both enter the scroll ranges.
  if (event->type() == QEvent::FontChange) UpdateScrollBars();
}

void ReportArea::keyPressEvent(QKeyEvent* event) {
  const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
  } else if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else if (event->key() == Qt::Key_Up) {
    MoveTo(current_ - 1, shift);
  } else if (event->key() == Qt::Key_Down) {
    MoveTo(current_ + 1, shift);
  } else if (event->key() == Qt::Key_PageUp) {
    MoveTo(current_ - VisibleLines(), shift);
  } else if (event->key() == Qt::Key_PageDown) {
    MoveTo(current_ + VisibleLines(), shift);
  } else if (event->key() == Qt::Key_Home) {
    MoveTo(0, shift);
  } else if (event->key() == Qt::Key_End) {
    MoveTo(LineCount() - 1, shift);
  } else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    // Left and Right scroll the view and leave the selection alone.
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setValue(horizontal->value() +
                         (event->key() == Qt::Key_Left ? -1 : 1) * horizontal->singleStep());
  } else {
    QAbstractScrollArea::keyPressEvent(event);
    // Returns before accept(), so that the base class decides whether the key goes on to the
    // parent.
    return;
  }
  event->accept();
}

void ReportArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && LineCount() > 0) {
    MoveTo(LineAt(event->position().toPoint().y()), (event->modifiers() & Qt::ShiftModifier) != 0);
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void ReportArea::mouseMoveEvent(QMouseEvent* event) {
  // A move event names no single button, so the held ones are tested.
  if ((event->buttons() & Qt::LeftButton) != 0 && LineCount() > 0) {
    const int y = event->position().toPoint().y();
    int row = LineAt(y);
    // A drag past an edge aims one row outside the view, and MoveTo() scrolls to it: with rows 10
    // to 14 visible, above gives row 9 and below gives row 15.
    if (y < 0) row = FirstVisibleLine() - 1;
    if (y > viewport()->height()) row = FirstVisibleLine() + VisibleLines();
    MoveTo(row, true);
  }
  QAbstractScrollArea::mouseMoveEvent(event);
}

}  // namespace kormo
