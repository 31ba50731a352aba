#pragma once
// The user key as text: whatever it comes from (a key file, the environment, a prompt, the key
// box), the same characters give the same cp932 bytes, and a key that cp932 cannot hold exactly
// is refused rather than changed.

#include <string>
#include <string_view>

#include "core/kormo_error.h"

namespace kormo {

// A key that cannot be used as it stands; the message says why.
class EInvalidKey : public EKormoError {
 public:
  // A key holding CR, LF or NUL, which would split or cut the header line of every enciphered
  // file: "キーに改行や NUL バイトは使えません"
  EInvalidKey();
  using EKormoError::EKormoError;
};

// How the bytes of a key file are to be read.
enum class KeyEncoding : unsigned char {
  kUtf8,   // text, converted to cp932 exactly (the default)
  kCp932,  // the bytes as they stand (a key file written on Windows)
};

// UTF-8 key text to its cp932 bytes. Throws EInvalidKey when the bytes are not valid UTF-8
// ("キーが UTF-8 の文字列として正しくありません") or hold a character cp932 lacks, which the
// message names: "キーの文字「é」(U+00E9) は cp932 (Shift_JIS) にないため使えません".
std::string KeyFromText(std::string_view utf8);

// The key of a key file: its first line (up to the first CR or LF), read as `encoding` says. A
// leading UTF-8 byte-order mark is no part of a UTF-8 key. Throws EInvalidKey as KeyFromText.
std::string KeyFromFileBytes(std::string_view bytes, KeyEncoding encoding);

}  // namespace kormo
