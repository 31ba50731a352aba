#pragma once
// The Analyzer page's four commands over the text area and the clipboard. The area holds cp932
// text with CR LF line breaks.

#include <optional>
#include <string>
#include <string_view>

namespace kormo {

struct AnalyzerPort {
  virtual ~AnalyzerPort() = default;
  virtual std::string AreaText() = 0;                        // cp932, CR LF breaks
  virtual void SetAreaText(std::string_view text) = 0;       // cp932, already CR LF
  virtual std::optional<std::string> ClipboardText() = 0;    // cp932; nullopt: no plain text
  virtual void SetClipboardText(std::string_view text) = 0;  // cp932
  virtual void ShowMessage(std::string_view text) = 0;       // the plain message box (UTF-8)
};

// "\"{ }\" がちゃんと閉じていません"
inline constexpr std::string_view kUnclosedBracesText = "\"{ }\" がちゃんと閉じていません";

// Every lone CR and every lone LF made CR LF; CR LF stays.
std::string NormalizeLineBreaks(std::string_view text);

// The page's four commands on the area. PasteScript puts clipboard text into the area with its
// line breaks normalized; CopyScript copies the untrimmed text unless it is only blanks.
// AnalyzeScript lays the area's script out over lines (AnalyzeText) and returns false when it
// showed a message instead (unclosed braces, or a result too large) and left the area unchanged;
// LinizeScript joins the area's lines into one (LinizeText).
void PasteScript(AnalyzerPort& port);
void CopyScript(AnalyzerPort& port);
bool AnalyzeScript(AnalyzerPort& port);
void LinizeScript(AnalyzerPort& port);

// The pure halves, for the command line: the area's text after each command. AnalyzeText lays out
// the first line (up to the first CR, LF or NUL) and returns it with CR LF breaks; it throws
// EInvalidKormoScript / EScriptTooLarge. LinizeText trims the left of every line and joins them.
// Example: LinizeText("  a\r\n b \r\nc") == "ab c"
std::string AnalyzeText(std::string_view area_text);
std::string LinizeText(std::string_view area_text);

}  // namespace kormo
