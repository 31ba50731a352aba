// The comma-text split of condition lines. Without quotes, the fields are the text less its blanks
// and commas; whatever the input, its fields written back quoted (quotes doubled) split into the
// same fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/comma_text.h"
#include "fuzz_check.h"
#include "text/cp932.h"

namespace {

bool IsBlank(unsigned char b) { return b >= 0x01 && b <= 0x20; }

// True when a lead byte stands before a byte that cannot end its character (or stands last): how
// such a broken character is stepped over is the platform's business, so no property is checked.
bool HasBrokenPair(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!kormo::IsLeadByte(static_cast<unsigned char>(s[i]))) continue;
    if (i + 1 >= s.size() || !kormo::IsTrailByte(static_cast<unsigned char>(s[i + 1]))) return true;
    ++i;
  }
  return false;
}

std::string Quoted(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    for (char c : fields[i]) {
      out += c;
      if (c == '"') out += '"';
    }
    out += '"';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Lines reach the split without NUL, CR or LF.
  if (text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) return 0;
  const std::vector<std::string> fields = kormo::SplitCommaText(text);
  if (HasBrokenPair(text)) return 0;

  if (text.find('"') == std::string_view::npos) {
    std::string solid;
    for (char c : text) {
      if (c != ',' && !IsBlank(static_cast<unsigned char>(c))) solid += c;
    }
    std::string concatenated;
    for (const std::string& f : fields) {
      FUZZ_CHECK(f.find(',') == std::string::npos);
      concatenated += f;
    }
    FUZZ_CHECK(concatenated == solid);
  }
  bool fields_whole = true;
  for (const std::string& f : fields) fields_whole = fields_whole && !HasBrokenPair(f);
  if (fields_whole) FUZZ_CHECK(kormo::SplitCommaText(Quoted(fields)) == fields);
  return 0;
}
