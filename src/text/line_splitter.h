#pragma once
// The line rule every text of the tool is read by, written once: the text ends at its first NUL;
// CR LF, a lone CR and a lone LF each end one line; a text that ends right after a break has no
// empty last line, and an empty text has no line at all. ForEachLine reads a text held whole;
// LineSplitter reads one that arrives in pieces cut anywhere, even between a CR and its LF.
//
// A reader with its own loop over lines uses FindLineBreak and SkipLineBreak rather than testing
// for CR and LF itself. A reader that streams its input takes LineSplitter::Feed (bytes and line
// ends handed to it as they come: a stream cipher, a break counter, the formatter's blocks); one
// that walks the lines of a buffer in place with a faster scan of its own takes
// LineSplitter::TakeWholeLines (the migration's block walk).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kormo {

namespace line_splitter_internal {

// The first CR or LF (with kNulToo, or NUL) of `text` at or after `from`; text.size() when there is
// none.
template <bool kNulToo>
inline std::size_t FindBreak(std::string_view text, std::size_t from) {
  const auto is_break = [](char c) { return c == '\r' || c == '\n' || (kNulToo && c == '\0'); };
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
  // Eight bytes at a time: a word holds a byte below 0x0E exactly when (w - 0x0E..) & ~w has a
  // top bit set; only such a word is looked at byte by byte (a tab or a NUL makes one too).
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + i, 8);
    if (((w - 0x0E * kOnes) & ~w & (0x80 * kOnes)) == 0) continue;
    for (std::size_t k = i; k < i + 8; ++k) {
      if (is_break(p[k])) return k;
    }
  }
  for (; i < n; ++i) {
    if (is_break(p[i])) return i;
  }
  return n;
}

}  // namespace line_splitter_internal

// The first CR or LF of `text` at or after `from`; text.size() when there is none.
inline std::size_t FindLineBreak(std::string_view text, std::size_t from) {
  return line_splitter_internal::FindBreak<false>(text, from);
}

// The first CR, LF or NUL of `text` at or after `from`: where the line at `from` ends, for a reader
// that has not cut the text at its NUL. text.size() when there is none.
inline std::size_t FindLineEnd(std::string_view text, std::size_t from) {
  return line_splitter_internal::FindBreak<true>(text, from);
}

// Where the next line starts after the break at text[at] (a CR or an LF): one CR is skipped if it
// is there, then one LF. Example: "a\n\rb" has a break at 1 and another at 2.
inline std::size_t SkipLineBreak(std::string_view text, std::size_t at) {
  if (at < text.size() && text[at] == '\r') ++at;
  if (at < text.size() && text[at] == '\n') ++at;
  return at;
}

// Calls visit(line) for every line of `text`, walking the text in place so that a large text is
// not copied into a list first.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t end = FindLineBreak(text, i);
    visit(text.substr(i, end - i));
    i = SkipLineBreak(text, end);
  }
}

// What ended a line; kNone: the text ended without a break after the line.
enum class LineBreak : std::uint8_t { kCrLf, kCr, kLf, kNone };

// The line rule over a text given in pieces. One object reads one text, by Feed and Finish or by
// TakeWholeLines (not both); after Finish, or TakeWholeLines with `at_end`, it reads a new text.
class LineSplitter {
 public:
  // Reads `piece` as what follows the pieces before it. Calls text(std::string_view bytes) with
  // the bytes of the line being read (never empty; one call a line within a piece, more where
  // pieces cut a line) and line_end(LineBreak) where a line ends. A line ended by a CR that closes
  // the piece is reported once the next piece (or a NUL, or Finish) shows whether an LF follows.
  // A NUL ends the text: it and all that follows, in this piece and later ones, are skipped.
  template <typename Text, typename LineEnd>
  void Feed(std::string_view piece, Text&& text, LineEnd&& line_end) {
    if (ended_) return;
    const std::size_t n = piece.size();
    std::size_t i = 0;
    if (cr_pending_ && n > 0) {
      cr_pending_ = false;
      const bool lf = piece[0] == '\n';
      if (lf) i = 1;
      line_end(lf ? LineBreak::kCrLf : LineBreak::kCr);
    }
    while (i < n) {
      const std::size_t end = FindLineEnd(piece, i);
      if (end > i) {
        line_open_ = true;
        text(piece.substr(i, end - i));
      }
      if (end == n) break;
      if (piece[end] == '\0') {
        ended_ = true;
        return;
      }
      line_open_ = false;
      if (piece[end] == '\n') {
        line_end(LineBreak::kLf);
      } else if (end + 1 == n) {
        cr_pending_ = true;
      } else {
        line_end(piece[end + 1] == '\n' ? LineBreak::kCrLf : LineBreak::kCr);
      }
      i = SkipLineBreak(piece, end);
    }
  }

  // Ends the text: reports the end of a line still open (LineBreak::kNone) or of a CR still
  // pending, then makes ready for a new text.
  template <typename LineEnd>
  void Finish(LineEnd&& line_end) {
    if (cr_pending_) line_end(LineBreak::kCr);
    if (line_open_) line_end(LineBreak::kNone);
    *this = LineSplitter();
  }

  // A NUL has ended the text.
  bool ended() const { return ended_; }

  // The whole lines at the front of `piece`, for a reader that walks lines in place: piece[begin,
  // end) holds lines by the rule (with `at_end`, a last line without a break too; without, `end`
  // is just past the last break), and `begin` skips the LF of a CR LF cut between two pieces. The
  // reader gives piece[end...] again, followed by what comes next. It has cut the text at its
  // first NUL: a fast walk already classifies every byte, and looking for a NUL here would cost
  // it a second pass.
  struct Span {
    std::size_t begin;
    std::size_t end;
  };
  Span TakeWholeLines(std::string_view piece, bool at_end) {
    std::size_t begin = 0;
    if (cr_pending_ && !piece.empty()) {
      cr_pending_ = false;
      if (piece[0] == '\n') begin = 1;
    }
    if (at_end) {
      cr_pending_ = false;
      return {begin, piece.size()};
    }
    std::size_t end = piece.size();
    while (end > begin && piece[end - 1] != '\r' && piece[end - 1] != '\n') --end;
    if (end > begin) cr_pending_ = end == piece.size() && piece[end - 1] == '\r';
    return {begin, end};
  }

 private:
  bool cr_pending_ = false;  // the last byte read was a CR: an LF first in the next piece is its
  bool line_open_ = false;   // bytes of a line have come, its break not yet
  bool ended_ = false;
};

}  // namespace kormo
