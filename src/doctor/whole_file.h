#pragma once
// What concerns a file as a whole rather than one of its lines: a byte order mark, a NUL (where
// the engine stops reading), a text saved as UTF-8, line breaks other than CR LF, and whether a
// first line beginning "encrypted" is really the header the cipher writes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kormo {

struct FilePlace {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, in characters
};

struct WholeFileFacts {
  bool bom = false;                 // begins with EF BB BF
  std::optional<FilePlace> nul;     // the first NUL
  std::optional<FilePlace> utf8;    // valid UTF-8 with a character beyond ASCII: the first one
  std::size_t lone_lf = 0;          // lines ended by LF alone
  std::size_t lone_cr = 0;          // lines ended by CR alone
  std::size_t first_odd_break = 0;  // the first line ended so (1-based); 0: none
  // The text to read line by line: without the BOM, up to the NUL, and as Shift_JIS when it was
  // UTF-8 (characters Shift_JIS lacks become "?"; the lines stay where they were).
  std::string text;
};

WholeFileFacts LookAtWholeFile(std::string_view bytes);

// The `n`th line (1-based) of `text`, without its break; empty past the end.
std::string_view LineOfText(std::string_view text, std::size_t n);

// True when `bytes` are what enciphering writes: a first line "encrypted" + a key enciphered under
// the header key (KORMO_HEADER_KEY, else the default) that deciphers to Shift_JIS text without
// control characters, and lines that hold no control character but a tab and decipher with that
// key to Shift_JIS text. A plain file that merely begins with "encrypted" fails one of these.
// Throws EInvalidKey when KORMO_HEADER_KEY cannot be a key.
bool IsEncipheredText(std::string_view bytes);

}  // namespace kormo
