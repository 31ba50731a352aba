#include "core/format_script.h"
#include "core/format_script_internal.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "text/cp932.h"
#include "text/line_list.h"
#include "text/message_language.h"
#include "text/line_splitter.h"
#include "text/trim.h"

// How the layout is found without recursion.
//
// Defined recursively, a block's body is IndentLines(its inner text laid out, as cp932) decoded
// again, so the text of a block at depth k passes through cp932 k times. Only the first passage
// can change it: after it the body is decoded cp932 with CR LF between lines and no CR, LF or NUL
// inside a line, which encodes and decodes to itself, and its lines are framed by the CR LF of
// "{" and "}" lines. So every later level only puts two more spaces in front of each line, and a
// trailing trim of a level never reaches a nested body, which always has a "}" line after it.
//
// The layout pass therefore walks the script once with an explicit stack of open blocks. The own
// text of the innermost open block (its characters outside nested blocks, and the "|", "{", "}"
// and line breaks the layout adds) goes through cp932 and the line rules once, as it is read; its
// lines are kept with their final indentation, two spaces per depth. A block at depth 1 is
// written out when it closes. A running count of the lines that can no longer be trimmed away
// stops the pass as soon as the result must exceed the bound, before it grows any further.

namespace kormo {

std::string ScriptTooLargeText() {
  const std::string limit = std::to_string(kMaxFormattedSize);
  return Msg("整形した結果が上限の " + limit + " 文字を超えるため、整形しません",
             "the laid-out script would exceed " + limit + " characters; it is not laid out");
}
namespace {

constexpr std::size_t kSizeMax = std::numeric_limits<std::size_t>::max();

std::size_t SatAdd(std::size_t a, std::size_t b) { return b > kSizeMax - a ? kSizeMax : a + b; }

std::size_t SatMul(std::size_t a, std::size_t b) {
  return (a != 0 && b > kSizeMax / a) ? kSizeMax : a * b;
}

bool IsBlank(char16_t c) { return c <= 0x20; }

[[noreturn]] void ThrowTooLarge() { throw EScriptTooLarge(ScriptTooLargeText()); }

// Throws EInvalidKormoScript unless every "{" has its "}". A "}" with nothing open is text.
void CheckBraces(std::u16string_view s) {
  std::size_t open = 0;
  for (const char16_t *p = s.data(), *end = p + s.size(); p != end; ++p) {
    if (*p == u'{') {
      ++open;
    } else if (*p == u'}' && open > 0) {
      --open;
    }
  }
  if (open != 0) throw EInvalidKormoScript();
}

// Consecutive lines of one block's own text. In `pool_` the lines are separated by a single LF
// (no line holds one); each is written with `indent` spaces in front.
struct Chunk {
  std::size_t begin;
  std::size_t end;
  std::size_t lines;
  std::size_t indent;
};

struct Frame {  // an open block
  std::size_t depth;
  std::size_t run_begin;      // first character of the own text not yet read into lines
  std::size_t first_chunk;    // index in chunks_ of the block's first own lines
  std::size_t pending_blank;  // size of the blank lines at the end: committed once a line follows
  bool ends_with_lf = true;   // EndsWithLineBreak of the block's own text as laid out so far
  bool cut = false;           // a NUL ended the block's text
};

class Layout {
 public:
  explicit Layout(std::u16string_view s) : s_(s) {}

  std::u16string Run() {
    const std::size_t n = s_.size();
    // The layout is the script plus its line breaks and indents: room for a quarter more saves
    // the copies of a growing result, which made large scripts slower per character.
    out_.reserve(std::min(kMaxFormattedSize, n + n / 4));
    std::size_t i = 0;
    while (i < n) {
      if (!frames_.empty() && frames_.back().cut) {
        i = SkipToClose(i);
        CloseBlock(i);
        ++i;
        continue;
      }
      const char16_t c = s_[i];
      if (c == u'{') {
        // A group without "{" or "|" inside stays inline: it is plain text of the current level.
        const std::size_t j = NextBraceOrBar(i + 1);
        if (j < n && s_[j] == u'}') {
          i = j + 1;
          continue;
        }
        FlushRun(i);
        if (Cut()) continue;
        PutStructure(EndsWithLf() ? u"{\r\n" : u"\r\n{\r\n");
        OpenBlock(i + 1);
        ++i;
      } else if (c == u'|') {
        FlushRun(i);
        if (Cut()) continue;
        PutStructure(EndsWithLf() ? u"|\r\n" : u"\r\n|\r\n");
        SetRunBegin(i + 1);
        ++i;
      } else if (c == u'}' && !frames_.empty()) {
        FlushRun(i);
        CloseBlock(i);
        ++i;
      } else {
        i = NextBraceOrBar(i + 1);
      }
    }
    // Every "{" opened a block or was skipped with its "}", and every "}" closed a block or was
    // text: the blocks still open are exactly the "{" that CheckBraces finds unclosed.
    if (!frames_.empty()) throw EInvalidKormoScript();
    FlushRun(n);
    return std::move(out_);
  }

