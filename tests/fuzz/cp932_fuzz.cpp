// The cp932 codec. Bytes decode character by character exactly as they would alone, and encode back
// to themselves, except a valid pair with a duplicate code, which may only move to a lower code of
// the same character or out of the NEC-selected rows. The input read as UTF-16 must encode without
// failing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/cp932.h"

namespace {

bool IsNecSelected(unsigned code) { return code >= 0xED40 && code <= 0xEEFC; }

void CheckBytes(std::string_view bytes) {
  using kormo::DecodeCp932;
  using kormo::EncodeCp932;
  const std::u16string wide = DecodeCp932(bytes);
  std::u16string appended = u"x";
  kormo::DecodeCp932Append(bytes, appended);
  FUZZ_CHECK(appended.size() == wide.size() + 1 && appended.compare(1, wide.size(), wide) == 0);

  std::string expected;
  std::size_t w = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const bool pair = kormo::IsLeadByte(lead) && i + 1 < bytes.size() &&
                      kormo::IsTrailByte(static_cast<unsigned char>(bytes[i + 1]));
    const std::string_view seg = bytes.substr(i, pair ? 2 : 1);
    const std::u16string one = DecodeCp932(seg);
    FUZZ_CHECK(one.size() == 1 || (pair && one.size() == 2 && one[0] == 0xDC00 + lead &&
                                   one[1] == 0xDC00 + static_cast<unsigned char>(seg[1])));
    FUZZ_CHECK(wide.compare(w, one.size(), one) == 0);
    w += one.size();
    const std::string again = EncodeCp932(one);
    if (again != seg) {
      // Only a defined pair that has a duplicate code is re-coded.
      FUZZ_CHECK(pair && one.size() == 1 && !(one[0] >= 0xDC00 && one[0] <= 0xDCFF));
      FUZZ_CHECK(again.size() == 2 && DecodeCp932(again) == one);
      const unsigned code = lead << 8 | static_cast<unsigned char>(seg[1]);
      const unsigned recode =
          static_cast<unsigned char>(again[0]) << 8 | static_cast<unsigned char>(again[1]);
      FUZZ_CHECK(!IsNecSelected(recode));
      FUZZ_CHECK(recode < code || IsNecSelected(code));
    }
    expected += again;
    i += seg.size();
  }
  FUZZ_CHECK(w == wide.size());
  const std::string back = EncodeCp932(wide);
  FUZZ_CHECK(back == expected);
  std::string back_appended = "y";
  kormo::EncodeCp932Append(wide, back_appended);
  FUZZ_CHECK(back_appended == "y" + back);
  // Once re-coded, the bytes are a fixed point of the round trip.
  FUZZ_CHECK(EncodeCp932(DecodeCp932(back)) == back);
}

void CheckUnits(const std::uint8_t* data, std::size_t size) {
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const std::string bytes = kormo::EncodeCp932(units);
  // Each unit (or surrogate pair) gives one or two bytes.
  FUZZ_CHECK(bytes.size() <= 2 * units.size());
  for (char16_t u : units) {
    if (u >= 0xDC00 && u <= 0xDCFF) continue;
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const std::string one = kormo::EncodeCp932(std::u16string_view(&u, 1));
    FUZZ_CHECK(one.size() == 1 || one.size() == 2);
    // A character the code page holds decodes back to itself; one it lacks becomes "?".
    FUZZ_CHECK(one == "?" || kormo::DecodeCp932(one) == std::u16string_view(&u, 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckUnits(data, size);
  return 0;
}
