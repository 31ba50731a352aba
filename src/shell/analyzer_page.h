#pragma once
// The Analyzer page: the script area and its four buttons (paste, copy, lay out over lines, join
// into one line). Laying out and joining run on the window's worker thread; the area is read and
// written on the interface thread.

#include <QObject>
#include <optional>
#include <string>
#include <string_view>

#include "analyzer/analyzer_commands.h"

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace kormo {

class PageHost;

class AnalyzerPage final : public QObject, public AnalyzerPort {
  Q_OBJECT

 public:
  // Builds the page's controls on `page`.
  AnalyzerPage(QWidget& page, PageHost& host);

  void BtnPasteClick();
  void BtnCopyClick();
  void BtnAnalyzeClick();
  void BtnLinizeClick();
  // Enter that no control took: 分析, the page's default button, when it can be clicked. True
  // when it was.
  bool ClickDefaultButton();

  // From any thread.
  std::string AreaText() override;
  void SetAreaText(std::string_view text) override;
  std::optional<std::string> ClipboardText() override;
  void SetClipboardText(std::string_view text) override;
  void ShowMessage(std::string_view text) override;

 private:
  PageHost& host_;
  QPushButton* BtnPaste = nullptr;
  QPushButton* BtnCopy = nullptr;
  QPushButton* BtnAnalyze = nullptr;
  QPushButton* BtnLinize = nullptr;
  QPlainTextEdit* MemoAnalyze = nullptr;
};

}  // namespace kormo
