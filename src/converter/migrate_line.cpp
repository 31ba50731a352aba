#include "converter/migrate_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>


#include "converter/folded_replace.h"
#include "converter/byte_blocks.h"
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
  std::string result;  // MigrateLine's result before it is swapped in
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
  kLead = 1,   // may start a double-byte character
  kTrail = 2,  // may stand second in one
  kOpen = 4,   // "{"
  kClose = 8,  // "}"
};

constexpr std::array<std::uint8_t, 256> BuildByteClasses() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    std::uint8_t c = 0;
    if (IsLeadByte(static_cast<unsigned char>(b))) c |= kLead;
    if (IsTrailByte(static_cast<unsigned char>(b))) c |= kTrail;
    if (b == '{') c |= kOpen;
    if (b == '}') c |= kClose;
    t[b] = c;
  }
  return t;
}

constexpr std::array<std::uint8_t, 256> kByteClass = BuildByteClasses();

// Characters on the bytes, folded: the ASCII character a cp932 character folds to, kEllipsisCode
// for "…" (the one other character a needle holds), kNoCode for every other character, including
// bytes that are no character and undefined pairs (they decode to more than one unit).
constexpr std::uint8_t kEllipsisCode = 0x80;
constexpr std::uint8_t kNoCode = 0xFF;

std::uint8_t CodeOfUnits(std::u16string_view units) {
  if (units.size() != 1) return kNoCode;
  const char16_t f = FoldChar(units[0]);
  if (f < 0x80) return static_cast<std::uint8_t>(f);
  return f == u'\u2026' ? kEllipsisCode : kNoCode;
}

// A needle or search as codes, without its opening brace.
std::string CodesOf(std::u16string_view folded) {
  std::string codes;
  for (char16_t c : folded.substr(1)) {
    codes.push_back(
        static_cast<char>(c == u'\u2026' ? kEllipsisCode : static_cast<std::uint8_t>(c)));
  }
  return codes;
}

struct ByteFolds {
  std::array<std::uint8_t, 256> single{};      // a character of one byte
  std::array<std::uint8_t, 128 * 256> pair{};  // [(lead - 0x80) * 256 + trail]
  // The searches and needles, as codes after their opening brace.
  std::array<std::string, std::size(kTagFindings)> findings;
  std::array<std::string, std::size(kTagRenames)> renames;
  std::array<std::string, std::size(kTagRenames)> replacements;  // cp932
  std::array<int, std::size(kTagRenames)> replacement_depth{};   // "{" less "}" in each
  // Per code of the character after a brace, the searches (bit k) and needles (bit 3 + r) that
  // have it there.
  std::array<std::uint8_t, 256> rows_by_second{};
};
static_assert(std::size(kTagFindings) + std::size(kTagRenames) <= 8);

ByteFolds BuildByteFolds() {
  ByteFolds t;
  std::u16string units;
  for (unsigned b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    units.clear();
    DecodeCp932Append(std::string_view(&c, 1), units);
    t.single[b] = CodeOfUnits(units);
  }
  t.pair.fill(kNoCode);
  for (unsigned lead = 0x80; lead < 0x100; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0; trail < 0x100; ++trail) {
      if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
      const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      units.clear();
      DecodeCp932Append(std::string_view(two, 2), units);
      t.pair[(lead - 0x80) * 256 + trail] = CodeOfUnits(units);
    }
  }
  for (std::size_t k = 0; k < t.findings.size(); ++k) {
    t.findings[k] = CodesOf(kTagFindings[k].search);
    t.rows_by_second[static_cast<unsigned char>(t.findings[k][0])] |= 1u << k;
  }
  for (std::size_t r = 0; r < t.renames.size(); ++r) {
    t.renames[r] = CodesOf(kTagRenames[r].folded);
    t.rows_by_second[static_cast<unsigned char>(t.renames[r][0])] |= 1u << (t.findings.size() + r);
    t.replacements[r] = EncodeCp932(kTagRenames[r].replacement);
    for (char c : t.replacements[r]) t.replacement_depth[r] += (c == '{') - (c == '}');
  }
  return t;
}

