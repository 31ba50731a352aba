#include "shell/page_ports.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>

#include "shell/dialogs.h"
#include "shell/qt_text.h"

namespace kormo {

ConvertBridge::ConvertBridge(QWidget& owner, Dialogs& dialogs, QPlainTextEdit& report)
    : owner_(owner), dialogs_(dialogs), report_(report) {}

std::optional<std::filesystem::path> ConvertBridge::ChooseBaseFile() {
  const std::optional<QString> chosen = dialogs_.OpenFile(&owner_);
  if (!chosen) return std::nullopt;
  return QtToPath(*chosen);
}

void ConvertBridge::AppendReport(std::string_view entry) {
  report_.appendPlainText(MessageToQt(entry));
}

bool ConvertBridge::Confirm(std::string_view text) {
  return dialogs_.Confirm(&owner_, MessageToQt(text));
}

void ConvertBridge::ShowMessage(std::string_view text) {
  dialogs_.ShowMessage(&owner_, MessageToQt(text));
}

std::optional<std::filesystem::path> ConvertBridge::ChooseDestinationFolder(
    const std::filesystem::path& start) {
  const std::optional<QString> chosen = dialogs_.ChooseFolder(&owner_, PathToQt(start));
  if (!chosen) return std::nullopt;
  return QtToPath(*chosen);
}

EncryptBridge::EncryptBridge(QWidget& owner, Dialogs& dialogs,
                             std::function<void(const QString&)> set_status)
    : owner_(owner), dialogs_(dialogs), set_status_(std::move(set_status)) {}

void EncryptBridge::SetStatus(std::string_view text) { set_status_(StatusToQt(text)); }

void EncryptBridge::ShowMessage(std::string_view text) {
  dialogs_.ShowMessage(&owner_, MessageToQt(text));
}

AnalyzerBridge::AnalyzerBridge(QWidget& owner, Dialogs& dialogs, QPlainTextEdit& area)
    : owner_(owner), dialogs_(dialogs), area_(area) {}

std::string AnalyzerBridge::AreaText() { return QtToCp932(area_.toPlainText()); }

void AnalyzerBridge::SetAreaText(std::string_view text) { area_.setPlainText(Cp932ToQt(text)); }

std::optional<std::string> AnalyzerBridge::ClipboardText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return std::nullopt;
  return QtToCp932Raw(data->text());
}

void AnalyzerBridge::SetClipboardText(std::string_view text) {
  QGuiApplication::clipboard()->setText(Cp932ToQtRaw(text));
}

void AnalyzerBridge::ShowMessage(std::string_view text) {
  dialogs_.ShowMessage(&owner_, MessageToQt(text));
}

}  // namespace kormo
