#include "doctor/line_checks.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string>

#include "converter/brace_count.h"
#include "converter/comma_text.h"
#include "converter/gif_rule.h"
#include "converter/line_report.h"
#include "converter/tag_rules.h"
#include "core/fold_table.h"
#include "doctor/pattern_check.h"
#include "text/cp932.h"
#include "text/utf8.h"

namespace kormo {
namespace {

bool IsNoCharacter(char16_t c) { return c >= 0xDC00 && c <= 0xDCFF; }

// The 1-based byte column of the first byte that is not part of a cp932 character; 0 if none.
std::size_t FirstInvalidColumn(std::string_view line) {
  std::u16string units;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t len = Cp932CharLength(line, i);
    if (static_cast<unsigned char>(line[i]) >= 0x80) {
      units.clear();
      DecodeCp932Append(line.substr(i, len), units);
      for (char16_t c : units) {
        if (IsNoCharacter(c)) return i + 1;
      }
    }
    i += len;
  }
  return 0;
}

// The migration's tag findings of the line (abolished and changed tags), as UTF-8 messages.
void AddTagFindings(std::string_view line, std::vector<Problem>& out) {
  // The migration's own findings, with the same severity, code and text.
  for (const std::size_t k : TagFindingsOf(line)) {
    const Finding& f = LineFinding(k);
    out.push_back({f.severity, f.code, f.message});
  }
}

// The migration's renames whose 2.00 form is still written in a 2.10 line: a needle found where
// its replacement does not already stand ("{$name" is old, "{$:name" is what the migration
// writes; "{SSound:" and "{…}" are old wherever they stand).
void AddOldSyntax(std::string_view line, std::vector<Problem>& out) {
  static const auto kFoldedReplacements = [] {
    std::array<std::u16string, std::size(kTagRenames)> rows;
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = FoldChars(kTagRenames[r].replacement);
    return rows;
  }();
  const std::u16string folded = FoldChars(DecodeCp932(line));
  const std::u16string_view text = folded;
  for (std::size_t r = 0; r < std::size(kTagRenames); ++r) {
    const std::u16string_view needle = FoldedTagRename(r);
    for (std::size_t at = text.find(needle); at != std::u16string_view::npos;
         at = text.find(needle, at + needle.size())) {
      if (text.substr(at).starts_with(kFoldedReplacements[r])) continue;
      out.push_back({Severity::kError, "old-syntax",
                     "2.00 の書き方「" + Utf16ToUtf8(kTagRenames[r].needle) +
                         "」が残っています (2.10 では「" + Utf16ToUtf8(kTagRenames[r].replacement) +
                         "」)"});
      break;
    }
  }
}

void CheckConditionLine(std::string_view line, CharacterLayout layout, std::vector<Problem>& out) {
  const std::vector<std::string> fields = SplitCommaText(line);
  if (fields.size() != 2 && fields.size() != 3) {
    out.push_back(
        {Severity::kError, "condition-fields",
         "条件行の項目が 2 つでも 3 つでもありません (" + std::to_string(fields.size()) + " 個)"});
    return;
  }
  if (layout != CharacterLayout::k210) return;
  // Every field but the last is a match pattern.
  for (std::size_t f = 0; f + 1 < fields.size(); ++f) {
    for (Problem& p : CheckPattern(DecodeCp932(fields[f]))) {
      p.message = std::to_string(f + 1) + " 番目の項目: " + p.message;
      out.push_back(std::move(p));
    }
  }
}

}  // namespace

void CheckDataLine(std::string_view line, CharacterLayout layout, std::vector<Problem>& out) {
  if (const std::size_t column = FirstInvalidColumn(line); column != 0) {
    out.push_back(
        {Severity::kError, "cp932",
         "Shift_JIS の文字でないバイトがあります (" + std::to_string(column) + " バイト目)"});
  }
  if (BracesUnbalanced(line)) {
    const Finding& f = LineFinding(kBracesFinding);
    out.push_back({f.severity, f.code, f.message});
  }
  AddTagFindings(line, out);
  if (layout == CharacterLayout::k210) AddOldSyntax(line, out);
  if (!line.empty() && line[0] == '"') CheckConditionLine(line, layout, out);
  if (layout == CharacterLayout::k210 && ReplaceGifWithBmp(line) != line) {
    out.push_back({Severity::kWarning, "gif", "画像ファイル名が .gif のままです"});
  }
}

}  // namespace kormo