 private:
  bool Cut() const { return !frames_.empty() && frames_.back().cut; }
  bool EndsWithLf() const {
    return frames_.empty() ? top_ends_with_lf_ : frames_.back().ends_with_lf;
  }
  void SetRunBegin(std::size_t p) {
    (frames_.empty() ? top_run_begin_ : frames_.back().run_begin) = p;
  }

  // The first "{", "|" or "}" at or after `i`, or the end.
  std::size_t NextBraceOrBar(std::size_t i) const {
    const char16_t* p = s_.data() + i;
    const char16_t* end = s_.data() + s_.size();
    while (p != end && *p != u'{' && *p != u'|' && *p != u'}') ++p;
    return static_cast<std::size_t>(p - s_.data());
  }

  // The position of the "}" that closes the innermost block, reading from `i`. Throws
  // EInvalidKormoScript when the script ends first.
  std::size_t SkipToClose(std::size_t i) const {
    std::size_t open = 0;
    for (; i < s_.size(); ++i) {
      if (s_[i] == u'{') {
        ++open;
      } else if (s_[i] == u'}') {
        if (open == 0) return i;
        --open;
      }
    }
    throw EInvalidKormoScript();
  }

  // The result would pass the bound. An unclosed "{" is the error to report first, as it is for
  // a script of any size, so the whole script is checked before saying so.
  [[noreturn]] void TooLarge() const {
    CheckBraces(s_);
    ThrowTooLarge();
  }

  void AppendTop(std::u16string_view text) {
    if (text.size() > kMaxFormattedSize - out_.size()) TooLarge();
    out_ += text;
    committed_ = out_.size();
  }

  // Reads the plain text from the run's start up to `end` into the current level.
  void FlushRun(std::size_t end) {
    if (frames_.empty()) {
      const std::u16string_view run = s_.substr(top_run_begin_, end - top_run_begin_);
      AppendTop(run);
      if (!run.empty()) top_ends_with_lf_ = run.back() == u'\n';
      top_run_begin_ = end;
      return;
    }
    Frame& f = frames_.back();
    const std::u16string_view run = s_.substr(f.run_begin, end - f.run_begin);
    f.run_begin = end;
    if (run.empty()) return;
    f.ends_with_lf = run.back() == u'\n';
    bytes_.clear();
    EncodeCp932Append(run, bytes_);
    Feed(bytes_);
  }

  // Text the layout adds: a bar or the frame of a block, with their line breaks.
  void PutStructure(std::u16string_view text) {
    if (frames_.empty()) {
      AppendTop(text);
      top_ends_with_lf_ = true;
      return;
    }
    bytes_.clear();
    EncodeCp932Append(text, bytes_);
    Feed(bytes_);
    frames_.back().ends_with_lf = true;
  }

  // The line rules of a line list, read incrementally over the innermost block's own text.
  void Feed(std::string_view bytes) {
    lines_.Feed(
        bytes, [&](std::string_view part) { line_.append(part); },
        [&](LineBreak) { EndLine(frames_.back()); });
    if (lines_.ended()) frames_.back().cut = true;
  }

  void EndLine(Frame& f) {
    if (!chunk_open_) {
      chunks_.push_back({pool_.size(), pool_.size(), 0, 2 * f.depth});
      chunk_open_ = true;
    }
    Chunk& ch = chunks_.back();
    if (ch.lines > 0) pool_ += u'\n';
    const std::size_t start = pool_.size();
    DecodeCp932Append(line_, pool_);
    line_.clear();
    ch.end = pool_.size();
    ++ch.lines;
    std::size_t kept = pool_.size();
    while (kept > start && IsBlank(pool_[kept - 1])) --kept;
    // The line will stand in the result with its indentation and a CR LF after it, unless it is
    // blank and only blank lines follow it in its block.
    const std::size_t size = ch.indent + 2;
    if (kept == start) {
      f.pending_blank = SatAdd(f.pending_blank, size);
      return;
    }
    committed_ = SatAdd(committed_, SatAdd(f.pending_blank, size + (kept - start)));
    f.pending_blank = 0;
    if (committed_ > kMaxFormattedSize) TooLarge();
  }

