/*
 * Turns wildcard patterns into regular expressions from one table of rows, in two forms. The wide
 * form leaves the work to FoldedText; the byte form walks a cp932 field character by character,
 * using rows converted on first use. In both, the earliest row that matches at a position wins, so
 * the order of the table matters.
 */
#include "converter/wildcard_rows.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "converter/folded_codes.h"
#include "converter/gif_rule.h"
#include "text/cp932.h"

namespace kormo {
namespace {

constexpr std::size_t kRowCount = std::size(kWildcardRows);
static_assert(kRowCount <= 16);

// The rows as codes and cp932 bytes, and per code the rows whose needle begins with it.
struct ByteRows {
  std::array<std::string, kRowCount> rest;  // the needle's codes after its first
  std::array<std::string, kRowCount> replacement;
  std::array<std::uint16_t, 256> rows_by_first{};  // bit r: row r
};

ByteRows BuildByteRows() {
  ByteRows t;
  for (std::size_t r = 0; r < kRowCount; ++r) {
    const std::string codes = CodesOf(kWildcardRows[r].first);
    t.rest[r] = codes.substr(1);
    t.replacement[r] = EncodeCp932(kWildcardRows[r].second);
    t.rows_by_first[static_cast<unsigned char>(codes[0])] |= std::uint16_t(1u << r);
  }
  return t;
}

const ByteRows& Rows() {
  static const ByteRows rows = BuildByteRows();
  return rows;
}

}  // namespace

void ApplyWildcardRows(FoldedText& pattern) { pattern.ReplaceFirstOf(kWildcardRows); }

std::u16string WildcardToRegex(std::u16string_view pattern) {
  FoldedText folded;
  folded.Reset(pattern);
  ApplyWildcardRows(folded);
  // The text can be moved out because `folded` ends here.
  return std::move(folded.text());
}

void AppendWildcardRegex(std::string_view field, bool gif, std::string& out) {
  const ByteRows& rows = Rows();
  const CodeReader reader(field);
  const std::size_t n = field.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t len = 0;
    const std::uint8_t code = reader.At(i, len);
    std::size_t taken = len;
    const std::string* replacement = nullptr;
    // The rows in their order: the first that matches here wins.
    for (unsigned bits = rows.rows_by_first[code]; bits != 0; bits &= bits - 1) {
      // The lowest set bit is the earliest row: bits 0b0110 try row 1, then row 2.
      const auto r = static_cast<std::size_t>(std::countr_zero(bits));
      std::size_t end = 0;
      // The table lookup has matched the first character, so only the rest is compared, from the
      // character after it.
      if (reader.Matches(i + len, rows.rest[r], end)) {
        replacement = &rows.replacement[r];
        taken = end - i;
        break;
      }
    }
    if (replacement == nullptr) {
      // The field's own bytes are copied, not the folded code, so case and width survive.
      out.append(field.substr(i, len));
    } else {
      out.append(*replacement);
      // A replacement ending in "." can form ".gif" with the letters that follow it in the field,
      // so they are taken here and written as "bmp". back() requires that no row's replacement is
      // empty.
      if (gif && replacement->back() == '.' && GifLettersAt(field, i + taken)) {
        out.append("bmp");
        taken += 3;
      }
    }
    i += taken;
  }
}

}  // namespace kormo
