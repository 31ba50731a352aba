#include "shell/page_ports.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "shell/analyzer_area.h"
#include "shell/dialogs.h"
#include "shell/qt_text.h"
#include "shell/report_area.h"
#include "shell/worker.h"

namespace kormo {
namespace {

// A piece of the report goes to the area when it holds this much, or when it has waited this long:
// few, large insertions cost the area little, and the report still grows while the user watches.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
constexpr qint64 kPieceMilliseconds = 100;

// A box that tells how the work ended, on the interface thread: never over the close question,
// and not at all when the window is closing.
void ShowOutcome(const WindowLink& link, const QString& text) {
  link.withdraw_close_question();
  if (!link.closing()) link.dialogs.ShowMessage(&link.owner, text);
}

}  // namespace

ConvertBridge::ConvertBridge(WindowLink link, ReportArea& report)
    : link_(std::move(link)), report_(report) {
  since_sent_.start();
}

std::optional<std::filesystem::path> ConvertBridge::ChooseBaseFile() {
  FlushReport();
  if (link_.closing()) return std::nullopt;
  const std::optional<QString> chosen =
      OnInterfaceThread(link_.owner, [this] { return link_.dialogs.OpenFile(&link_.owner); });
  if (!chosen) return std::nullopt;
  return QtToPath(*chosen);
}

void ConvertBridge::AppendReport(std::string_view entry) {
  if (pending_entries_ > 0) pending_ += '\n';
  pending_ += entry;
  ++pending_entries_;
  if (pending_.size() >= kPieceBytes || since_sent_.elapsed() >= kPieceMilliseconds) {
    SendPiece(false);
  }
}

void ConvertBridge::FlushReport() {
  if (pending_entries_ > 0) SendPiece(true);
}

void ConvertBridge::SendPiece(bool wait) {
  // The area makes lines of the piece as it would of each entry one by one.
  std::string piece;
  piece.swap(pending_);
  pending_.reserve(piece.size());
  pending_entries_ = 0;
  since_sent_.restart();
  ReportArea& report = report_;
  const auto append = [&report](std::string& text) { report.AppendLines(std::move(text)); };
  if (wait || QThread::currentThread() == link_.owner.thread()) {
    OnInterfaceThread(link_.owner, [&] { append(piece); });
    return;
  }
  pieces_free_.acquire();
  QMetaObject::invokeMethod(
      &link_.owner,
      [this, append, piece = std::move(piece)]() mutable {
        append(piece);
        pieces_free_.release();
      },
      Qt::QueuedConnection);
}

bool ConvertBridge::Confirm(std::string_view text) {
  FlushReport();
  const QString shown = MessageToQt(text);
  return OnInterfaceThread(link_.owner, [&] {
    link_.await_close_question();
    return !link_.cancel_requested() && link_.dialogs.Confirm(&link_.owner, shown);
  });
}

void ConvertBridge::ShowMessage(std::string_view text) {
  FlushReport();
  const QString shown = MessageToQt(text);
  OnInterfaceThread(link_.owner, [&] { ShowOutcome(link_, shown); });
}

std::optional<std::filesystem::path> ConvertBridge::ChooseDestinationFolder(
    const std::filesystem::path& start) {
  FlushReport();
  const QString from = PathToQt(start);
  const std::optional<QString> chosen =
      OnInterfaceThread(link_.owner, [&]() -> std::optional<QString> {
        link_.await_close_question();
        if (link_.cancel_requested()) return std::nullopt;
        return link_.dialogs.ChooseFolder(&link_.owner, from);
      });
  if (!chosen) return std::nullopt;
  return QtToPath(*chosen);
}

namespace {

// The bar follows the work; the work does not wait for the bar.
void PostProgress(const WindowLink& link, std::size_t done, std::size_t total) {
  QMetaObject::invokeMethod(
      &link.owner, [progress = link.progress, done, total] { progress(done, total); },
      Qt::QueuedConnection);
}

}  // namespace

void ConvertBridge::Progress(std::size_t done, std::size_t total) {
  PostProgress(link_, done, total);
}

EncryptBridge::EncryptBridge(WindowLink link) : link_(std::move(link)) {}

void EncryptBridge::SetStatus(std::string_view text) {
  const QString shown = StatusToQt(text);
  OnInterfaceThread(link_.owner, [&] { link_.set_status(shown); });
}

void EncryptBridge::ShowMessage(std::string_view text) {
  const QString shown = MessageToQt(text);
  OnInterfaceThread(link_.owner, [&] { ShowOutcome(link_, shown); });
}

void EncryptBridge::Progress(std::size_t done, std::size_t total) {
  PostProgress(link_, done, total);
}

bool EncryptBridge::CancelRequested() { return link_.cancel_requested(); }

AnalyzerBridge::AnalyzerBridge(WindowLink link, QPlainTextEdit& area)
    : link_(std::move(link)), area_(area) {}

std::string AnalyzerBridge::AreaText() {
  const QString text = OnInterfaceThread(link_.owner, [this] { return area_.toPlainText(); });
  return QtToCp932(text);
}

void AnalyzerBridge::SetAreaText(std::string_view text) {
  // Built where the command runs, shown in one step: a million lines do not hold the window.
  const AreaLook look = OnInterfaceThread(link_.owner, [this] { return LookOf(area_); });
  std::unique_ptr<QTextDocument> document = PlainDocument(Cp932ToQt(text), look);
  if (link_.closing()) return;
  document->moveToThread(link_.owner.thread());
  QThread* const here = QThread::currentThread();
  OnInterfaceThread(link_.owner, [&] { ShowDocument(area_, std::move(document), here); });
}

std::optional<std::string> AnalyzerBridge::ClipboardText() {
  const std::optional<QString> text =
      OnInterfaceThread(link_.owner, []() -> std::optional<QString> {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data == nullptr || !data->hasText()) return std::nullopt;
        return data->text();
      });
  if (!text) return std::nullopt;
  return QtToCp932Raw(*text);
}

void AnalyzerBridge::SetClipboardText(std::string_view text) {
  const QString shown = Cp932ToQtRaw(text);
  OnInterfaceThread(link_.owner, [&] { QGuiApplication::clipboard()->setText(shown); });
}

void AnalyzerBridge::ShowMessage(std::string_view text) {
  const QString shown = MessageToQt(text);
  OnInterfaceThread(link_.owner, [&] { ShowOutcome(link_, shown); });
}

}  // namespace kormo