const ByteFolds& Folds() {
  static const ByteFolds folds = BuildByteFolds();
  return folds;
}

// Reads the characters of cp932 bytes as the decoder does, giving each one's folded code.
class CodeReader {
 public:
  explicit CodeReader(std::string_view s)
      : p_(reinterpret_cast<const unsigned char*>(s.data())), n_(s.size()), folds_(Folds()) {}

  // The code of the character at byte `i` (< size); `len` is set to its length.
  std::uint8_t At(std::size_t i, std::size_t& len) const {
    const unsigned char b = p_[i];
    if (i + 1 < n_ && (kByteClass[b] & kLead) && (kByteClass[p_[i + 1]] & kTrail)) {
      len = 2;
      return folds_.pair[(b - 0x80u) * 256u + p_[i + 1]];
    }
    len = 1;
    return folds_.single[b];
  }

  // True when the characters from byte `i` on have the codes `codes`; `end` is then the byte
  // after them.
  bool Matches(std::size_t i, std::string_view codes, std::size_t& end) const {
    for (char want : codes) {
      if (i >= n_) return false;
      std::size_t len = 0;
      if (At(i, len) != static_cast<unsigned char>(want)) return false;
      i += len;
    }
    end = i;
    return true;
  }

  std::size_t size() const { return n_; }
  const ByteFolds& folds() const { return folds_; }

 private:
  const unsigned char* p_;
  std::size_t n_;
  const ByteFolds& folds_;
};

void AddFinding(std::string& report, std::size_t message_index) {
  report += "\r\n";
  report += Cp932Message(message_index);
}

// WildcardToRegex on a cp932 field whose characters come back from wide text byte for byte,
// appended to `out`: the same rows, matched on the characters' folded codes; every character no
// row takes is copied as its bytes.
// With `gif`, a "?" made "." before the ASCII letters "gif" in any case makes ".bmp" of them, as
// the ".gif" rule run afterwards would.
void AppendWildcardRegex(std::string_view field, bool gif, std::string& out) {
  const CodeReader reader(field);
  const std::size_t n = field.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t len = 0;
    const std::uint8_t code = reader.At(i, len);
    std::string_view replacement;
    std::size_t taken = len;
    switch (code) {
      case '\\':
        replacement = "\\\\";
        break;
      case '?':
        replacement = ".";
        if (gif && i + len + 3 <= n && (field[i + len] | 0x20) == 'g' &&
            (field[i + len + 1] | 0x20) == 'i' && (field[i + len + 2] | 0x20) == 'f') {
          replacement = ".bmp";
          taken = len + 3;
        }
        break;
      case '(':
        replacement = "\\(";
        break;
      case ')':
        replacement = "\\)";
        break;
      case '+':
        replacement = "\\+";
        break;
      case '*':
        replacement = ".*";
        break;
      case '[': {
        std::size_t end = 0;
        if (reader.Matches(i + len, "?]", end)) {
          replacement = "\\?";
          taken = end - i;
        } else if (reader.Matches(i + len, "!", end)) {
          replacement = "[^";
          taken = end - i;
        }
        break;
      }
      default:
        break;
    }
    if (replacement.empty()) {
      out.append(field.substr(i, len));
    } else {
      out.append(replacement);
    }
    i += taken;
  }
}

// ConvertConditionLine on the cp932 line that ends `out` from `start`, for a line whose characters
// come back from wide text byte for byte. True when the line was rewritten.
bool RewriteConditionLineInBytes(std::string& out, std::size_t start, bool gif) {
  if (out.size() == start || out[start] != '"') return false;
  Scratch& s = GetScratch();
  s.ansi.assign(out, start);
  const std::size_t count = SplitCommaTextInto(s.ansi, s.fields);
  if (count != 2 && count != 3) return false;
  out.resize(start);
  for (std::size_t f = 0; f < count; ++f) {
    if (f > 0) out += ',';
    out += '"';
    if (f + 1 < count) {
      AppendWildcardRegex(s.fields[f], gif, out);
    } else {
      out += s.fields[f];
    }
    out += '"';
  }
  return true;
}

