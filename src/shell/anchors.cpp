/*
 * Stretches a child by the difference between its parent's size and the design size, through an
 * event filter on the parent.
 */
#include "shell/anchors.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>

namespace kormo {
namespace {

class AllSidesAnchor final : public QObject {
 public:
  AllSidesAnchor(QWidget& child, const QRect& design, const QSize& design_parent)
      : QObject(&child), child_(child), design_(design), design_parent_(design_parent) {}

  void Place(const QSize& parent_size) {
    // Measured from the design size, not the last size, so rounding or clamping never adds up:
    // width 100 designed for 300 becomes 140 at 340, and 0 at 150.
    const int grow_x = parent_size.width() - design_parent_.width();
    const int grow_y = parent_size.height() - design_parent_.height();
    child_.setGeometry(design_.x(), design_.y(), std::max(0, design_.width() + grow_x),
                       std::max(0, design_.height() + grow_y));
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == child_.parentWidget()) {
      Place(child_.parentWidget()->size());
    }
    // The parent still handles its own resize.
    return false;
  }

 private:
  QWidget& child_;
  QRect design_;
  QSize design_parent_;
};

}  // namespace

void AnchorToAllSides(QWidget& child, const QRect& design, const QSize& design_parent) {
  // Holds until the parent's next resize event.
  child.setGeometry(design);
  auto* anchor = new AllSidesAnchor(child, design, design_parent);  // owned by the child
  child.parentWidget()->installEventFilter(anchor);
}

}  // namespace kormo
