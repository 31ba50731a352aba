#pragma once
// The line cipher of the unit KUtils. Rotates each byte within 32-255 by a repeating key stream
// (key bytes mod 20), restarting the stream for every line; bytes below 32 pass through unchanged
// and still advance the stream. An enciphered list starts with the header "encrypted" + the user
// key enciphered under the header key.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_list.h"

namespace kormo {

enum class TCryptMode : std::uint8_t { cmEncrypt = 0, cmDecrypt = 1 };

inline constexpr std::string_view kDefaultHeaderKey = "SilverFernKey";

// The header key setting: KORMO_HEADER_KEY (its UTF-8 value as cp932) when set and not empty,
// otherwise "SilverFernKey".
std::string HeaderKeyFromEnvironment();

class TCrypt {
 public:
  // `header_key` is the HeaderKey setting (cp932 bytes).
  explicit TCrypt(TCryptMode mode, std::string header_key = std::string(kDefaultHeaderKey));

  void SetKey(std::string_view key);
  std::uint8_t CryptChar(std::uint8_t c, std::uint8_t k) const;
  std::string CryptLine(std::string_view s) const;
  void CryptList(LineList& list);

  TCryptMode Mode() const { return FMode; }

 private:
  TCryptMode FMode;
  std::vector<std::uint8_t> FKeyStream;
  std::string FKey;
  std::int32_t FKeyLen = 0;
  std::string FHeaderKey;
};

}  // namespace kormo
