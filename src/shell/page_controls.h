#pragma once
// The controls of the window's pages, made the same way everywhere: placed where the page's design
// puts them, named as the window's parts are known to tests and screenshots.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace kormo {

// The client area of a page as the controls' places and sizes were laid out for.
inline constexpr QSize kPageDesignSize(552, 374);

// A page named `name` at the end of `pages`, its tab showing `caption`.
QWidget* MakePage(QTabWidget* pages, const char* name, const QString& caption);
// A button that Enter clicks when it has the focus.
QPushButton* MakeButton(QWidget* page, const char* name, const QString& caption,
                        const QRect& place);
// A label of plain text, sized to it, that gives the focus to `buddy` (when not null).
QLabel* MakeLabel(QWidget* page, const char* name, const QString& caption, const QPoint& place,
                  QWidget* buddy);

}  // namespace kormo
