#include "converter/migrate_line.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "converter/folded_replace.h"
#include "core/fold_table.h"
#include "text/cp932.h"

namespace kormo {
namespace {

constexpr auto CharLen = Cp932CharLength;

bool IsBlank(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x01 && b <= 0x20;
}

struct TagRename {
  std::u16string_view needle;
  std::u16string_view folded;  // the needle folded
  std::u16string_view replacement;
};

constexpr TagRename kTagRenames[] = {
    {u"{\u2026}", u"{\u2026}", u"{...}"},
    {u"{SSound:", u"{SSOUND:", u"{SoundS:"},
    {u"{$", u"{$", u"{$:"},
    {u"{RandomB", u"{RANDOMB", u"{RandomB:"},
    {u"{RandomV", u"{RANDOMV", u"{RandomV:"},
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
  FoldedText pattern;
  std::u16string wide;     // the line as wide text
  std::u16string renamed;  // the line after the tag renames
  std::u16string field;    // a field of a condition line
  std::u16string joined;   // a condition line put back together
  std::string ansi;
  std::vector<std::string> fields;
  std::u16string unit;  // one character decoded, for the tag steps on bytes
  std::string bytes;    // a line after the tag renames on bytes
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
      for (;;) {
        const std::size_t quote = std::min(text.find('"', i), n);
        field.append(text.substr(i, quote - i));
        i = quote;
        if (i == n) break;  // no closing quote: the field runs to the end
        if (i + 1 < n && text[i + 1] == '"') {
          field.push_back('"');
          i += 2;
          continue;
        }
        ++i;
        break;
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
  // One pass, the first row that matches at a place winning, replacements never scanned again.
  // Row by row in the order "\\" doubled, "?" made ".", a "[.]" then made "\\?", "(" ")" "+"
  // escaped, "*" made ".*", "[!" made "[^" gives the same result, except that a "[.]" the author
  // wrote (a literal dot) stays instead of becoming "\\?".
  pattern.ReplaceFirstOf({{u"\\", u"\\\\"},
                          {u"[?]", u"\\?"},
                          {u"?", u"."},
                          {u"(", u"\\("},
                          {u")", u"\\)"},
                          {u"+", u"\\+"},
                          {u"*", u".*"},
                          {u"[!", u"[^"}});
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

// True when the folded text holds `folded_needle` at `i`.
bool FoldedAt(std::u16string_view text, std::size_t i, std::u16string_view folded_needle) {
  if (folded_needle.size() > text.size() - i) return false;
  for (std::size_t k = 0; k < folded_needle.size(); ++k) {
    if (FoldChar(text[i + k]) != folded_needle[k]) return false;
  }
  return true;
}

bool IsOpeningBrace(char16_t c) { return c == u'{' || c == u'\uFF5B'; }

struct TagMatches {
  std::array<bool, std::size(kTagFindings)> findings{};
  std::array<bool, std::size(kTagRenames)> renames{};
  bool any_rename = false;
};

// Which tag searches and renames match, looking only where the folded text has a "{".
TagMatches FindTags(std::u16string_view text) {
  TagMatches m;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsOpeningBrace(text[i])) continue;
    for (std::size_t k = 0; k < m.findings.size(); ++k) {
      m.findings[k] = m.findings[k] || FoldedAt(text, i, kTagFindings[k].search);
    }
    for (std::size_t r = 0; r < m.renames.size(); ++r) {
      m.renames[r] = m.renames[r] || FoldedAt(text, i, kTagRenames[r].folded);
      m.any_rename = m.any_rename || m.renames[r];
    }
  }
  return m;
}

// The tag renames in one pass, into `out`. Running the rows one after another gives the same:
// every needle begins with "{" and holds no other, no two needles match at the same place, and no
// replacement makes or breaks a match of another row.
void RenameTags(std::u16string_view text, const TagMatches& m, std::u16string& out) {
  out.clear();
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsOpeningBrace(text[i])) continue;
    for (std::size_t r = 0; r < m.renames.size(); ++r) {
      if (m.renames[r] && FoldedAt(text, i, kTagRenames[r].folded)) {
        out.append(text.substr(copied, i - copied));
        out.append(kTagRenames[r].replacement);
        copied = i + kTagRenames[r].needle.size();
        i = copied - 1;
        break;
      }
    }
  }
  out.append(text.substr(copied));
}

// Byte classes for the scans over cp932 bytes.
enum : std::uint8_t {
  kLead = 1,         // may start a double-byte character
  kTrail = 2,        // may stand second in one
  kOpen = 4,         // "{"
  kClose = 8,        // "}"
  kRecoded = 16,     // a lead byte of a row with characters Windows re-codes
  kFullWidthO = 32,  // 0x6F, the second byte of "｛" (0x81 0x6F)
};

