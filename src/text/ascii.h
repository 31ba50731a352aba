#pragma once
// Letter case of ASCII alone: A to Z and a to z. Every other byte, a cp932 trail byte or a byte of
// a UTF-8 sequence included, stays as it is, so names in either encoding compare safely.

#include <string>
#include <string_view>

namespace kormo {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Example: AsciiLower("Face.GIF") == "face.gif"
inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

}  // namespace kormo