// True when the four bytes at `i` are ".gif", the letters in any case. A "." byte is a character
// of its own wherever it stands: it is neither a lead byte nor a trail byte, so it never ends or
// begins a double-byte character, and the three ASCII letters after it are characters of their
// own too. Looking at the bytes for "." therefore steps over double-byte characters whole.
bool GifAt(std::string_view s, std::size_t i) {
  // ASCII letters only: b | 0x20 folds 'G' to 'g' and no other byte to it.
  return i + 4 <= s.size() && s[i] == '.' && (s[i + 1] | 0x20) == 'g' && (s[i + 2] | 0x20) == 'i' &&
         (s[i + 3] | 0x20) == 'f';
}

// What the byte pass over one line found.
struct ByteScan {
  std::array<bool, std::size(kTagFindings)> found{};
  std::int64_t depth = 0;  // ASCII "{" less ASCII "}" of the renamed line
};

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

namespace {

// MigrateLine the way through wide text, appended to `out`.
void MigrateLineInWideText(std::string_view line, std::string& out, std::string& report) {
  Scratch& s = GetScratch();
  s.wide.clear();
  DecodeCp932Append(line, s.wide);
  std::u16string* wide = &s.wide;
  const TagMatches found = FindTags(s.wide);
  for (std::size_t k = 0; k < std::size(kTagFindings); ++k) {
    if (found.findings[k]) AddFinding(report, k);
  }
  if (found.any_rename) {
    RenameTags(s.wide, found, s.renamed);
    wide = &s.renamed;
  }
  RewriteConditionLine(*wide);
  const std::size_t start = out.size();
  EncodeCp932Append(*wide, out);
  if (BracesUnbalanced(std::string_view(out).substr(start))) {
    AddFinding(report, std::size(kTagFindings));
  }
}

// The ".gif" rule on the end of `text` from `start`.
void ReplaceGifFrom(std::string& text, std::size_t start) {
  for (std::size_t i = start; i + 4 <= text.size(); ++i) {
    if (GifAt(text, i)) {
      text.replace(i + 1, 3, "bmp");
      i += 3;
    }
  }
}

// One line's migration on its bytes while the block walk passes over it: tag renames and
// findings at its braces, the ".gif" rule, the brace count; the renamed line goes to `out` as the
// walk goes. At its end a condition line is rewritten, and a line holding a character Windows
// re-codes is done again the way through wide text instead.
class LineMigration {
 public:
  // `text` bounds what is read: the line's characters, and at most the bytes after it, which no
  // row can take (a line ends at CR, LF or the end of `text`, and no row holds CR or LF).
  LineMigration(std::string_view text, std::string& out, bool gif)
      : text_(text), reader_(text), folds_(reader_.folds()), out_(out), gif_(gif) {}

  void Begin(std::size_t line_begin) {
    begin_ = line_begin;
    copied_ = line_begin;
    out_start_ = out_.size();
    scan_ = ByteScan{};
    wide_ = false;
  }

  void AddDepth(std::int64_t d) { scan_.depth += d; }

  // A byte of the line where a rule may apply: "{", ".", 0x6F, or a lead byte of a re-coded row.
  // `starts` says whether it starts a character. Braces are counted by the walk.
  void AtEvent(std::size_t i, bool starts) {
    if (wide_) return;
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
    switch (p[i]) {
      case '{':
        if (starts && i >= copied_) AtBrace(i, 1);
        return;
      case '.':
        if (gif_ && GifAt(text_, i)) {
          out_.append(text_.substr(copied_, i + 1 - copied_));
          out_.append("bmp");
          copied_ = i + 4;
        }
        return;
      case 0x6F:
        // Not starting a character, it follows a lead byte that does; with 0x81 that is "｛".
        if (!starts && i > begin_ && p[i - 1] == 0x81 && i - 1 >= copied_) AtBrace(i - 1, 2);
        return;
      default:  // a lead byte of a re-coded row, starting a character of two bytes
        wide_ = starts && i + 1 < text_.size() && IsTrailByte(p[i + 1]);
        return;
    }
  }