constexpr std::array<std::uint8_t, 256> BuildByteClasses() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    std::uint8_t c = 0;
    if (IsLeadByte(static_cast<unsigned char>(b))) c |= kLead;
    if (IsTrailByte(static_cast<unsigned char>(b))) c |= kTrail;
    if (b == '{') c |= kOpen;
    if (b == '}') c |= kClose;
    if (b == 0x87 || b == 0xED || b == 0xEE || (b >= 0xFA && b <= 0xFC)) c |= kRecoded;
    if (b == 0x6F) c |= kFullWidthO;
    t[b] = c;
  }
  return t;
}

constexpr std::array<std::uint8_t, 256> kByteClass = BuildByteClasses();

struct LineScan {
  // False for a line that no rule but the brace count can touch: it holds no "{" byte and no "｛"
  // (0x81 0x6F) and does not begin with a double quote.
  bool needs_wide = false;
  // False when the line holds no byte of the rows where a character has a second code that
  // Windows re-codes (lead bytes 0x87, 0xED, 0xEE, 0xFA-0xFC). Such a line comes back from wide
  // text byte for byte (bytes that are no character come back unchanged anyway).
  bool may_recode = false;
  std::uint8_t seen = 0;  // every byte class of the line
};

LineScan ScanLine(std::string_view line) {
  LineScan scan;
  if (line.empty()) return scan;
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  std::uint8_t seen = 0;
  bool full_width_brace = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::uint8_t c = kByteClass[p[i]];
    seen |= c;
    if ((c & kFullWidthO) && i > 0 && p[i - 1] == 0x81) full_width_brace = true;
  }
  scan.needs_wide = p[0] == '"' || (seen & kOpen) || full_width_brace;
  scan.may_recode = (seen & kRecoded) != 0;
  scan.seen = seen;
  return scan;
}

// ScanLine's may_recode looks at every byte; this looks only at the lead bytes of double-byte
// characters, the only place a re-coded row shows (0xFA, say, is also the second byte of "日").
bool HasRecodedLead(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t len = CharLen(line, i);
    if (len == 2 && (kByteClass[static_cast<unsigned char>(line[i])] & kRecoded)) return true;
    i += len;
  }
  return false;
}

void AddFinding(std::string& report, std::size_t message_index) {
  report += "\r\n";
  report += Cp932Message(message_index);
}

// The wide unit of the character at byte `i` of cp932 text, and its length in bytes. A character
// no tag holds (a half-width kana, a byte that is no character) gives U+FFFF, which no needle has.
char16_t UnitAt(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  len = CharLen(s, i);
  if (b < 0x80) return b;
  if (len == 1) return u'\uFFFF';
  std::u16string& unit = GetScratch().unit;
  unit.clear();
  DecodeCp932Append(s.substr(i, 2), unit);
  return unit.size() == 1 ? unit[0] : u'\uFFFF';
}

// True when the characters from byte `i` on, folded, begin with `folded`; `end` is then the byte
// after them.
bool FoldedBytesAt(std::string_view s, std::size_t i, std::u16string_view folded, std::size_t& end) {
  for (char16_t want : folded) {
    if (i >= s.size()) return false;
    std::size_t len = 0;
    if (FoldChar(UnitAt(s, i, len)) != want) return false;
    i += len;
  }
  end = i;
  return true;
}

// The folded second characters of every search and needle: "{A", "{T", "{L", "{…", "{S", "{$",
// "{R".
constexpr std::u16string_view kTagSecondUnits = u"ATL\u2026S$R";

// The findings and the tag renames of MigrateLine on the cp932 bytes themselves, for a line whose
// characters all come back from wide text byte for byte and that is no condition line: decoding,
// renaming and encoding again gives the same as putting each rename's ASCII replacement in place
// of the whole characters its needle matched. Every needle and search begins with "{" or "｛".
void MigrateTagsInBytes(std::string& line, std::string& report) {
  const std::string_view s(line);
  std::array<bool, std::size(kTagFindings)> found{};
  std::string& out = GetScratch().bytes;
  bool renamed = false;
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t len = CharLen(s, i);
    const bool brace = s[i] == '{' || (len == 2 && s[i] == '\x81' && s[i + 1] == '\x6F');
    if (!brace) {
      i += len;
      continue;
    }
    std::size_t next = i + len;
    // Most braces open a tag no row is about: the character after the brace rules them out.
    std::size_t second_len = 0;
    const char16_t second = next < s.size() ? FoldChar(UnitAt(s, next, second_len)) : u'\0';
    if (second == u'\0' || kTagSecondUnits.find(second) == std::u16string_view::npos) {
      i = next;
      continue;
    }
    std::size_t end = 0;
    for (std::size_t k = 0; k < found.size(); ++k) {
      found[k] = found[k] || FoldedBytesAt(s, i + len, kTagFindings[k].search.substr(1), end);
    }
    for (const TagRename& row : kTagRenames) {
      if (!FoldedBytesAt(s, i + len, row.folded.substr(1), end)) continue;
      if (!renamed) out.clear();
      renamed = true;
      out.append(s.substr(copied, i - copied));
      for (char16_t c : row.replacement) out.push_back(static_cast<char>(c));
      copied = next = end;
      break;
    }
    i = next;
  }
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (found[k]) AddFinding(report, k);
  }
  if (renamed) {
    out.append(s.substr(copied));
    line.swap(out);
  }
}

