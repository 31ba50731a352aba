#pragma once
// The migration's view of cp932 text in blocks of 64 bytes: one bit per byte for each class of
// byte it looks for, and which bytes are the second byte of a double-byte character. Part of the
// migration's fast form: why it exists, what it is checked against (reference_migration.h) and
// how to change a rule safely are in ARCHITECTURE.md, "Fast forms and their references".

#include <cstdint>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kormo {

// Bit j of the result is set when byte j follows a lead byte that starts a character: byte j is
// then the second byte of that character (if it can stand second; the scan asks only about bytes
// that can). A lead byte that is itself a second byte starts nothing, so in a run of lead bytes
// every other one is a second byte. `carry` (0 or 1) says that byte 0 is a second byte; on return
// it says the same of the next block's byte 0.
// Example: lead bits 0b0111 with carry 0 give 0b1010: bytes 0-1 pair, bytes 2-3 pair.
inline std::uint64_t TrailBits(std::uint64_t lead, std::uint64_t& carry) {
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  lead &= ~carry;
  const std::uint64_t follows_lead = (lead << 1) | carry;
  // Runs of lead bytes that start on an odd bit; adding the start to its run carries past the
  // run's end, leaving the bit after every run that started on an even bit.
  const std::uint64_t odd_starts = lead & ~kEven & ~follows_lead;
  std::uint64_t even_run_ends = 0;
  carry = __builtin_add_overflow(odd_starts, lead, &even_run_ends) ? 1 : 0;
  // A run from an even bit pairs its bytes so that the odd bits are second bytes; one from an odd
  // bit, the even bits. The bits inside a run of the other kind are flipped.
  const std::uint64_t flip = even_run_ends << 1;
  return (kEven ^ flip) & follows_lead;
}

// The bits of 64 bytes in each class the migration asks about.
struct BlockBits {
  std::uint64_t lead = 0;    // may start a double-byte character (0x81-0x9F, 0xE0-0xFC)
  std::uint64_t open = 0;    // "{"
  std::uint64_t close = 0;   // "}"
  std::uint64_t events = 0;  // "{", ".", CR, LF, a lead byte of a re-coded row
  std::uint64_t breaks = 0;  // CR, LF
  std::uint64_t x6f = 0;     // 0x6F, the second byte of "｛"
  std::uint64_t x81 = 0;     // 0x81, its first
};

// The rows where a character has a second code that Windows re-codes: lead bytes 0x87, 0xED-0xEE
// and 0xFA-0xFC. A line holding none of them comes back from wide text byte for byte.
struct ByteRange {
  unsigned char first;
  unsigned char count;
};
inline constexpr ByteRange kRecodedRowLeads[] = {{0x87, 1}, {0xED, 2}, {0xFA, 3}};

constexpr bool IsRecodedRowLead(unsigned char b) {
  for (const ByteRange& r : kRecodedRowLeads) {
    if (b >= r.first && b - r.first < r.count) return true;
  }
  return false;
}

// ClassifyBlock a byte at a time; the reference the vector form must agree with.
inline BlockBits ClassifyBlockBytewise(const unsigned char* p) {
  BlockBits r;
  for (unsigned j = 0; j < 64; ++j) {
    const unsigned char b = p[j];
    const std::uint64_t bit = std::uint64_t{1} << j;
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) r.lead |= bit;
    if (b == '{') r.open |= bit;
    if (b == '}') r.close |= bit;
    if (b == '\r' || b == '\n') r.breaks |= bit;
    if (b == '{' || b == '.' || b == '\r' || b == '\n' || IsRecodedRowLead(b)) r.events |= bit;
    if (b == 0x6F) r.x6f |= bit;
    if (b == 0x81) r.x81 |= bit;
  }
  return r;
}

// The classes of the 64 bytes at `p`.
inline BlockBits ClassifyBlock(const unsigned char* p) {
#if defined(__SSE2__)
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
    __m128i recoded = _mm_setzero_si128();
    for (const ByteRange& row : kRecodedRowLeads) {
      recoded = _mm_or_si128(recoded, in_range(v, row.first, row.count));
    }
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
#else
  return ClassifyBlockBytewise(p);
#endif
}

// The classes of the `n` (< 64) bytes at `p`, the bits after them clear.
inline BlockBits ClassifyShortBlock(const unsigned char* p, std::size_t n) {
  unsigned char block[64] = {};
  std::memcpy(block, p, n);
  return ClassifyBlock(block);
}

// The set bits of a mask that has few (braces in 64 bytes), without the library call a target
// lacking a population-count instruction would make.
inline int CountBits(std::uint64_t bits) {
  int count = 0;
  for (; bits != 0; bits &= bits - 1) ++count;
  return count;
}

}  // namespace kormo
