#pragma once
// Controls anchored to all four sides of their parent: each keeps its distances to the parent's
// edges as laid out for a parent of the design size, so it grows and shrinks with the window.

#include <QRect>
#include <QSize>

class QWidget;

namespace kormo {

// Places `child` at `design` (relative to its parent) and from then on, whenever the parent is
// resized, stretches it by how much the parent differs from `design_parent`.
void AnchorToAllSides(QWidget& child, const QRect& design, const QSize& design_parent);

}  // namespace kormo
