#include "character/base_file.h"

#include <algorithm>

#include "core/fold_table.h"
#include "text/ascii.h"
#include "text/cp932.h"
#include "text/file_name.h"
#include "text/trim.h"

namespace kormo {

std::optional<Base200> ReadBase200(const std::vector<std::string>& lines) {
  if (lines.size() < kMinBaseLines) return std::nullopt;
  Base200 base;
  base.name = Trim(lines[kNameLine200]);
  base.folder = WithoutTrailingSeparator(lines[kFolderLine200]);
  for (std::size_t i = 0; i < kDataFileCount; ++i) {
    base.data_names[i] = lines[kFirstDataLine200 + i];
  }
  base.bitmap = lines[kBitmapLine200];
  base.balloon =
      lines.size() >= kFirstBalloonLine200 + 3 &&
      std::all_of(lines.begin() + kFirstBalloonLine200, lines.begin() + kFirstBalloonLine200 + 3,
                  [](const std::string& line) { return !line.empty(); });
  return base;
}

std::vector<std::string> Base210Lines(const Base200& base) {
  // Must follow the order of kKeys210: five values here, then the seven data names, one for each
  // key.
  std::vector<std::string> values = {std::string(kVersion210), base.name, base.folder, base.bitmap,
                                     "false"};
  for (const std::string& data_name : base.data_names) {
    values.push_back(ChangeExtension(data_name, ".kmd"));
  }
  std::vector<std::string> lines;
  lines.reserve(kBaseLines210);
  for (std::size_t k = 0; k < kKeys210.size(); ++k) {
    lines.emplace_back(kKeys210[k]);
    lines.push_back(std::move(values[k]));
  }
  return lines;
}

KeyOnLine FindKey210(std::string_view line) {
  const auto exact = std::find(kKeys210.begin(), kKeys210.end(), line);
  if (exact != kKeys210.end()) return {static_cast<std::size_t>(exact - kKeys210.begin())};
  const std::u16string wide = DecodeCp932(line);
  const bool any_full_width =
      std::any_of(wide.begin(), wide.end(), [](char16_t c) { return c >= 0xFF01 && c <= 0xFF5E; });
  if (any_full_width) {
    const std::u16string folded = FoldChars(wide);
    for (std::size_t k = 0; k < kKeys210.size(); ++k) {
      if (folded == FoldChars(std::u16string(kKeys210[k].begin(), kKeys210[k].end()))) {
        return {k, true};
      }
    }
  }
  return {};
}

bool IsBase210(const std::vector<std::string>& lines) {
  if (!lines.empty() && AsciiLower(Trim(lines[0])) == kKeys210[kVersionKey]) return true;
  std::size_t known = 0;
  // Keys are sought on even lines only, so at most 12 lines are tried, and a key pushed to an odd
  // line does not count.
  for (std::size_t i = 0; i < lines.size() && i < kBaseLines210; i += 2) {
    if (FindKey210(Trim(lines[i])).index < kKeys210.size()) ++known;
  }
  return known >= 3;
}

}  // namespace kormo