  void OpenBlock(std::size_t content_begin) {
    frames_.push_back({frames_.size() + 1, content_begin, chunks_.size(), 0});
    chunk_open_ = false;
  }

  // Ends the innermost block at its "}" at `close`, as IndentLines ends a text: the last line
  // read, then the trailing blanks of the whole removed.
  void CloseBlock(std::size_t close) {
    // The last line read, and the next block's text read as a text of its own.
    lines_.Finish([&](LineBreak) { EndLine(frames_.back()); });
    Frame& f = frames_.back();
    if (chunk_open_) {
      Chunk& ch = chunks_.back();
      std::size_t end = ch.end;
      std::size_t dropped_breaks = 0;
      while (end > ch.begin && IsBlank(pool_[end - 1])) {
        if (pool_[end - 1] == u'\n') ++dropped_breaks;
        --end;
      }
      if (end == ch.begin) {
        // Only blanks: a nested block has a "}" line after it, so this chunk is the whole body.
        chunks_.pop_back();
        pool_.resize(end);
      } else {
        pool_.resize(end);
        ch.end = end;
        ch.lines -= dropped_breaks;
      }
    }
    if (chunks_.size() == f.first_chunk) {
      // An empty body is still one (empty) line between "{" and "}", one level less indented.
      chunks_.push_back({pool_.size(), pool_.size(), 1, 2 * (f.depth - 1)});
    }
    const std::size_t first_chunk = f.first_chunk;
    frames_.pop_back();
    chunk_open_ = false;
    if (frames_.empty()) {
      WriteBody(first_chunk);
      AppendTop(u"\r\n}\r\n");
      top_ends_with_lf_ = true;
      top_run_begin_ = close + 1;
    } else {
      frames_.back().run_begin = close + 1;
      PutStructure(u"}\r\n");
    }
  }

  // Writes the body of the depth-1 block whose lines start at chunks_[first], then forgets them.
  void WriteBody(std::size_t first) {
    std::size_t size = 0;
    std::size_t lines = 0;
    for (std::size_t k = first; k < chunks_.size(); ++k) {
      const Chunk& ch = chunks_[k];
      const std::size_t text = ch.end - ch.begin - (ch.lines - 1);
      size = SatAdd(size, SatAdd(SatMul(ch.lines, ch.indent), text));
      lines += ch.lines;
    }
    size = SatAdd(size, 2 * (lines - 1));
    if (size > kMaxFormattedSize - out_.size()) TooLarge();
    out_.reserve(out_.size() + size);
    bool first_line = true;
    for (std::size_t k = first; k < chunks_.size(); ++k) {
      const Chunk& ch = chunks_[k];
      const char16_t* p = pool_.data() + ch.begin;
      const char16_t* end = pool_.data() + ch.end;
      for (std::size_t l = 0; l < ch.lines; ++l) {
        const char16_t* e = p;
        while (e != end && *e != u'\n') ++e;
        if (!first_line) out_ += u"\r\n";
        first_line = false;
        out_.append(ch.indent, u' ');
        out_.append(p, e);
        p = e + (e != end ? 1 : 0);
      }
    }
    chunks_.resize(first);
    pool_.clear();
    committed_ = out_.size();
  }

  std::u16string_view s_;
  std::u16string out_;         // the result so far: top-level text and finished blocks
  std::size_t committed_ = 0;  // a lower bound of the result's final size
  std::size_t top_run_begin_ = 0;
  bool top_ends_with_lf_ = true;
  std::vector<Frame> frames_;  // open blocks, innermost last
  std::vector<Chunk> chunks_;  // own lines of the open blocks and their finished children
  std::u16string pool_;        // the text of those lines
  bool chunk_open_ = false;    // chunks_.back() takes the next line of the innermost block
  std::string bytes_;          // cp932 of the text being read
  std::string line_;           // cp932 of the line being read
  LineSplitter lines_;         // the line rules over the innermost block's own text
};

}  // namespace

std::u16string FormatScript(std::u16string_view script) {
  // The layout pass finds an unclosed "{" itself, so the script is read once.
  return Layout(script).Run();
}

std::string IndentLines(std::string_view text, std::string_view prefix) {
  std::vector<std::string> lines = SplitLines(text);
  if (lines.empty()) return std::string();
  for (std::string& line : lines) line.insert(0, prefix);
  return TrimRight(JoinLines(lines));
}

bool EndsWithLineBreak(std::u16string_view built) { return built.empty() || built.back() == u'\n'; }

}  // namespace kormo
