#pragma once
// A synthetic 2.00 character for the benchmarks: cp932 lines mixing ASCII, kana, kanji, half-width
// kana, every tag the migration touches, quoted condition lines with wildcards of both widths,
// ".gif" names, trail bytes equal to "\", "{", "|" and "}", and a few byte sequences that are not
// characters. Deterministic for a given seed. Header-only so the generator and the benchmarks
// share it without linking the program's libraries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kormo::bench {

// cp932 bytes of the Japanese fragments, written out so the source stays ASCII.
inline constexpr std::string_view kHello = "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x41";
inline constexpr std::string_view kWeather =
    "\x8D\xA1\x93\xFA\x82\xCD\x97\xC7\x82\xA2\x93\x56\x8B\x43\x82\xC5\x82\xB7\x82\xCB\x81\x42";
inline constexpr std::string_view kHalfKana = "\xBA\xDD\xC6\xC1\xDC";
inline constexpr std::string_view kEllipsisTag = "{\x81\x63}";
inline constexpr std::string_view kWideTopic =
    "\x81\x6F\x82\x73\x82\x6E\x82\x6F\x82\x68\x82\x62\x81\x70";
inline constexpr std::string_view kWideWildcard =
    "\x81\x96\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x48\x81\x96";
inline constexpr std::string_view kTrail5C = "\x95\x5C\x8E\xA6";                  // second byte "\"
inline constexpr std::string_view kTrail7C = "\x83\x7C\x83\x43\x83\x93\x83\x67";  // second byte "|"
inline constexpr std::string_view kFace = "\x8A\xE7";
inline constexpr std::string_view kWideParens =
    "\x81\x69\x82\x81\x81\x7B\x82\x82\x81\x6A";  // "{" trail
inline constexpr std::string_view kReply = "\x95\xD4\x8E\x96";
inline constexpr std::string_view kBroken = "\x81 \x85\x40\xFF";  // lone lead, undefined pair, 0xFF

class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t Next(std::uint32_t n) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % n;
  }

 private:
  std::uint32_t state_;
};

// Appends one line (without its line break).
inline void AppendLine(Lcg& rng, std::string& out) {
  switch (rng.Next(16)) {
    case 0:
      out += "\"*hello?*\",\"";
      out += kHello;
      out += "{$name}\"";
      return;
    case 1:
      out += "\"(a+b)*[?]x\",\"[!xy]z\",\"";
      out += kReply;
      out += "\"";
      return;
    case 2:
      out += "\"";
      out += kWideWildcard;
      out += kWideParens;
      out += "\",\"";
      out += kWeather;
      out += "\"";
      return;
    case 3:
      out += "{SSound:bell.wav}{RandomB12}{RandomV3}";
      out += kHello;
      return;
    case 4:
      out += "{AutoStudy}{topic}";
      out += kWideTopic;
      out += "{Like}";
      return;
    case 5:
      out += kEllipsisTag;
      out += kWeather;
      out += "{Face:";
      out += kFace;
      out += ".gif}";
      return;
    case 6:
      out += "FACE01.GIF face02.gif {$:user} ";
      out += kTrail5C;
      out += kTrail7C;
      return;
    case 7:
      out += kBroken;
      out += kHalfKana;
      out += "{unbalanced";
      return;
    case 8:
      out += "";  // an empty line
      return;
    default:
      break;
  }
  // Ordinary chat lines are most of a character.
  const std::uint32_t pieces = 1 + rng.Next(4);
  for (std::uint32_t i = 0; i < pieces; ++i) {
    switch (rng.Next(5)) {
      case 0:
        out += "Hello, how are you today? ";
        break;
      case 1:
        out += kHello;
        break;
      case 2:
        out += kWeather;
        break;
      case 3:
        out += kHalfKana;
        break;
      default:
        out += kTrail5C;
        out += "{$name}";
        break;
    }
  }
}

// About `bytes` bytes of data-file text, CR LF after every line.
inline std::string SyntheticData(std::size_t bytes, std::uint32_t seed = 1) {
  Lcg rng(seed);
  std::string out;
  out.reserve(bytes + 256);
  while (out.size() < bytes) {
    AppendLine(rng, out);
    out += "\r\n";
  }
  return out;
}

}  // namespace kormo::bench
