/*
 * Builds the page's controls and acts as the port through which the script commands reach the text
 * area, the clipboard and the user. A click does nothing while the host is busy; otherwise paste
 * and copy go to RunCommand, and the two longer commands to StartWork. The commands then call back
 * into the port methods, which touch widgets and clipboard inside OnInterfaceThread and convert
 * the text outside it.
 */
#include "shell/analyzer_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QThread>
#include <memory>
#include <utility>

#include "shell/analyzer_area.h"
#include "shell/anchors.h"
#include "shell/page_controls.h"
#include "shell/page_host.h"
#include "shell/qt_text.h"
#include "shell/start_up.h"
#include "shell/worker.h"

namespace kormo {

AnalyzerPage::AnalyzerPage(QWidget& page, PageHost& host) : QObject(&page), host_(host) {
  BtnPaste = MakeButton(&page, "BtnPaste", QStringLiteral("貼り付け(&P)"), QRect(8, 8, 105, 33));
  BtnCopy = MakeButton(&page, "BtnCopy", QStringLiteral("コピー(&C)"), QRect(120, 8, 105, 33));
  BtnAnalyze = MakeButton(&page, "BtnAnalyze", QStringLiteral("分析(&A)"), QRect(232, 8, 105, 33));
  BtnAnalyze->setDefault(true);  // drawn as the default; ClickDefaultButton gives it Enter
  BtnLinize = MakeButton(&page, "BtnLinize", QStringLiteral("一行化(&L)"), QRect(344, 8, 105, 33));
  MemoAnalyze = new QPlainTextEdit(&page);
  MemoAnalyze->setObjectName(QStringLiteral("MemoAnalyze"));
  MemoAnalyze->setFont(FixedFont());
  MemoAnalyze->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoAnalyze->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoAnalyze->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab leaves the area instead of typing a tab, so the keyboard can get past it.
  MemoAnalyze->setTabChangesFocus(true);
  // The area needs its parent by now: the anchor watches the parent for resizes.
  AnchorToAllSides(*MemoAnalyze, QRect(0, 48, 552, 326), kPageDesignSize);
  SteadyCursorOnLongLines(*MemoAnalyze);

  connect(BtnPaste, &QPushButton::clicked, this, &AnalyzerPage::BtnPasteClick);
  connect(BtnCopy, &QPushButton::clicked, this, &AnalyzerPage::BtnCopyClick);
  connect(BtnAnalyze, &QPushButton::clicked, this, &AnalyzerPage::BtnAnalyzeClick);
  connect(BtnLinize, &QPushButton::clicked, this, &AnalyzerPage::BtnLinizeClick);
}

void AnalyzerPage::BtnPasteClick() {
  if (host_.Busy()) return;
  host_.RunCommand([this] { PasteScript(*this); });
}

void AnalyzerPage::BtnCopyClick() {
  if (host_.Busy()) return;
  host_.RunCommand([this] { CopyScript(*this); });
}

void AnalyzerPage::BtnAnalyzeClick() {
  if (host_.Busy()) return;
  // The lambda runs on the worker thread, so the command must reach the widgets through the port
  // methods alone.
  host_.StartWork(QStringLiteral("分析しています…"), [this] { AnalyzeScript(*this); }, {});
}

void AnalyzerPage::BtnLinizeClick() {
  if (host_.Busy()) return;
  host_.StartWork(QStringLiteral("一行化しています…"), [this] { LinizeScript(*this); }, {});
}

bool AnalyzerPage::ClickDefaultButton() {
  // False tells the caller that Enter was not used.
  if (!BtnAnalyze->isEnabled()) return false;
  BtnAnalyze->click();
  return true;
}

std::string AnalyzerPage::AreaText() {
  const QString text = OnInterfaceThread(*this, [this] { return MemoAnalyze->toPlainText(); });
  return QtToCp932(text);
}

void AnalyzerPage::SetAreaText(std::string_view text) {
  // Built where the command runs, shown in one step: a million lines do not hold the window.
  const AreaLook look = OnInterfaceThread(*this, [this] { return LookOf(*MemoAnalyze); });
  std::unique_ptr<QTextDocument> document = PlainDocument(Cp932ToQt(text), look);
  // Building may have taken long. If the window is closing by now, the document is simply dropped,
  // still on the thread that made it.
  if (host_.Closing()) return;
  // A QObject can be pushed to another thread just from the one it lives in, so this comes before
  // the hop; ShowDocument asserts that it was done.
  document->moveToThread(thread());
  // Read before the hop, as inside the lambda it would be the interface thread. The replaced
  // document is deleted on this thread.
  QThread* const here = QThread::currentThread();
  OnInterfaceThread(*this, [&] { ShowDocument(*MemoAnalyze, std::move(document), here); });
}

std::optional<std::string> AnalyzerPage::ClipboardText() {
  const std::optional<QString> text = OnInterfaceThread(*this, []() -> std::optional<QString> {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A clipboard without text gives nullopt, which the command can tell from an empty text.
    if (data == nullptr || !data->hasText()) return std::nullopt;
    return data->text();
  });
  if (!text) return std::nullopt;
  return QtToCp932Raw(*text);
}

void AnalyzerPage::SetClipboardText(std::string_view text) {
  const QString shown = Cp932ToQtRaw(text);
  OnInterfaceThread(*this, [&] { QGuiApplication::clipboard()->setText(shown); });
}

void AnalyzerPage::ShowMessage(std::string_view text) {
  const QString shown = MessageToQt(text);
  OnInterfaceThread(*this, [&] { ShowOutcome(host_, shown); });
}

}  // namespace kormo
