#pragma once
// What the window tests share: a fresh window over fake dialogs and a temporary folder for each
// test, its controls found by object name, files planted as bytes, and drops as a user makes them.

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <string_view>

#include "fake_dialogs.h"
#include "shell/form_main.h"
#include "shell/qt_text.h"
#include "text/file_io.h"

namespace kormo::testing {

inline void WriteFile(const QString& path, std::string_view bytes) {
  WriteFileAtomic(QtToPath(path), bytes);
}

inline QList<QUrl> Urls(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
  return urls;
}

// Sends a drag of `urls` onto `target` and drops it; true when the drop was taken.
inline bool DropFiles(QWidget* target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint at(10, 10);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  QCoreApplication::processEvents();  // the command runs once the drop has finished
  return drop.isAccepted();
}

// The base of a Qt Test class that drives the window: its init() calls OpenWindow() and its
// cleanup() CloseWindow().
class WindowTest : public QObject {
 protected:
  template <class T>
  T* Find(const char* name) const {
    return form_->findChild<T*>(QString::fromLatin1(name));
  }
  QString Temp(const QString& name) const { return dir_->filePath(name); }

  // A new temporary folder, fake dialogs and window; false when the folder cannot be made.
  bool OpenWindow() {
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) return false;
    dialogs_ = std::make_unique<FakeDialogs>();
    form_ = std::make_unique<TFormMain>(dialogs_.get());
    return true;
  }
  void CloseWindow() {
    form_.reset();
    dialogs_.reset();
    dir_.reset();
  }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<TFormMain> form_;
};

}  // namespace kormo::testing
