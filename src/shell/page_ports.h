#pragma once
// The Qt side of the pages' ports: what a page command asks of its surroundings, answered with the
// window's widgets, the clipboard and the dialogs. A command may run on the worker thread: every
// call that touches the window is carried to the interface thread, and the report reaches its area
// in large pieces rather than entry by entry.

#include <QElapsedTimer>
#include <QSemaphore>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analyzer/analyzer_commands.h"
#include "converter/convert_command.h"
#include "crypt/encrypt_command.h"

class QPlainTextEdit;
class QWidget;

namespace kormo {

struct Dialogs;
class ReportArea;

// What the bridges share with the window.
struct WindowLink {
  QWidget& owner;  // the dialogs' parent; lives on the interface thread
  Dialogs& dialogs;
  // Called on the interface thread.
  std::function<void(std::size_t done, std::size_t total)> progress;
  std::function<void(const QString&)> set_status;
  // Called on any thread: the user asked to stop, or the window is closing (no more dialogs).
  std::function<bool()> cancel_requested;
  std::function<bool()> closing;
  // Called on the interface thread before a dialog opens. A question waits until the close
  // question (if one is open) has been answered; a box that tells how the work ended takes the
  // close question away (the work it asked about is over, and the window closes as asked).
  std::function<void()> await_close_question;
  std::function<void()> withdraw_close_question;
};

class ConvertBridge final : public ConvertPort {
 public:
  ConvertBridge(WindowLink link, ReportArea& report);
  std::optional<std::filesystem::path> ChooseBaseFile() override;
  void AppendReport(std::string_view entry) override;
  bool Confirm(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  std::optional<std::filesystem::path> ChooseDestinationFolder(
      const std::filesystem::path& start) override;
  void Progress(std::size_t done, std::size_t total) override;
  // Sends the entries not yet shown to the report area and waits until they are there.
  void FlushReport();

 private:
  void SendPiece(bool wait);

  WindowLink link_;
  ReportArea& report_;
  std::string pending_;  // UTF-8 entries, each after a "\n" but the first
  std::size_t pending_entries_ = 0;
  QElapsedTimer since_sent_;
  // Pieces on their way to the area: a few, so that a busy machine rarely makes the work wait for
  // the interface thread, and few enough to bound what waits in memory.
  QSemaphore pieces_free_{8};
};

class EncryptBridge final : public EncryptPort {
 public:
  explicit EncryptBridge(WindowLink link);
  void SetStatus(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  void Progress(std::size_t done, std::size_t total) override;
  bool CancelRequested() override;

 private:
  WindowLink link_;
};

class AnalyzerBridge final : public AnalyzerPort {
 public:
  AnalyzerBridge(WindowLink link, QPlainTextEdit& area);
  std::string AreaText() override;
  void SetAreaText(std::string_view text) override;
  std::optional<std::string> ClipboardText() override;
  void SetClipboardText(std::string_view text) override;
  void ShowMessage(std::string_view text) override;

 private:
  WindowLink link_;
  QPlainTextEdit& area_;
};

}  // namespace kormo
