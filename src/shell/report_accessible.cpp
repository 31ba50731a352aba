#include "shell/report_accessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <vector>

#include "shell/report_area.h"

namespace kormo {
namespace {

// Qt's boundary rules over one short text: what the report's own interface hands a line to.
class OneText final : public QAccessibleTextInterface {
 public:
  explicit OneText(QString text) : text_(std::move(text)) {}
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  // Qt's default textAtOffset() and its siblings read the text through this and characterCount();
  // the other overrides just satisfy the interface.
  QString text(int start, int end) const override { return text_.mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(text_.size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = *end = 0;
    return {};
  }

 private:
  QString text_;
};

class ReportAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ReportAccessible(ReportArea* area)
      : QAccessibleWidget(area, QAccessible::EditableText) {}
  using QAccessibleWidget::text;  // the widget's texts, beside the text interface's range

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast to the text base is needed because the class has two bases: a void* made from plain
    // `this` would not point at the text part.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  // The offset where line `row` starts; `row` may be the count of lines (the end).
  int LineStart(int row) const {
    Extend();
    if (row <= 0) return 0;
    // One past the end of the line before, to step over its "\n". The limit serves `row` equal to
    // the count, as no "\n" follows the last line: for "ab" and "c", ends_ is {2, 4}, row 1 starts
    // at 3, and row 2 gives min(5, 4) = 4.
    return std::min(ends_[static_cast<std::size_t>(row - 1)] + 1, End());
  }
  int LineEnd(int row) const {
    Extend();
    return ends_[static_cast<std::size_t>(row)];
  }
  // The line holding `offset` (the "\n" after a line belongs to it).
  int LineOf(int offset) const {
    Extend();
    if (ends_.empty()) return -1;
    // The first end not below `offset` marks the line: with ends {2, 4}, offset 2 (the "\n") is in
    // row 0 and offset 3 in row 1. An offset past the end falls to the last line; an empty report
    // gives -1.
    const auto at = std::lower_bound(ends_.begin(), ends_.end(), offset);
    return static_cast<int>(std::min<std::ptrdiff_t>(
        at - ends_.begin(), static_cast<std::ptrdiff_t>(ends_.size()) - 1));
  }

