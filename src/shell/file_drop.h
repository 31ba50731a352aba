#pragma once
// Files dragged from a file manager onto a control: the drop is accepted when every dragged item is
// a local file (and, for a control that takes one file, when there is exactly one), and the paths
// are handed on after the drop has finished, so that a dialog the command opens does not hold up
// the program the files came from.

#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

namespace kormo {

enum class DropCount { kOne, kMany };

// Makes `target` accept dropped files; `on_drop` receives their local paths in the dragged order.
void AcceptFileDrops(QWidget& target, DropCount count,
                     std::function<void(const QStringList&)> on_drop);

// The local paths of the dragged items; empty when any item is not a local file.
QStringList DroppedLocalFiles(const QMimeData* data);

}  // namespace kormo
