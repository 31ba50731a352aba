#pragma once
// The migration's walk over cp932 text in blocks of 64 bytes: which bytes start characters, where
// the lines end, the braces counted a block at a time, and each byte a rule may apply at handed to
// the line's migration (line_migration.h). Most blocks hold none, and pass in a few instructions.
// The fast form of the migration, tested and fuzzed against the plain one (reference_migration.h):
// see ARCHITECTURE.md, "Fast forms and their references", before changing it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/byte_blocks.h"
#include "converter/line_report.h"

namespace kormo {

// The bits from `from` (0-64) up.
inline std::uint64_t BitsFrom(std::size_t from) {
  return from >= 64 ? 0 : ~std::uint64_t{0} << from;
}

// Walks text[pos, size) in blocks of 64 bytes, handing each line's bytes to `line` and, at each
// line's end, calling line.Finish and then `line_done(end)`; the walk stops when that returns
// false. With `breaks`, CR LF, a lone CR and a lone LF each end a line, and a text that ends
// right after a break has no more lines; without, the whole text is one line. Returns where the
// walk stopped: the end of the text, or the end of the line after which it was told to stop.
template <typename Line, typename LineDone>
std::size_t WalkLines(std::string_view text, std::size_t pos, bool breaks, Line& line,
                      LineFindings& report, LineDone&& line_done) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  line.Begin(pos);
  std::size_t line_begin = pos;
  std::size_t lf_of_cr = std::string_view::npos;  // an LF here is the second byte of a CR LF
  std::uint64_t carry = 0;                        // the block's byte 0 is a second byte
  std::uint64_t before_is_81 = 0;                 // the byte before the block is 0x81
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

}  // namespace kormo
