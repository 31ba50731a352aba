/*
 * Judges the raw bytes of a file in two independent ways. LookAtWholeFile narrows one view step by
 * step: BOM off, cut at the first NUL, turned into Shift_JIS if it was UTF-8, and then its line
 * breaks counted, so places are counted in the text after the BOM. IsEncipheredText opens the key
 * in the first line with the header key and tries the other lines with the key it got.
 */
#include "doctor/whole_file.h"

#include <algorithm>

#include "core/crypt.h"
#include "text/cp932.h"
#include "text/line_list.h"
#include "text/line_splitter.h"
#include "text/utf8.h"

namespace kormo {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The place of the byte at `offset`: its line, and its column counted by `columns` over the
// bytes of its line before it.
template <typename Columns>
FilePlace PlaceOf(std::string_view text, std::size_t offset, Columns&& columns) {
  FilePlace place;
  const std::string_view before = text.substr(0, offset);
  std::size_t line_start = 0;
  for (std::size_t i = FindLineBreak(before, 0); i < before.size();
       i = FindLineBreak(before, line_start)) {
    line_start = SkipLineBreak(before, i);
    ++place.line;
  }
  place.column = columns(text.substr(line_start, offset - line_start)) + 1;
  return place;
}

std::size_t Cp932Columns(std::string_view bytes) { return DecodeCp932(bytes).size(); }

std::size_t Utf8Columns(std::string_view bytes) {
  // Counts the bytes that do not continue a character (10xxxxxx), so E3 81 82 adds one column, not
  // three.
  return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A tab passes, as it may stand in plain text; a caller that must refuse it tests for it as well.
bool HasControl(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && b != '\t';
  });
}

bool IsShiftJisText(std::string_view bytes) {
  const std::u16string wide = DecodeCp932(bytes);
  return std::none_of(wide.begin(), wide.end(),
                      [](char16_t c) { return c >= 0xDC00 && c <= 0xDCFF; });
}

}  // namespace

WholeFileFacts LookAtWholeFile(std::string_view bytes) {
  WholeFileFacts facts;
  std::string_view text = bytes;
  if (text.starts_with(kBom)) {
    facts.bom = true;
    text.remove_prefix(kBom.size());
  }
  // Cut before the encoding is judged, so that bytes after the NUL have no say in whether the text
  // is UTF-8.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    facts.nul = PlaceOf(text, nul, Cp932Columns);
    text = text.substr(0, nul);
  }
  const bool beyond_ascii = std::any_of(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // Pure ASCII is valid UTF-8 too, but needs no conversion and is not reported.
  if (beyond_ascii && Utf8ToUtf16(text)) {
    const auto first = std::find_if(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    facts.utf8 = PlaceOf(text, static_cast<std::size_t>(first - text.begin()), Utf8Columns);
    facts.text = Utf8ToCp932(text);
  } else {
    facts.text.assign(text);
  }
  std::size_t line = 1;
  const auto count_break = [&](LineBreak kind) {
    if (kind == LineBreak::kNone) return;
    if (kind != LineBreak::kCrLf) {
      ++(kind == LineBreak::kCr ? facts.lone_cr : facts.lone_lf);
      // Lines count from 1, so 0 can mean that no odd break has been met.
      if (facts.first_odd_break == 0) facts.first_odd_break = line;
    }
    ++line;
  };
  LineSplitter splitter;
  splitter.Feed(
      text, [](std::string_view) {}, count_break);
  splitter.Finish(count_break);
  return facts;
}

std::string_view LineOfText(std::string_view text, std::size_t n) {
  std::string_view found;
  std::size_t line = 0;
  // `line` is raised before it is compared, so n = 0 matches no line and gives an empty result, as
  // a number past the end does.
  ForEachLine(text, [&](std::string_view l) {
    if (++line == n) found = l;
  });
  return found;
}

bool IsEncipheredText(std::string_view bytes) {
  if (!bytes.starts_with(kEncryptedMarker)) return false;
  const std::size_t header_end = FindLineBreak(bytes, 0);
  const std::string_view sealed_key =
      bytes.substr(kEncryptedMarker.size(), header_end - kEncryptedMarker.size());
  // The cipher writes no byte below 32 into a header or a line.
  if (HasControl(sealed_key) || sealed_key.find('\t') != std::string_view::npos) return false;
  const std::string header_key = HeaderKeyFromEnvironment();
  TCrypt unseal(TCryptMode::cmDecrypt, header_key);
  unseal.SetKey(header_key);
  const std::string key = unseal.CryptLine(sealed_key);
  if (HasControl(key) || !IsShiftJisText(key)) return false;
  TCrypt decipher(TCryptMode::cmDecrypt, header_key);
  decipher.SetKey(key);
  bool plain = true;
  bool header = true;
  ForEachLine(bytes, [&](std::string_view line) {
    // The header was judged above. The callback cannot stop the walk, so after a failed line it
    // just skips the rest; a file with a header alone passes.
    if (header || !plain) {
      header = false;
      return;
    }
    plain = !HasControl(line) && IsShiftJisText(decipher.CryptLine(line));
  });
  return plain;
}

}  // namespace kormo
