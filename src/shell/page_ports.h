#pragma once
// The Qt side of the pages' ports: what a page command asks of its surroundings, answered with the
// window's widgets, the clipboard and the dialogs.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analyzer/analyzer_commands.h"
#include "converter/convert_command.h"
#include "crypt/encrypt_command.h"

class QPlainTextEdit;
class QString;
class QWidget;

namespace kormo {

struct Dialogs;

class ConvertBridge final : public ConvertPort {
 public:
  ConvertBridge(QWidget& owner, Dialogs& dialogs, QPlainTextEdit& report);
  std::optional<std::filesystem::path> ChooseBaseFile() override;
  void AppendReport(std::string_view entry) override;
  bool Confirm(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  std::optional<std::filesystem::path> ChooseDestinationFolder(
      const std::filesystem::path& start) override;

 private:
  QWidget& owner_;
  Dialogs& dialogs_;
  QPlainTextEdit& report_;
};

class EncryptBridge final : public EncryptPort {
 public:
  EncryptBridge(QWidget& owner, Dialogs& dialogs, std::function<void(const QString&)> set_status);
  void SetStatus(std::string_view text) override;
  void ShowMessage(std::string_view text) override;

 private:
  QWidget& owner_;
  Dialogs& dialogs_;
  std::function<void(const QString&)> set_status_;
};

class AnalyzerBridge final : public AnalyzerPort {
 public:
  AnalyzerBridge(QWidget& owner, Dialogs& dialogs, QPlainTextEdit& area);
  std::string AreaText() override;
  void SetAreaText(std::string_view text) override;
  std::optional<std::string> ClipboardText() override;
  void SetClipboardText(std::string_view text) override;
  void ShowMessage(std::string_view text) override;

 private:
  QWidget& owner_;
  Dialogs& dialogs_;
  QPlainTextEdit& area_;
};

}  // namespace kormo
