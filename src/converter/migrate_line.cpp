#include "converter/migrate_line.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "converter/folded_replace.h"
#include "text/cp932.h"

namespace kormo {
namespace {

// Bytes taken by the character at `i`: a lead byte followed by a trail byte is one character,
// anything else one byte, exactly as the decoder reads the text.
std::size_t CharLen(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && IsLeadByte(static_cast<unsigned char>(s[i])) &&
                 IsTrailByte(static_cast<unsigned char>(s[i + 1]))
             ? 2
             : 1;
}

bool IsBlank(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x01 && b <= 0x20;
}

struct Rename {
  std::u16string_view needle;
  std::u16string_view replacement;
};

constexpr Rename kTagRenames[] = {
    {u"{\u2026}", u"{...}"},
    {u"{SSound:", u"{SoundS:"},
    {u"{$", u"{$:"},
    {u"{RandomB", u"{RandomB:"},
    {u"{RandomV", u"{RandomV:"},
};

// The escapes that come after "?" and "[?]"; "*" comes after "?" so that its "." is not taken
// for one.
constexpr Rename kWildcardEscapes[] = {
    {u"(", u"\\("}, {u")", u"\\)"}, {u"+", u"\\+"}, {u"*", u".*"}, {u"[!", u"[^"},
};

struct Finding {
  std::u16string_view search;  // folded already
  std::u16string_view message;
};

constexpr Finding kTagFindings[] = {
    {u"{AUTOSTUDY", u"廃止されたタグ{AutoStudy}"},
    {u"{TOPIC", u"廃止されたタグ{Topic}"},
    {u"{LIKE", u"仕様が変更されたタグ{Like}"},
};

constexpr std::u16string_view kBracesMessage = u"{} の数が合っていません";

// Buffers reused from line to line, so that migrating a file does not allocate per line.
struct Scratch {
  FoldedText line;
  FoldedText pattern;
  std::u16string wide;
  std::u16string joined;
  std::string ansi;
  std::vector<std::string> fields;
};

Scratch& GetScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// Splits into `fields`, reusing its strings; returns the number of fields (the vector may hold
// more, left over from an earlier call).
std::size_t SplitCommaTextInto(std::string_view text, std::vector<std::string>& fields) {
  std::size_t count = 0;
  auto next_field = [&]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& f = fields[count++];
    f.clear();
    return f;
  };
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && IsBlank(text[i])) ++i;
  while (i < n) {
    std::string& field = next_field();
    if (text[i] == '"') {
      // A trail byte is never 0x22, so a byte-wise scan cannot stop inside a character.
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(text[i++]);
      }
    } else {
      const std::size_t start = i;
      while (i < n && text[i] != ',' && !IsBlank(text[i])) i += CharLen(text, i);
      field.assign(text.substr(start, i - start));
    }
    while (i < n && IsBlank(text[i])) ++i;
    if (i < n && text[i] == ',') {
      ++i;
      while (i < n && IsBlank(text[i])) ++i;
    }
  }
  return count;
}

void ApplyWildcardRows(FoldedText& pattern) {
  pattern.Replace(u"\\", u"\\\\");
  // A bracketed "?" becomes an escaped "?", any other "?" a "."; done in one pass so that a "[.]"
  // the author wrote (a literal dot) is not taken for a bracketed "?".
  pattern.ReplaceFirstOf({{u"[?]", u"\\?"}, {u"?", u"."}});
  for (const Rename& row : kWildcardEscapes) pattern.Replace(row.needle, row.replacement);
}

const std::string& Cp932Message(std::size_t index) {
  static const std::string messages[] = {
      EncodeCp932(kTagFindings[0].message),
      EncodeCp932(kTagFindings[1].message),
      EncodeCp932(kTagFindings[2].message),
      EncodeCp932(kBracesMessage),
  };
  return messages[index];
}

void AddFinding(std::string& report, std::size_t message_index) {
  report += "\r\n";
  report += Cp932Message(message_index);
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
  std::vector<std::string> fields;
  fields.resize(SplitCommaTextInto(text, fields));
  return fields;
}

std::u16string WildcardToRegex(std::u16string_view pattern) {
  FoldedText folded;
  folded.Reset(pattern);
  ApplyWildcardRows(folded);
  return std::move(folded.text());
}

void ConvertConditionLine(std::u16string& line) {
  if (line.empty() || line[0] != u'"') return;
  Scratch& s = GetScratch();
  s.ansi.clear();
  EncodeCp932Append(line, s.ansi);
  const std::size_t count = SplitCommaTextInto(s.ansi, s.fields);
  if (count != 2 && count != 3) return;

  s.joined.clear();
  for (std::size_t f = 0; f < count; ++f) {
    if (f > 0) s.joined += u',';
    s.joined += u'"';
    if (f + 1 < count) {
      s.wide.clear();
      DecodeCp932Append(s.fields[f], s.wide);
      s.pattern.Adopt(s.wide);
      ApplyWildcardRows(s.pattern);
      s.joined += s.pattern.text();
    } else {
      DecodeCp932Append(s.fields[f], s.joined);
    }
    s.joined += u'"';
  }
  line.swap(s.joined);
}

bool BracesUnbalanced(std::string_view line) {
  std::int64_t depth = 0;
  for (std::size_t i = 0; i < line.size(); i += CharLen(line, i)) {
    if (line[i] == '{') ++depth;
    if (line[i] == '}') --depth;
  }
  return depth != 0;
}

void MigrateLine(std::string& line, std::string& report) {
  report.clear();
  Scratch& s = GetScratch();
  s.wide.clear();
  DecodeCp932Append(line, s.wide);
  s.line.Adopt(s.wide);

  // Every tag searched for begins with "{": a line without one skips the searches.
  if (s.line.folded().find(u'{') != std::u16string::npos) {
    // The findings look at the line as read, so they come before the renames change it.
    for (std::size_t k = 0; k < std::size(kTagFindings); ++k) {
      if (s.line.FoldedContains(kTagFindings[k].search)) AddFinding(report, k);
    }
    for (const Rename& row : kTagRenames) s.line.Replace(row.needle, row.replacement);
  }
  ConvertConditionLine(s.line.text());

  line.clear();
  EncodeCp932Append(s.line.text(), line);
  if (BracesUnbalanced(line)) AddFinding(report, std::size(kTagFindings));
}

std::string ReplaceGifWithBmp(std::string_view line) {
  std::string out(line);
  ReplaceGifWithBmpInPlace(out);
  return out;
}

void ReplaceGifWithBmpInPlace(std::string& line) {
  const std::size_t n = line.size();
  for (std::size_t i = 0; i < n;) {
    // ASCII letters only: b | 0x20 folds 'G' to 'g' and no other byte to it.
    if (line[i] == '.' && i + 4 <= n && (line[i + 1] | 0x20) == 'g' &&
        (line[i + 2] | 0x20) == 'i' && (line[i + 3] | 0x20) == 'f') {
      line.replace(i, 4, ".bmp");
      i += 4;
      continue;
    }
    i += CharLen(line, i);
  }
}

}  // namespace kormo
