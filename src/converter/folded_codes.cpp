/*
 * Fills the lookup tables by decoding each single byte and each valid lead and trail pair once and
 * folding the result, so that CodeReader can later match needles from CodesOf on raw bytes.
 */
#include "converter/folded_codes.h"

#include "core/fold_table.h"
#include "text/cp932.h"

namespace kormo {
namespace {

std::uint8_t CodeOfUnits(std::u16string_view units) {
  // No needle holds kNoCode, so such a character ends a match.
  if (units.size() != 1) return kNoCode;
  const char16_t f = FoldChar(units[0]);
  if (f < 0x80) return static_cast<std::uint8_t>(f);
  return f == u'\u2026' ? kEllipsisCode : kNoCode;
}

FoldCodeTables BuildTables() {
  FoldCodeTables t;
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
      // The pair 0x81 0x63, "…", lands at 1 * 256 + 0x63 = 355.
      t.pair[(lead - 0x80) * 256 + trail] = CodeOfUnits(units);
    }
  }
  return t;
}

}  // namespace

// `folded` must hold only ASCII and "…": the cast keeps the low byte, so U+3042 would turn into
// 0x42, "B".
std::string CodesOf(std::u16string_view folded) {
  std::string codes;
  for (char16_t c : folded) {
    codes.push_back(
        static_cast<char>(c == u'\u2026' ? kEllipsisCode : static_cast<std::uint8_t>(c)));
  }
  return codes;
}

const FoldCodeTables* BuildFoldCodes() {
  static const FoldCodeTables codes = BuildTables();
  return &codes;
}

}  // namespace kormo