  // Ends the line before byte `end`: its bytes finished in `out`, its findings in `report`.
  void Finish(std::size_t end, std::string& report) {
    report.clear();
    if (wide_) {
      out_.resize(out_start_);
      MigrateLineInWideText(text_.substr(begin_, end - begin_), out_, report);
      if (gif_) ReplaceGifFrom(out_, out_start_);
      return;
    }
    out_.append(text_.substr(copied_, end - copied_));
    for (std::size_t k = 0; k < scan_.found.size(); ++k) {
      if (scan_.found[k]) AddFinding(report, k);
    }
    bool unbalanced = scan_.depth != 0;
    // A rewritten condition line is counted again. The ".gif" rule ran over it already; the
    // rewriting makes a new ".gif" only of a "?" before "gif", and makes ".bmp" of it then.
    if (RewriteConditionLineInBytes(out_, out_start_, gif_)) {
      unbalanced = BracesUnbalanced(std::string_view(out_).substr(out_start_));
    }
    if (unbalanced) AddFinding(report, std::size(kTagFindings));
  }

 private:
  // The tag rows at a brace at `b` of `brace_len` bytes, a character following it. Every needle
  // and search begins with "{" or "｛" and holds no other, so matches never overlap.
  void AtBrace(std::size_t b, std::size_t brace_len) {
    const std::size_t after = b + brace_len;
    std::size_t len = 0;
    const unsigned rows = folds_.rows_by_second[reader_.At(after, len)];
    if (rows == 0) return;
    // The character after the brace matches; the rest of each row is matched from the next one.
    const std::size_t third = after + len;
    std::size_t end = 0;
    for (std::size_t k = 0; k < scan_.found.size(); ++k) {
      if ((rows >> k) & 1u) {
        scan_.found[k] =
            scan_.found[k] ||
            reader_.Matches(third, std::string_view(folds_.findings[k]).substr(1), end);
      }
    }
    for (std::size_t r = 0; r < folds_.renames.size(); ++r) {
      if (((rows >> (scan_.found.size() + r)) & 1u) == 0 ||
          !reader_.Matches(third, std::string_view(folds_.renames[r]).substr(1), end)) {
        continue;
      }
      out_.append(text_.substr(copied_, b - copied_));
      out_.append(folds_.replacements[r]);
      // The pass counts the ASCII braces of the characters replaced; the replacement's count
      // instead ("｛$" becomes "{$:").
      scan_.depth += folds_.replacement_depth[r];
      for (std::size_t i = b; i < end;) {
        std::size_t char_len = 0;
        const std::uint8_t code = reader_.At(i, char_len);
        if (char_len == 1) scan_.depth -= (code == '{') - (code == '}');
        i += char_len;
      }
      copied_ = end;
      return;
    }
  }

