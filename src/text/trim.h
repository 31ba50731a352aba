#pragma once
// Trimming of ANSI text: bytes of 0x20 or less are blanks. No byte of a double-byte character is
// ever 0x20 or less, so trimming never cuts a character in two.

#include <string>
#include <string_view>

namespace kormo {

std::string Trim(std::string_view s);       // leading and trailing blanks removed
std::string TrimLeft(std::string_view s);   // leading blanks removed
std::string TrimRight(std::string_view s);  // trailing blanks removed

}  // namespace kormo
