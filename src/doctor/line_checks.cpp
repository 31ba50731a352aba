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
#include "doctor/spelling.h"
#include "text/cp932.h"
#include "text/utf8.h"
#include "text/message_language.h"

namespace kormo {
namespace {

constexpr std::size_t kNone = std::u16string::npos;

bool IsNoCharacter(char16_t c) { return c >= 0xDC00 && c <= 0xDCFF; }
bool IsFoldedLetter(char16_t c) { return c >= u'A' && c <= u'Z'; }

// One line in the forms the checks read. Every cp932 character decodes to one unit, and a byte
// that is none to one unit too, so a unit's index + 1 is its column.
struct LineText {
  std::string_view bytes;
  std::u16string wide;
  std::u16string folded;
};

// The column of the byte at `offset`.
std::size_t ColumnOfByte(const LineText& line, std::size_t offset) {
  return DecodeCp932(line.bytes.substr(0, offset)).size() + 1;
}

Problem At(Severity severity, std::string_view code, std::string message, std::size_t at,
           std::size_t length) {
  return {severity, code, std::move(message), at + 1, at + 1 + length};
}

void AddInvalidBytes(const LineText& line, std::vector<Problem>& out) {
  for (std::size_t i = 0; i < line.wide.size(); ++i) {
    if (!IsNoCharacter(line.wide[i])) continue;
    std::size_t end = i;
    std::string bytes;
    while (end < line.wide.size() && IsNoCharacter(line.wide[end])) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const unsigned b = line.wide[end] & 0xFFu;
      bytes += std::string(bytes.empty() ? "" : " ") + "0x" + kHex[b >> 4] + kHex[b & 0xF];
      ++end;
    }
    out.push_back(At(Severity::kError, "cp932",
                     Msg("Shift_JIS の文字でないバイトがあります (" + bytes + ")",
                         "bytes that are no Shift_JIS character (" + bytes + ")"),
                     i, end - i));
    return;
  }
}

// The count is the migration's; the scan only says where: the first "}" with no "{" open, or
// else the first "{" left open.
void AddBraces(const LineText& line, std::vector<Problem>& out) {
  std::size_t first_stray = kNone;
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < line.wide.size(); ++i) {
    if (line.wide[i] == u'{') {
      open.push_back(i);
    } else if (line.wide[i] == u'}') {
      if (!open.empty()) {
        open.pop_back();
      } else if (first_stray == kNone) {
        first_stray = i;
      }
    }
  }
  if (BracesUnbalanced(line.bytes)) {
    const Finding& f = LineFinding(kBracesFinding);
    const std::size_t at = first_stray != kNone ? first_stray : open.empty() ? 0 : open.front();
    out.push_back(At(f.severity, f.code, f.message, at, 1));
  } else if (first_stray != kNone) {
    out.push_back(At(Severity::kError, "brace-order",
                     Msg("「}」が対応する「{」より前にあります", "a '}' comes before its '{'"),
                     first_stray, 1));
  }
}

// The migration's tag findings of the line (abolished and changed tags), with its texts. In a
// 2.00 file the tag is still right; what the migration will leave to the author is a warning.
void AddTagFindings(const LineText& line, CharacterLayout layout, std::vector<Problem>& out) {
  for (const std::size_t k : TagFindingsOf(line.bytes)) {
    const Finding& f = LineFinding(k);
    const std::u16string_view tag = FoldedTagFinding(k);
    const std::size_t at = line.folded.find(tag);
    const Severity severity = layout == CharacterLayout::k200 ? Severity::kWarning : f.severity;
    out.push_back(At(severity, f.code, f.message, at == kNone ? 0 : at, tag.size()));
  }
}

// A rename that only adds a colon ("{$" -> "{$:"): its 2.10 form doubled is a second migration.
bool AddsColon(const TagRename& row) {
  return row.replacement.size() == row.needle.size() + 1 && row.replacement.back() == u':' &&
         row.replacement.starts_with(row.needle);
}

const std::array<std::u16string, std::size(kTagRenames)>& FoldedReplacements() {
  static const auto rows = [] {
    std::array<std::u16string, std::size(kTagRenames)> r;
    for (std::size_t k = 0; k < r.size(); ++k) r[k] = FoldChars(kTagRenames[k].replacement);
    return r;
  }();
  return rows;
}

