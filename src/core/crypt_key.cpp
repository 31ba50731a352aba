#include "core/crypt_key.h"

#include <cstdio>

#include "text/utf8.h"
#include "text/message_language.h"

namespace kormo {
namespace {

std::string Utf8Of(char32_t c) {
  std::u16string wide;
  // UTF-16 needs a surrogate pair here: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
  if (c > 0xFFFF) {
    wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    wide += static_cast<char16_t>(c);
  }
  return Utf16ToUtf8(wide);
}

// The character as a person can see it: an invisible one (a control, a blank) shows only by its
// number.
std::string ShownChar(char32_t c) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c));
  const bool invisible = c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFEFF || c == 0x2028 ||
                         c == 0x2029 || (c >= 0x200B && c <= 0x200F);
  if (invisible) return std::string("(") + number + ")";
  return Msg("「" + Utf8Of(c) + "」(" + number + ")", "'" + Utf8Of(c) + "' (" + number + ")");
}

}  // namespace

EInvalidKey::EInvalidKey()
    : EKormoError(Msg("キーに改行や NUL バイトは使えません",
                      "a key may not hold a line break or a NUL byte")) {}

std::string KeyFromText(std::string_view utf8) {
  ExactCp932 key = Utf8ToCp932Exact(utf8);
  switch (key.refusal) {
    case ExactCp932::Refusal::kNone:
      return std::move(key.bytes);
    case ExactCp932::Refusal::kInvalidUtf8:
      throw EInvalidKey(
          Msg("キーが UTF-8 の文字列として正しくありません", "the key is no valid UTF-8"));
    case ExactCp932::Refusal::kNotInCp932:
      break;
  }
  const std::string shown = ShownChar(key.refused_char);
  throw EInvalidKey(Msg("キーの文字" + shown + " は cp932 (Shift_JIS) にないため使えません",
                        "the key's character " + shown + " is not in cp932 (Shift_JIS)"));
}

std::string KeyFromFileBytes(std::string_view bytes, KeyEncoding encoding) {
  // Without a CR or LF the search gives npos, and substr keeps everything.
  std::string_view line = bytes.substr(0, bytes.find_first_of("\r\n"));
  if (encoding == KeyEncoding::kCp932) return std::string(line);
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  return KeyFromText(line);
}

}  // namespace kormo
