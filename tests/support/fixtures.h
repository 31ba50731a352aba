#pragma once
// What several tests build their fixtures from: cp932 text written as wide text, and the sample
// character of the source tree.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/cp932.h"

namespace kormo::testing {

// The cp932 bytes of wide text: Cp932(u"{topic}こんにちは").
inline std::string Cp932(std::u16string_view text) { return EncodeCp932(text); }

// The source tree's examples/ folder (the sample character and its expected 2.10 files).
inline std::filesystem::path ExamplesFolder() {
  // ctest gives each test program its own folder of tests/ as KORMO_TEST_DATA.
  const char* data = std::getenv("KORMO_TEST_DATA");
  if (data == nullptr || *data == '\0') throw std::runtime_error("KORMO_TEST_DATA is not set");
  return std::filesystem::path(data) / ".." / ".." / "examples";
}

}  // namespace kormo::testing