// In a 2.10 line: the migration's renames whose 2.00 form is still written (a needle found where
// its replacement does not stand: "{$name" is old, "{$:name" is what the migration writes), and
// a 2.10 form with its colon doubled ("{$::name", a line migrated twice). In a 2.00 line: a 2.10
// form already written, which the migration would double.
void AddRenameFindings(const LineText& line, CharacterLayout layout, std::vector<Problem>& out) {
  const std::u16string_view text = line.folded;
  for (std::size_t r = 0; r < std::size(kTagRenames); ++r) {
    const std::u16string_view needle = FoldedTagRename(r);
    const std::u16string& replacement = FoldedReplacements()[r];
    const bool adds_colon = AddsColon(kTagRenames[r]);
    bool old_found = false;
    bool doubled_found = false;
    for (std::size_t at = text.find(needle); at != kNone; at = text.find(needle, at + 1)) {
      const std::u16string_view rest = text.substr(at);
      const std::string shown =
          Utf16ToUtf8(std::u16string_view(line.wide).substr(at, replacement.size() + 1));
      if (layout == CharacterLayout::k200) {
        if (adds_colon && rest.starts_with(replacement) && !doubled_found) {
          doubled_found = true;
          out.push_back(At(Severity::kError, "double-colon",
                           Msg("2.10 の書き方「" + Utf16ToUtf8(kTagRenames[r].replacement) +
                                   "」がすでにあるので、変換するとコロンが 2 つになります",
                               "the 2.10 form '" + Utf16ToUtf8(kTagRenames[r].replacement) +
                                   "' is here already: converting doubles the colon"),
                           at, replacement.size()));
        }
        continue;
      }
      if (!rest.starts_with(replacement)) {
        if (!old_found) {
          old_found = true;
          out.push_back(
              At(Severity::kError, "old-syntax",
                 Msg("2.00 の書き方「" + Utf16ToUtf8(kTagRenames[r].needle) +
                         "」が残っています (2.10 では「" + Utf16ToUtf8(kTagRenames[r].replacement) +
                         "」)",
                     "the 2.00 form '" + Utf16ToUtf8(kTagRenames[r].needle) + "' is left (2.10: '" +
                         Utf16ToUtf8(kTagRenames[r].replacement) + "')"),
                 at, needle.size()));
        }
      } else if (adds_colon && rest.substr(replacement.size()).starts_with(u":") &&
                 !doubled_found) {
        doubled_found = true;
        out.push_back(At(Severity::kError, "double-colon",
                         Msg("コロンが 2 つあります「" + shown + "」(2.10 では「" +
                                 Utf16ToUtf8(kTagRenames[r].replacement) + "」)",
                             "a doubled colon '" + shown + "' (2.10: '" +
                                 Utf16ToUtf8(kTagRenames[r].replacement) + "')"),
                         at, replacement.size() + 1));
      }
    }
  }
}

// The tag names of the migration's tables, folded: all of them are known; `suggest` are those to
// offer in a file of the layout.
struct TagName {
  std::u16string folded;
  std::u16string shown;  // as the table spells it
  bool in_200 = false;
  bool in_210 = false;
};

const std::vector<TagName>& KnownTagNames() {
  static const std::vector<TagName> names = [] {
    std::vector<TagName> out;
    const auto add = [&out](std::u16string_view tag, bool in_200, bool in_210) {
      std::u16string name(tag.substr(1));  // without "{"
      if (!name.empty() && name.back() == u':') name.pop_back();
      std::u16string folded = FoldChars(name);
      if (folded.size() < 3) return;
      for (char16_t c : folded) {
        if (!IsFoldedLetter(c)) return;
      }
      for (TagName& n : out) {
        if (n.folded == folded) {
          n.in_200 = n.in_200 || in_200;
          n.in_210 = n.in_210 || in_210;
          return;
        }
      }
      out.push_back({std::move(folded), std::move(name), in_200, in_210});
    };
    for (const TagRename& row : kTagRenames) {
      add(row.needle, true, false);
      add(row.replacement, false, true);
    }
    for (const TagFinding& row : kTagFindings) add(row.tag, true, true);
    return out;
  }();
  return names;
}