  // QAccessibleTextInterface
  void selection(int index, int* start, int* end) const override {
    // The area has at most one selection, so any index but 0 gets an empty range. The range stops
    // before the "\n" of the last selected line.
    const auto [first, last] = Area().SelectedLines();
    if (index != 0 || first < 0) {
      *start = *end = 0;
      return;
    }
    *start = LineStart(first);
    *end = LineEnd(last);
  }
  int selectionCount() const override { return Area().SelectedLines().first < 0 ? 0 : 1; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { Area().ClearSelection(); }
  void setSelection(int, int start, int end) override {
    const int first = LineOf(start);
    if (first < 0) return;
    // `end` is exclusive, so the last character taken is at end - 1: 0 to 3 over "ab" and "c"
    // selects row 0 alone. The max keeps an empty range on the line of `start`.
    Area().SelectLines(first, LineOf(std::max(start, end - 1)));
  }
  int cursorPosition() const override {
    const int row = Area().CurrentLine();
    return row < 0 ? 0 : LineStart(row);
  }
  void setCursorPosition(int position) override {
    // The area's cursor is a whole line, so the position is rounded: cursorPosition() then reports
    // the start of that line.
    const int row = LineOf(position);
    if (row >= 0) Area().SelectLines(row, row);
  }
  QString text(int start, int end) const override {
    const int count = characterCount();
    // A negative or too large `end` means the end of the report; a `start` beyond `end` is pulled
    // back to it and yields nothing.
    if (end < 0 || end > count) end = count;
    start = std::clamp(start, 0, end);
    if (start == end) return {};
    QString text;
    for (int row = LineOf(start); row >= 0 && row < Area().LineCount(); ++row) {
      const int line_start = LineStart(row);
      if (line_start >= end) break;
      QString line = Area().LineText(row);
      // The break is added between lines but not after the last, so that lengths agree with the
      // offsets in ends_.
      if (row + 1 < Area().LineCount()) line += QLatin1Char('\n');
      // `from` is above 0 in the first row at most; later rows are taken from their start. For 1
      // to 4 over "ab" and "c", row 0 gives "ab\n".mid(1, 3) = "b\n" and row 1 gives "c".mid(0, 1)
      // = "c".
      const int from = std::max(start - line_start, 0);
      text += line.mid(from, end - line_start - from);
    }
    return text;
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                       int* end) const override {
    return InLine(offset, type, start, end, kAt);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                           int* end) const override {
    return InLine(offset, type, start, end, kBefore);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                          int* end) const override {
    return InLine(offset, type, start, end, kAfter);
  }
  int characterCount() const override {
    Extend();
    return End();
  }
  QRect characterRect(int offset) const override {
    const int row = LineOf(offset);
    if (row < 0) return {};
    const ReportArea& area = Area();
    const QRect line = area.LineRect(row);
    const QFontMetrics metrics(area.font());
    const QString before = area.LineText(row).left(offset - LineStart(row));
    const QString at = area.LineText(row).mid(offset - LineStart(row), 1);
    // The "\n" is not part of LineText(), so its width measures 0; the max still gives it a
    // rectangle one pixel wide.
    const QRect in_view(line.left() + metrics.horizontalAdvance(before), line.top(),
                        std::max(1, metrics.horizontalAdvance(at)), line.height());
    return QRect(area.viewport()->mapToGlobal(in_view.topLeft()), in_view.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const ReportArea& area = Area();
    if (area.LineCount() == 0) return -1;
    const QPoint in_view = area.viewport()->mapFromGlobal(point);
    const int row = area.LineAtPoint(in_view);
    const QString line = area.LineText(row);
    const QFontMetrics metrics(area.font());
    const int x = in_view.x() - area.LineRect(row).left();
    // Moves right while the text through the next character ends at or before x, so a point inside
    // a character gives that character and a point past the line gives the offset after its last
    // one.
    int column = 0;
    while (column < line.size() && metrics.horizontalAdvance(line.left(column + 1)) <= x) ++column;
    return LineStart(row) + column;
  }
  void scrollToSubstring(int start, int) override {
    const int row = LineOf(start);
    if (row >= 0) Area().ShowLine(row);
  }
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  enum Where { kAt, kBefore, kAfter };

  // The cast holds because ReportFactory() creates this interface for ReportArea objects alone.
  ReportArea& Area() const { return *static_cast<ReportArea*>(widget()); }
  int End() const { return ends_.empty() ? 0 : ends_.back(); }

  // Catches up with the lines appended since the last call. Lines never change once appended.
  void Extend() const {
    const ReportArea& area = Area();
    for (auto row = static_cast<int>(ends_.size()); row < area.LineCount(); ++row) {
      // Counted in 64 bits so that the sum cannot overflow before it is limited; the limit of
      // INT_MAX - 1 leaves room for the + 1 in LineStart().
      const qint64 start = row == 0 ? 0 : qint64{ends_.back()} + 1;
      const qint64 end = start + area.LineText(row).size();
      ends_.push_back(static_cast<int>(std::min<qint64>(end, INT_MAX - 1)));
    }
  }

  // Lines and paragraphs are the report's lines; a shorter unit is looked for inside the line
  // that holds the offset, where Qt's own rules apply.
  QString InLine(int offset, QAccessible::TextBoundaryType type, int* start, int* end,
                 Where where) const {
    *start = *end = -1;
    const int count = characterCount();
    if (type == QAccessible::NoBoundary) {
      if (where != kAt) return {};
      *start = 0;
      *end = count;
      return text(0, count);
    }
    int row = LineOf(std::clamp(offset, 0, count));
    if (row < 0) return {};
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
      row += where == kBefore ? -1 : where == kAfter ? 1 : 0;
      if (row < 0 || row >= Area().LineCount()) return {};
      *start = LineStart(row);
      *end = std::min(LineStart(row + 1), count);
      if (row + 1 == Area().LineCount()) *end = count;
      return text(*start, *end);
    }
    const int line_start = LineStart(row);
    QString line = Area().LineText(row);
    if (row + 1 < Area().LineCount()) line += QLatin1Char('\n');
    const OneText one(line);
    const int local = offset - line_start;
    QString found = where == kAt       ? one.textAtOffset(local, type, start, end)
                    : where == kBefore ? one.textBeforeOffset(local, type, start, end)
                                       : one.textAfterOffset(local, type, start, end);
    if (*start >= 0) *start += line_start;
    if (*end >= 0) *end += line_start;
    return found;
  }

  // Mutable because const queries extend it; row r has its entry at index r.
  mutable std::vector<int> ends_;  // the offset after each line's last character
};

QAccessibleInterface* ReportFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(ReportArea::staticMetaObject.className()) && object != nullptr &&
      object->isWidgetType()) {
    return new ReportAccessible(static_cast<ReportArea*>(object));
  }
  // Null leaves the object to Qt's other factories.
  return nullptr;
}

ReportAccessible* InterfaceOf(ReportArea& area) {
  // Null when Qt has no interface for the area or it is of another kind; both callers check for
  // it.
  return dynamic_cast<ReportAccessible*>(QAccessible::queryAccessibleInterface(&area));
}

}  // namespace

void InstallReportAccessibility() {
  // Each ReportArea constructor comes through here; the static's initializer runs once, however
  // many areas there are.
  static const bool installed = [] {
    QAccessible::installFactory(ReportFactory);
    return true;
  }();
  (void)installed;
}

void AnnounceAppendedLines(ReportArea& area, int first_new) {
  ReportAccessible* accessible = InterfaceOf(area);
  if (accessible == nullptr || first_new >= area.LineCount()) return;
  // The "\n" that ends the line before belongs to what was inserted.
  const int from = first_new == 0 ? 0 : accessible->LineStart(first_new) - 1;
  // The new lines must already be in the area, as the text is read back from it. With "c" appended
  // after "ab", `from` is 3 - 1 = 2 and the inserted text is "\nc".
  const QString inserted = accessible->text(from, accessible->characterCount());
  QAccessibleTextInsertEvent event(&area, from, inserted);
  QAccessible::updateAccessibility(&event);
}

void AnnounceCursorLine(ReportArea& area) {
  ReportAccessible* accessible = InterfaceOf(area);
  if (accessible == nullptr || area.CurrentLine() < 0) return;
  QAccessibleTextCursorEvent event(&area, accessible->LineStart(area.CurrentLine()));
  QAccessible::updateAccessibility(&event);
}

}  // namespace kormo