  std::string_view text_;
  CodeReader reader_;
  const ByteFolds& folds_;
  std::string& out_;
  bool gif_;
  std::size_t begin_ = 0;      // the line's first byte
  std::size_t copied_ = 0;     // bytes of the text already in `out`
  std::size_t out_start_ = 0;  // where the line starts in `out`
  ByteScan scan_;
  bool wide_ = false;  // the line holds a character Windows re-codes
};

// The bits from `from` (0-64) up.
std::uint64_t BitsFrom(std::size_t from) { return from >= 64 ? 0 : ~std::uint64_t{0} << from; }

// Walks text[pos, size) in blocks of 64 bytes, handing each line's bytes to `line` and, at each
// line's end, calling line.Finish and then `line_done(end)`; the walk stops when that returns
// false. With `breaks`, CR LF, a lone CR and a lone LF each end a line, and a text that ends
// right after a break has no more lines; without, the whole text is one line. Returns where the
// walk stopped: the end of the text, or the end of the line after which it was told to stop.
template <typename LineDone>
std::size_t WalkLines(std::string_view text, std::size_t pos, bool breaks, LineMigration& line,
                      std::string& report, LineDone&& line_done) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  line.Begin(pos);
  std::size_t line_begin = pos;
  std::size_t lf_of_cr = std::string_view::npos;  // an LF here is the second byte of a CR LF
  std::uint64_t carry = 0;                         // the block's byte 0 is a second byte
  std::uint64_t before_is_81 = 0;                  // the byte before the block is 0x81
  for (std::size_t b = pos; b < n; b += 64) {
    const BlockBits m = n - b >= 64 ? ClassifyBlock(p + b) : ClassifyShortBlock(p + b, n - b);
    const std::uint64_t trail = TrailBits(m.lead, carry);
    const std::uint64_t starts = ~trail;
    const std::uint64_t opens = m.open & starts;
    const std::uint64_t closes = m.close & starts;
    const std::uint64_t line_breaks = breaks ? m.breaks : 0;
    // 0x6F as the second byte of a character led by 0x81 is "｛".
    const std::uint64_t full_width_brace = m.x6f & trail & ((m.x81 << 1) | before_is_81);
    before_is_81 = m.x81 >> 63;
    std::uint64_t events = (m.events & ~(m.breaks & ~line_breaks)) | full_width_brace;
    std::size_t from = 0;  // the bits before this are counted for an earlier line
    for (; events != 0; events &= events - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(events));
      const std::size_t i = b + k;
      if (((line_breaks >> k) & 1u) == 0) {
        line.AtEvent(i, ((starts >> k) & 1u) != 0);
        continue;
      }
      if (i == lf_of_cr) {
        from = k + 1;
        continue;
      }
      const std::uint64_t counted = BitsFrom(from) & ~BitsFrom(k);
      line.AddDepth(CountBits(opens & counted) - CountBits(closes & counted));
      line.Finish(i, report);
      if (!line_done(i)) return i;
      line_begin = i + 1;
      if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') {
        lf_of_cr = i + 1;
        line_begin = i + 2;
      }
      line.Begin(line_begin);
      from = k + 1;
    }
    const std::uint64_t counted = BitsFrom(from);
    line.AddDepth(CountBits(opens & counted) - CountBits(closes & counted));
  }
  // A last line without a break; without breaks, the one line, even an empty one.
  if (!breaks || line_begin < n) {
    line.Finish(n, report);
    line_done(n);
  }
  return n;
}

}  // namespace

void MigrateLineAppend(std::string_view line, GifRule gif, std::string& out, std::string& report) {
  LineMigration migration(line, out, gif == GifRule::kToBmp);
  WalkLines(line, 0, false, migration, report, [](std::size_t) { return true; });
}

std::size_t MigrateFirstLineAppend(std::string_view text, GifRule gif, std::string& out,
                                   std::string& report) {
  LineMigration migration(text, out, gif == GifRule::kToBmp);
  std::size_t length = 0;
  WalkLines(text, 0, true, migration, report, [&](std::size_t end) {
    length = end;
    return false;
  });
  return length;
}

std::size_t TextMigration::Migrate(std::string_view text, bool at_end, std::string& out,
                                   MigrationReport& sink) {
  std::size_t pos = 0;
  if (lf_pending_ && !text.empty()) {
    if (text[0] == '\n') pos = 1;
    lf_pending_ = false;
  }
  // Whole lines only: up to the last break, unless the text is complete.
  std::size_t limit = text.size();
  if (!at_end) {
    while (limit > pos && text[limit - 1] != '\r' && text[limit - 1] != '\n') --limit;
    if (limit == pos) return pos;
    // A CR ending the text may have its LF at the start of the next.
    lf_pending_ = limit == text.size() && text[limit - 1] == '\r';
  }
  const std::string_view lines = text.substr(0, limit);
  LineMigration migration(lines, out, gif_ == GifRule::kToBmp);
  WalkLines(lines, pos, true, migration, report_, [&](std::size_t) {
    out += "\r\n";
    if (!report_.empty()) sink.LineReport(index_, report_);
    ++index_;
    return true;
  });
  return limit;
}

void MigrateLine(std::string& line, std::string& report) {
  std::string& out = GetScratch().result;
  out.clear();
  MigrateLineAppend(line, GifRule::kKeep, out, report);
  line.swap(out);
}

std::string ReplaceGifWithBmp(std::string_view line) {
  std::string out(line);
  ReplaceGifFrom(out, 0);
  return out;
}

void ReplaceGifWithBmpInPlace(std::string& line) { ReplaceGifFrom(line, 0); }

}  // namespace kormo