// A tag name that no row of the tables knows but that is spelt within a small distance of one:
// "{RandmB:" for "{RandomB:". A name is known when one of the table's names begins it (2.00 wrote
// "{RandomBa|b}", the name running into the text).
void AddMisspeltTags(const LineText& line, CharacterLayout layout, std::vector<Problem>& out) {
  const std::u16string& text = line.folded;
  for (std::size_t at = text.find(u'{'); at != kNone; at = text.find(u'{', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && IsFoldedLetter(text[end])) ++end;
    const std::size_t length = end - at - 1;
    if (length < 3 || end == text.size()) continue;
    const char16_t after = text[end];
    if (after != u':' && after != u'}' && after != u'|') continue;
    const std::u16string_view word = std::u16string_view(text).substr(at + 1, length);
    bool known = false;
    const TagName* best = nullptr;
    std::size_t best_distance = kNone;
    for (const TagName& name : KnownTagNames()) {
      if (word.starts_with(name.folded)) {
        known = true;
        break;
      }
      if (layout == CharacterLayout::k200 ? !name.in_200 : !name.in_210) continue;
      const std::size_t allowed = name.folded.size() >= 6 ? 2 : 1;
      const std::size_t d = EditDistance(word, name.folded);
      if (d <= allowed && d < best_distance) {
        best = &name;
        best_distance = d;
      }
    }
    if (known || best == nullptr) continue;
    const std::u16string_view written = std::u16string_view(line.wide).substr(at, length + 2);
    std::u16string meant = u"{" + best->shown;
    if (after != u'}') meant += after;
    out.push_back(At(
        Severity::kWarning, "unknown-tag",
        Msg("知らないタグ「" + Utf16ToUtf8(written) + "」です。「" + Utf16ToUtf8(meant) +
                "」の書き間違いではありませんか",
            "unknown tag '" + Utf16ToUtf8(written) + "': a slip for '" + Utf16ToUtf8(meant) + "'?"),
        at, length + 1));
  }
}

void AddConditionLine(const LineText& line, CharacterLayout layout, std::vector<Problem>& out) {
  std::vector<std::string> fields;
  std::vector<std::size_t> starts;
  fields.resize(SplitCommaTextInto(line.bytes, fields, &starts));
  if (fields.size() != 2 && fields.size() != 3) {
    out.push_back(At(
        Severity::kError, "condition-fields",
        Msg("条件行の項目が 2 つでも 3 つでもありません (" + std::to_string(fields.size()) + " 個)",
            "a condition line of " + std::to_string(fields.size()) + " fields, not 2 or 3"),
        0, line.wide.size()));
    return;
  }
  if (layout != CharacterLayout::k210) return;
  // Every field but the last is a match pattern.
  for (std::size_t f = 0; f + 1 < fields.size(); ++f) {
    const std::size_t first = ColumnOfByte(line, starts[f]);
    for (Problem& p : CheckPattern(DecodeCp932(fields[f]))) {
      p.message =
          Msg(std::to_string(f + 1) + " 番目の項目: ", "field " + std::to_string(f + 1) + ": ") +
          p.message;
      p.column += first - 1;
      p.end_column += first - 1;
      out.push_back(std::move(p));
    }
  }
}

void AddGif(const LineText& line, std::vector<Problem>& out) {
  for (std::size_t i = 0; i < line.bytes.size(); i += Cp932CharLength(line.bytes, i)) {
    if (GifAt(line.bytes, i)) {
      const std::size_t column = ColumnOfByte(line, i);
      out.push_back({Severity::kWarning, "gif",
                     Msg("画像ファイル名が .gif のままです", "an image name still ending in .gif"),
                     column, column + 4});
      return;
    }
  }
}

}  // namespace

void CheckDataLine(std::string_view bytes, CharacterLayout layout, std::vector<Problem>& out) {
  LineText line{bytes, DecodeCp932(bytes), {}};
  line.folded = FoldChars(line.wide);
  AddInvalidBytes(line, out);
  AddBraces(line, out);
  AddTagFindings(line, layout, out);
  AddRenameFindings(line, layout, out);
  AddMisspeltTags(line, layout, out);
  if (!bytes.empty() && bytes[0] == '"') AddConditionLine(line, layout, out);
  if (layout == CharacterLayout::k210) AddGif(line, out);
}

}  // namespace kormo
