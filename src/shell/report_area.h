#pragma once
// The Convert page's report area: a read-only view of lines that grow at the end. The lines stay
// UTF-8 in the pieces they came in and become Qt text only when they show; the view lays nothing
// out but the lines in sight, so a report of millions of lines costs about its bytes and appends
// in no time. Lines are selected as a range (click, Shift, the arrow keys, Ctrl+A) and copied with
// Ctrl+C or the context menu.

#include <QAbstractScrollArea>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace kormo {

// The lines of a report, as appended.
class ReportLines {
 public:
  // Appends the lines of `utf8` below the last line: CR LF, a lone CR and a lone LF each end one.
  // The text is kept as given (moved in, not copied).
  // Example: Append("a\r\nb") adds the lines "a" and "b"; Append("") adds one empty line.
  void Append(std::string utf8);
  int Count() const { return static_cast<int>(lines_.size()); }
  QString Line(int row) const;
  // The widest line so far in columns (a character outside ASCII counts two).
  std::size_t WidestLine() const { return widest_; }

 private:
  struct LineSpan {
    std::uint32_t start;  // in its piece
    std::uint32_t size;
  };
  std::vector<std::string> pieces_;    // the texts appended, as given
  std::vector<int> piece_first_line_;  // the first line of each piece
  std::vector<LineSpan> lines_;
  std::size_t widest_ = 0;
};

class ReportArea final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ReportArea(QWidget* parent = nullptr);

  // Appends the lines of `utf8` (see ReportLines::Append); the view follows the end unless the
  // user has scrolled away from it.
  void AppendLines(std::string utf8);
  int LineCount() const { return lines_.Count(); }
  // Every line, "\n" between them.
  QString Text() const;
  // The selected lines, "\n" between them (empty when none is selected).
  QString SelectedText() const;
  void SelectAll();
  void CopySelection() const;
  int FirstVisibleLine() const;

  // For assistive technology (report_accessible.h): one line's text, the selected lines (first
  // and last, or -1 and -1), the line with the cursor (-1 before any), the line at a point of the
  // view, a line's place in the view, and moving the cursor or the selection.
  QString LineText(int row) const { return lines_.Line(row); }
  std::pair<int, int> SelectedLines() const;
  int CurrentLine() const { return current_; }
  int LineAtPoint(const QPoint& in_view) const { return LineAt(in_view.y()); }
  QRect LineRect(int row) const;
  void SelectLines(int first, int last);
  void ClearSelection();
  // Scrolls so that `row` shows.
  void ShowLine(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int LineHeight() const;
  int VisibleLines() const;
  int LineAt(int y) const;
  void UpdateScrollBars();
  // Moves the current line (extending the selection from its anchor when `extend`).
  void MoveTo(int row, bool extend);

  ReportLines lines_;
  int anchor_ = -1;  // the selected range: anchor_ to current_, both included; -1: none
  int current_ = -1;
};

}  // namespace kormo