// ConvertConditionLine; true when the line was rewritten.
bool RewriteConditionLine(std::u16string& line) {
  if (line.empty() || line[0] != u'"') return false;
  Scratch& s = GetScratch();
  s.ansi.clear();
  EncodeCp932Append(line, s.ansi);
  const std::size_t count = SplitCommaTextInto(s.ansi, s.fields);
  if (count != 2 && count != 3) return false;

  s.joined.clear();
  for (std::size_t f = 0; f < count; ++f) {
    if (f > 0) s.joined += u',';
    s.joined += u'"';
    if (f + 1 < count) {
      s.field.clear();
      DecodeCp932Append(s.fields[f], s.field);
      s.pattern.Adopt(s.field);
      ApplyWildcardRows(s.pattern);
      s.joined += s.pattern.text();
    } else {
      DecodeCp932Append(s.fields[f], s.joined);
    }
    s.joined += u'"';
  }
  line.swap(s.joined);
  return true;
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

bool BracesUnbalanced(std::string_view line) {
  if (line.find('{') == std::string_view::npos && line.find('}') == std::string_view::npos) {
    return false;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  std::int64_t depth = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = kByteClass[p[i]];
    if (c & kLead) {
      // The pair is one character; its second byte never counts.
      if (i + 1 < n && (kByteClass[p[i + 1]] & kTrail)) ++i;
      continue;
    }
    depth += (c & kOpen ? 1 : 0) - (c & kClose ? 1 : 0);
  }
  return depth != 0;
}

void ConvertConditionLine(std::u16string& line) { RewriteConditionLine(line); }

void MigrateLine(std::string& line, std::string& report) {
  report.clear();
  const LineScan scan = ScanLine(line);
  const bool may_recode = scan.may_recode && HasRecodedLead(line);
  if (scan.needs_wide && !may_recode && line[0] != '"') {
    MigrateTagsInBytes(line, report);
  } else if (scan.needs_wide || may_recode) {
    Scratch& s = GetScratch();
    s.wide.clear();
    DecodeCp932Append(line, s.wide);
    std::u16string* wide = &s.wide;
    const TagMatches found = FindTags(s.wide);
    for (std::size_t k = 0; k < std::size(kTagFindings); ++k) {
      if (found.findings[k]) AddFinding(report, k);
    }
    bool changed = false;
    if (found.any_rename) {
      RenameTags(s.wide, found, s.renamed);
      wide = &s.renamed;
      changed = true;
    }
    changed = RewriteConditionLine(*wide) || changed;
    // An unchanged line comes back from wide text as it was, unless it may hold a character that
    // Windows re-codes.
    if (changed || may_recode) {
      line.clear();
      EncodeCp932Append(*wide, line);
    }
  }
  // A line that had no brace byte and that no rule touched has none now.
  if ((scan.needs_wide || (scan.seen & (kOpen | kClose)) != 0) && BracesUnbalanced(line)) {
    AddFinding(report, std::size(kTagFindings));
  }
}

std::string ReplaceGifWithBmp(std::string_view line) {
  std::string out(line);
  ReplaceGifWithBmpInPlace(out);
  return out;
}

void ReplaceGifWithBmpInPlace(std::string& line) {
  // A "." byte is a character of its own wherever it stands: it is neither a lead byte nor a trail
  // byte, so it never ends or begins a double-byte character, and the three ASCII letters after it
  // are characters of their own too. Searching the bytes for "." therefore steps over double-byte
  // characters whole.
  for (std::size_t i = line.find('.'); i != std::string::npos; i = line.find('.', i + 1)) {
    // ASCII letters only: b | 0x20 folds 'G' to 'g' and no other byte to it.
    if (i + 4 <= line.size() && (line[i + 1] | 0x20) == 'g' && (line[i + 2] | 0x20) == 'i' &&
        (line[i + 3] | 0x20) == 'f') {
      line.replace(i + 1, 3, "bmp");
      i += 3;
    }
  }
}

}  // namespace kormo
