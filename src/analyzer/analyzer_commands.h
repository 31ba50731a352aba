#pragma once
// The Analyzer page's four commands over the text area and the clipboard. The area holds cp932
// text with CR LF line breaks.

#include <optional>
#include <string>
#include <string_view>

namespace kormo {

struct AnalyzerPort {
  virtual ~AnalyzerPort() = default;
  virtual std::string AreaText() = 0;                         // cp932, CR LF breaks
  virtual void SetAreaText(std::string_view text) = 0;        // cp932, already CR LF
  virtual std::optional<std::string> ClipboardText() = 0;     // cp932; nullopt: no plain text
  virtual void SetClipboardText(std::string_view text) = 0;   // cp932
  virtual void ShowMessage(std::string_view text) = 0;        // the plain message box (UTF-8)
};

// "\"{ }\" がちゃんと閉じていません"
inline constexpr std::string_view kUnclosedBracesText = "\"{ }\" がちゃんと閉じていません";

// Every lone CR and every lone LF made CR LF; CR LF stays.
std::string NormalizeLineBreaks(std::string_view text);

// The commands. Analyze returns false when it showed a message and left the area unchanged.
void BtnPasteClick(AnalyzerPort& port);
void BtnCopyClick(AnalyzerPort& port);
bool BtnAnalyzeClick(AnalyzerPort& port);
void BtnLinizeClick(AnalyzerPort& port);

// The pure halves, for the command line: the formatted first line, and the joined lines.
// AnalyzeText throws EInvalidKormoScript / EScriptTooLarge.
std::string AnalyzeText(std::string_view area_text);
std::string LinizeText(std::string_view area_text);

}  // namespace kormo
