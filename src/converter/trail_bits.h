#pragma once
// Which bytes of a block of 64 cp932 bytes are the second byte of a double-byte character, from
// the bits of its lead bytes. Used by the migration's block scan.

#include <cstdint>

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

}  // namespace kormo
