/*
 * Turns a drag of local files onto a widget into one callback with their paths, through an event
 * filter that leaves unsuitable drags to the widget itself.
 */
#include "shell/file_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace kormo {
namespace {

class FileDropFilter final : public QObject {
 public:
  FileDropFilter(QWidget& target, DropCount count, std::function<void(const QStringList&)> on_drop)
      : QObject(&target), count_(count), on_drop_(std::move(on_drop)) {}

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (Wanted(drag->mimeData()).isEmpty()) return false;  // the control's own handling
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = Wanted(drop->mimeData());
        if (files.isEmpty()) return false;
        drop->acceptProposedAction();
        // files is copied because the event's data does not outlast the drop; with this as context
        // the call is dropped if the target dies first.
        QTimer::singleShot(0, this, [this, files] { on_drop_(files); });
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QStringList Wanted(const QMimeData* data) const {
    QStringList files = DroppedLocalFiles(data);
    // Two files on a kOne control give an empty list, so the drag is refused rather than cut to
    // the first.
    if (count_ == DropCount::kOne && files.size() != 1) files.clear();
    return files;
  }

  DropCount count_;
  std::function<void(const QStringList&)> on_drop_;
};

}  // namespace

QStringList DroppedLocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    files.append(url.toLocalFile());
  }
  return files;
}

void AcceptFileDrops(QWidget& target, DropCount count,
                     std::function<void(const QStringList&)> on_drop) {
  target.setAcceptDrops(true);
  // The target is the filter's parent and deletes it, so nothing needs to keep the pointer.
  target.installEventFilter(new FileDropFilter(target, count, std::move(on_drop)));
}

}  // namespace kormo
