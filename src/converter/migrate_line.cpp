#include "converter/migrate_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "converter/folded_replace.h"
#include "converter/trail_bits.h"
#include "core/fold_table.h"
#include "text/cp932.h"
#include "text/line_list.h"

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
  kLead = 1,         // may start a double-byte character
  kTrail = 2,        // may stand second in one
  kOpen = 4,         // "{"
  kClose = 8,        // "}"
  kRecoded = 16,     // a lead byte of a row with characters Windows re-codes
  kFullWidthO = 32,  // 0x6F, the second byte of "｛" (0x81 0x6F)
  kDot = 64,         // "."
  kSpecial = 128,    // any of the above but kLead and kTrail, or CR or LF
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
    if (b == '.') c |= kDot;
    if (c & (kOpen | kClose | kRecoded | kFullWidthO | kDot)) c |= kSpecial;
    if (b == '\r' || b == '\n') c |= kSpecial;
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

#if defined(__SSE2__)
// The bits of 64 bytes in each class the block scan asks about.
struct BlockBits {
  std::uint64_t lead = 0;    // may start a double-byte character
  std::uint64_t open = 0;    // "{"
  std::uint64_t close = 0;   // "}"
  std::uint64_t events = 0;  // "{", ".", CR, LF, a re-coded row's lead byte
  std::uint64_t breaks = 0;  // CR, LF
  std::uint64_t x6f = 0;     // 0x6F
  std::uint64_t x81 = 0;     // 0x81
};

// The set bits of a mask that has few (braces in 64 bytes), without the library call a target
// lacking a population-count instruction would make.
int CountBits(std::uint64_t bits) {
  int count = 0;
  for (; bits != 0; bits &= bits - 1) ++count;
  return count;
}

BlockBits ClassifyBlock(const unsigned char* p) {
  const auto eq = [](__m128i v, unsigned char b) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)));
  };
  // lo <= v < lo + width, unsigned.
  const auto in_range = [](__m128i v, unsigned char lo, unsigned char width) {
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(width - 1))), t);
  };
  const auto bits = [](__m128i m, int k) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(m))) << (16 * k);
  };
  BlockBits r;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i open = eq(v, '{');
    const __m128i breaks = _mm_or_si128(eq(v, '\r'), eq(v, '\n'));
    const __m128i recoded =
        _mm_or_si128(eq(v, 0x87), _mm_or_si128(in_range(v, 0xED, 2), in_range(v, 0xFA, 3)));
    r.lead |= bits(_mm_or_si128(in_range(v, 0x81, 0x1F), in_range(v, 0xE0, 0x1D)), k);
    r.open |= bits(open, k);
    r.close |= bits(eq(v, '}'), k);
    r.events |=
        bits(_mm_or_si128(_mm_or_si128(open, eq(v, '.')), _mm_or_si128(breaks, recoded)), k);
    r.breaks |= bits(breaks, k);
    r.x6f |= bits(eq(v, 0x6F), k);
    r.x81 |= bits(eq(v, 0x81), k);
  }
  return r;
}
#endif

// What the byte pass over one line found.
struct ByteScan {
  std::array<bool, std::size(kTagFindings)> found{};
  std::int64_t depth = 0;  // ASCII "{" less ASCII "}" of the renamed line
};

// The tag renames, findings and brace count of one line on its bytes, in one pass, the renamed
// line appended to `out`; with `gif`, the ".gif" rule too. The line is `text` or, with
// `stop_at_break`, the bytes of `text` before its first CR or LF. Returns the line's length, or
// npos with `out` as it was when the line holds a character Windows re-codes: that line must take
// the way through wide text.
class LineBytePass {
 public:
  LineBytePass(std::string_view text, std::string& out, ByteScan& scan)
      : text_(text), reader_(text), folds_(reader_.folds()), out_(out), scan_(scan) {}

