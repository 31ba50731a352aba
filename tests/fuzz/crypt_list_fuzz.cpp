// TCrypt over a whole list. The first input byte gives the key's length, the key follows, the rest
// is the file's text. Enciphering keeps every line's length, puts the header "encrypted" + the key
// under the header key in front, leaves the lines savable as they are, and deciphering with the
// same key gives the list back. One object serves several files alike. CryptText on the text
// gives what CryptList on its lines, joined, gives, and so does the stream fed in pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/crypt.h"
#include "fuzz_check.h"
#include "text/line_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kormo::TCrypt;
  using kormo::TCryptMode;
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t key_len =
      std::min<std::size_t>(static_cast<unsigned char>(input[0]) % 32, size - 1);
  const std::string key(input.substr(1, key_len));
  const std::string_view text = input.substr(1 + key_len);
  const kormo::LineList plain(kormo::SplitLines(text));

  TCrypt enc(TCryptMode::cmEncrypt);
  enc.SetKey(key);
  kormo::LineList ciphered = plain;
  enc.CryptList(ciphered);
  FUZZ_CHECK(enc.CryptText(text) == ciphered.Text());
  // Fed in three pieces cut anywhere (the cuts taken from the key's bytes), the stream gives the
  // same text.
  {
    const std::size_t cut1 =
        key.empty() ? 0 : static_cast<unsigned char>(key[0]) % (text.size() + 1);
    const std::size_t cut2 =
        cut1 + (key.size() < 2 ? 0 : static_cast<unsigned char>(key[1]) % (text.size() - cut1 + 1));
    kormo::CryptTextStream stream(enc);
    std::string streamed;
    stream.Feed(text.substr(0, cut1), streamed);
    stream.Feed(text.substr(cut1, cut2 - cut1), streamed);
    stream.Feed(text.substr(cut2), streamed);
    stream.Finish(streamed);
    FUZZ_CHECK(streamed == ciphered.Text());
  }
  TCrypt text_dec(TCryptMode::cmDecrypt);
  text_dec.SetKey(key);
  kormo::LineList deciphered = plain;
  text_dec.CryptList(deciphered);
  FUZZ_CHECK(text_dec.CryptText(text) == deciphered.Text());
  {
    const std::size_t cut = text.size() / 2;
    kormo::CryptTextStream stream(text_dec);
    std::string streamed;
    stream.Feed(text.substr(0, cut), streamed);
    stream.Feed(text.substr(cut), streamed);
    stream.Finish(streamed);
    FUZZ_CHECK(streamed == deciphered.Text());
  }
  if (plain.Count() == 0) {
    FUZZ_CHECK(ciphered.Count() == 0);
    return 0;
  }
  FUZZ_CHECK(ciphered.Count() == plain.Count() + 1);
  TCrypt header(TCryptMode::cmEncrypt);
  header.SetKey(kormo::kDefaultHeaderKey);
  FUZZ_CHECK(ciphered.Get(0) == "encrypted" + header.CryptLine(key));
  for (std::size_t i = 0; i < plain.Count(); ++i) {
    const std::string& p = plain.Get(i);
    const std::string& c = ciphered.Get(i + 1);
    FUZZ_CHECK(c.size() == p.size());
    for (std::size_t j = 0; j < p.size(); ++j) {
      // Bytes of the alphabet stay in it; bytes below it pass through.
      const auto pb = static_cast<unsigned char>(p[j]);
      const auto cb = static_cast<unsigned char>(c[j]);
      FUZZ_CHECK(pb < 32 ? cb == pb : cb >= 32);
    }
  }
  if (key.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos) {
    FUZZ_CHECK(kormo::SplitLines(ciphered.Text()) == ciphered.lines());
  }
  // The same object, used again, gives the same file.
  kormo::LineList again = plain;
  enc.CryptList(again);
  FUZZ_CHECK(again == ciphered);

  TCrypt dec(TCryptMode::cmDecrypt);
  dec.SetKey(key);
  dec.CryptList(ciphered);
  FUZZ_CHECK(ciphered == plain);
  return 0;
}
