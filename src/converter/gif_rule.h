#pragma once
// The ".gif" rule of the migration: every ".gif" (ASCII letters in any case) in a migrated line
// becomes ".bmp", the image format 2.10 reads. Double-byte characters are stepped over whole, so a
// trail byte never starts a match.

#include <cstddef>
#include <string>
#include <string_view>

namespace kormo {

// True when the three bytes at `i` are the ASCII letters "gif" in any case.
inline bool GifLettersAt(std::string_view s, std::size_t i) {
  // ASCII letters only: b | 0x20 folds 'G' to 'g' and no other byte to it.
  return i + 3 <= s.size() && (s[i] | 0x20) == 'g' && (s[i + 1] | 0x20) == 'i' &&
         (s[i + 2] | 0x20) == 'f';
}

// True when the four bytes at `i` are ".gif". A "." byte is a character of its own wherever it
// stands: it is neither a lead byte nor a trail byte, so it never ends or begins a double-byte
// character, and the three ASCII letters after it are characters of their own too. Looking at the
// bytes for "." therefore steps over double-byte characters whole.
inline bool GifAt(std::string_view s, std::size_t i) {
  return i < s.size() && s[i] == '.' && GifLettersAt(s, i + 1);
}

// The rule on the end of `text` from `start`, in place (the lengths are equal).
void ReplaceGifFrom(std::string& text, std::size_t start);

// Example: ReplaceGifWithBmp("face.GIF") == "face.bmp"
std::string ReplaceGifWithBmp(std::string_view line);

}  // namespace kormo