  std::size_t Run(bool stop_at_break, bool gif) {
    stop_at_break_ = stop_at_break;
    gif_ = gif;
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    const std::size_t start = out_.size();
    std::size_t i = 0;
    std::uint64_t carry = 0;  // byte i is the second byte of a character
    bool ended = false;
#if defined(__SSE2__)
    // Blocks of 64 bytes: the bytes where a rule may apply found by comparing 16 at a time, the
    // braces counted by their bits.
    std::uint64_t before_is_81 = 0;  // the byte before the block is 0x81
    for (; i + 64 <= n && !ended; i += 64) {
      const BlockBits m = ClassifyBlock(p + i);
      std::uint64_t next_carry = carry;
      const std::uint64_t trail = TrailBits(m.lead, next_carry);
      const std::uint64_t starts = ~trail;
      // Bytes of this line: those before its first break.
      const std::uint64_t breaks = stop_at_break ? m.breaks : 0;
      const std::uint64_t in_line = breaks != 0 ? (breaks & (0 - breaks)) - 1 : ~std::uint64_t{0};
      scan_.depth += CountBits(m.open & starts & in_line);
      scan_.depth -= CountBits(m.close & starts & in_line);
      // 0x6F as the second byte of a character led by 0x81 is "｛".
      const std::uint64_t full_width_brace = m.x6f & trail & ((m.x81 << 1) | before_is_81);
      std::uint64_t events = (m.events | full_width_brace) & (in_line | breaks);
      for (; events != 0; events &= events - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(events));
        const Step step = AtEvent(i + k, ((starts >> k) & 1u) != 0);
        if (step == Step::kRecoded) {
          out_.resize(start);
          return std::string_view::npos;
        }
        if (step == Step::kLineEnd) {
          i += k;
          ended = true;
          break;
        }
      }
      if (ended) break;
      carry = next_carry;
      before_is_81 = m.x81 >> 63;
    }
    if (ended) {
      out_.append(text_.substr(copied_, i - copied_));
      return i;
    }
#endif
    // The rest byte by byte. A byte after a byte that is no lead byte always starts a character:
    // the earlier byte was a character of one byte or the second of two. From there, a run of
    // lead bytes pairs up, so a byte starts a character when an even number of lead bytes stand
    // right before it.
    std::size_t run_start = carry != 0 ? i - 1 : i;
    for (; i < n; ++i) {
      const std::uint8_t c = kByteClass[p[i]];
      if (c & kSpecial) {
        const bool starts = ((i - run_start) & 1) == 0;
        if (starts) scan_.depth += ((c & kOpen) != 0) - ((c & kClose) != 0);
        const Step step = AtEvent(i, starts);
        if (step == Step::kRecoded) {
          out_.resize(start);
          return std::string_view::npos;
        }
        if (step == Step::kLineEnd) break;
      }
      if (!(c & kLead)) run_start = i + 1;
    }
    out_.append(text_.substr(copied_, i - copied_));
    return i;
  }

 private:
  enum class Step { kGoOn, kLineEnd, kRecoded };

  // A byte where a rule may apply ("{", "}", ".", 0x6F, CR, LF or a re-coded row's lead byte);
  // `starts` says whether it starts a character. Braces are counted by the caller.
  Step AtEvent(std::size_t i, bool starts) {
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    switch (p[i]) {
      case '{':
        if (starts && i + 1 < n && i >= copied_) AtBrace(i, 1);
        return Step::kGoOn;
      case '}':
        return Step::kGoOn;
      case '.':
        if (gif_ && GifAt(text_, i)) {
          out_.append(text_.substr(copied_, i + 1 - copied_));
          out_.append("bmp");
          copied_ = i + 4;
        }
        return Step::kGoOn;
      case 0x6F:
        // Not starting a character, it follows a lead byte that does; with 0x81 that is "｛".
        if (!starts && p[i - 1] == 0x81 && i + 1 < n && i - 1 >= copied_) AtBrace(i - 1, 2);
        return Step::kGoOn;
      case '\r':
      case '\n':
        return stop_at_break_ ? Step::kLineEnd : Step::kGoOn;
      default:  // a lead byte of a re-coded row
        return starts && i + 1 < n && (kByteClass[p[i + 1]] & kTrail) ? Step::kRecoded
                                                                      : Step::kGoOn;
    }
  }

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
  ByteScan& scan_;
  std::size_t copied_ = 0;  // bytes of the text already in `out`
  bool stop_at_break_ = false;
  bool gif_ = false;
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

// MigrateLineAppend on the line that `text` holds, or with `stop_at_break` on the bytes before
// its first CR or LF; returns the line's length.
std::size_t MigrateBytes(std::string_view text, bool stop_at_break, GifRule gif, std::string& out,
                         std::string& report) {
  report.clear();
  const std::size_t start = out.size();
  const bool condition_line = !text.empty() && text[0] == '"';
  ByteScan scan;
  const bool to_bmp = gif == GifRule::kToBmp;
  std::size_t length = LineBytePass(text, out, scan).Run(stop_at_break, to_bmp);
  if (length == std::string_view::npos) {
    length = stop_at_break ? FindLineBreak(text, 0) : text.size();
    MigrateLineInWideText(text.substr(0, length), out, report);
    if (gif == GifRule::kToBmp) ReplaceGifFrom(out, start);
    return length;
  }
  for (std::size_t k = 0; k < scan.found.size(); ++k) {
    if (scan.found[k]) AddFinding(report, k);
  }
  bool unbalanced = scan.depth != 0;
  if (condition_line) {
    // A rewritten condition line is counted again. The ".gif" rule ran over it already; the
    // rewriting makes a new ".gif" only of a "?" before "gif", and makes ".bmp" of it then.
    if (RewriteConditionLineInBytes(out, start, to_bmp)) {
      unbalanced = BracesUnbalanced(std::string_view(out).substr(start));
    }
  }
  if (unbalanced) AddFinding(report, std::size(kTagFindings));
  return length;
}

}  // namespace

void MigrateLineAppend(std::string_view line, GifRule gif, std::string& out, std::string& report) {
  MigrateBytes(line, false, gif, out, report);
}

std::size_t MigrateFirstLineAppend(std::string_view text, GifRule gif, std::string& out,
                                   std::string& report) {
  return MigrateBytes(text, true, gif, out, report);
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
