/*
 * Turns the text area's script into laid-out lines and back, and moves text between area and
 * clipboard. The commands reach the window only through AnalyzerPort, while the pure functions do
 * the text work.
 */
#include "analyzer/analyzer_commands.h"

#include <vector>

#include "core/format_script.h"
#include "core/kormo_error.h"
#include "text/cp932.h"
#include "text/line_list.h"
#include "text/trim.h"

namespace kormo {

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = FindLineBreak(text, i);
    out.append(text, i, end - i);
    // Leaving here keeps a last line without a break from gaining one: "a\nb" gives "a\r\nb".
    if (end == text.size()) break;
    out += "\r\n";
    i = SkipLineBreak(text, end);
  }
  return out;
}

std::string AnalyzeText(std::string_view area_text) {
  // The first line of the area; a NUL ends the area's text as it ends a line list's.
  const std::size_t end = area_text.find_first_of(std::string_view("\r\n\0", 3));
  // With no break or NUL, `end` is npos and substr takes the whole text.
  const std::string_view first_line = area_text.substr(0, end);
  // Layout runs on decoded text, where a cp932 trail byte equal to "{" or "|" can't pass for
  // syntax.
  return NormalizeLineBreaks(EncodeCp932(FormatScript(DecodeCp932(first_line))));
}

std::string LinizeText(std::string_view area_text) {
  std::string out;
  for (const std::string& line : SplitLines(area_text)) out += TrimLeft(line);
  return out;
}

void PasteScript(AnalyzerPort& port) {
  if (std::optional<std::string> text = port.ClipboardText()) {
    port.SetAreaText(NormalizeLineBreaks(*text));
  }
}

void CopyScript(AnalyzerPort& port) {
  const std::string text = port.AreaText();
  if (!Trim(text).empty()) port.SetClipboardText(text);
}

bool AnalyzeScript(AnalyzerPort& port) {
  std::string formatted;
  try {
    formatted = AnalyzeText(port.AreaText());
  } catch (const EInvalidKormoScript&) {
    port.ShowMessage(kUnclosedBracesText);
    return false;
  } catch (const EScriptTooLarge& e) {
    port.ShowMessage(e.what());
    return false;
  }
  // Reached only once AnalyzeText has returned, so a throw leaves the area untouched.
  port.SetAreaText(formatted);
  return true;
}

void LinizeScript(AnalyzerPort& port) { port.SetAreaText(LinizeText(port.AreaText())); }

}  // namespace kormo
