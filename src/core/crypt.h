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
#include "text/line_splitter.h"

namespace kormo {

enum class TCryptMode : std::uint8_t { cmEncrypt = 0, cmDecrypt = 1 };

inline constexpr std::string_view kDefaultHeaderKey = "SilverFernKey";
// The marker that opens the header line of an enciphered file.
inline constexpr std::string_view kEncryptedMarker = "encrypted";

// How the start of a text stands to the header line a TCrypt writes with its key.
enum class HeaderMatch : std::uint8_t {
  kEmpty,     // no text at all: nothing to encipher, nothing to decipher
  kThisKey,   // the first line is exactly the header of this key
  kOtherKey,  // the first line opens with "encrypted" but carries another key
  kPlain,     // the first line is no header at all
};

// The header key setting: KORMO_HEADER_KEY (its UTF-8 value as cp932, exactly: see KeyFromText,
// whose EInvalidKey it throws) when set and not empty, otherwise "SilverFernKey".
std::string HeaderKeyFromEnvironment();

class TCrypt {
 public:
  // `header_key` is the HeaderKey setting (cp932 bytes); an empty one means "SilverFernKey", since
  // an empty header key would leave the user key readable in every header.
  explicit TCrypt(TCryptMode mode, std::string header_key = std::string(kDefaultHeaderKey));

  // Installs the user key; each of its bytes, mod 20, is one key-stream value.
  void SetKey(std::string_view key);
  // One byte in the object's direction with the stream value k (0-19). A byte below 32 comes back
  // unchanged. Example: encrypt CryptChar(253, 5) == 34; decrypt CryptChar(34, 5) == 253.
  std::uint8_t CryptChar(std::uint8_t c, std::uint8_t k) const;
  // One line; the key stream starts at its first value. No key: the line comes back unchanged.
  std::string CryptLine(std::string_view s) const;
  // The whole list in place. Encrypt: every line, then the header put first. Decrypt: the first
  // line dropped unread, then every other line. An empty list stays empty.
  void CryptList(LineList& list) const;

  // A whole file's text as CryptList leaves it: the same bytes as
  // JoinLines(CryptList(SplitLines(text))), built in one pass without a list of lines.
  std::string CryptText(std::string_view text) const;

  // The header line enciphering with this key writes (without its line break):
  // "encrypted" + the key enciphered under the header key. Example, header key "Key": key "abc"
  // gives "encryptedpcd".
  std::string HeaderLine() const;
  // Classifies a text by its first line. `start` is the text's beginning, at least
  // HeaderLine().size() + 1 bytes of it when the text is that long; more may follow.
  HeaderMatch MatchHeader(std::string_view start) const;

  TCryptMode Mode() const { return FMode; }

 private:
  friend class CryptTextStream;
  // A key stream laid out for block-wise use: `values` repeats the stream for one period (a whole
  // number of streams, at least 16 values) plus 15 values more, so that 16 values from any
  // position within the period can be read at once.
  struct StreamRun {
    std::vector<std::uint8_t> values;
    std::size_t period = 0;  // 0: no key
  };
  static StreamRun RunOf(std::string_view key);
  void CryptInPlace(std::string& s, const StreamRun& run) const;
  // n bytes in place; the first takes the stream value at `pos` (below the run's period).
  void CryptBytes(std::uint8_t* p, std::size_t n, const StreamRun& run, std::size_t pos = 0) const;

  TCryptMode FMode;
  std::string FKey;
  std::string FHeaderKey;
  StreamRun FKeyRun;
  StreamRun FHeaderRun;
};

// CryptText over a text that arrives in pieces cut anywhere (inside a line, between CR and LF):
// the pieces fed in order, then Finish, append to `out` exactly CryptText(whole text).
class CryptTextStream {
 public:
  // `crypt` must outlive the stream.
  explicit CryptTextStream(const TCrypt& crypt) : crypt_(crypt) {}
  void Feed(std::string_view piece, std::string& out);
  // Ends an unfinished last line.
  void Finish(std::string& out);

 private:
  void Start(std::string& out);
  void EndLine(std::string& out);
  const TCrypt& crypt_;
  LineSplitter splitter_;   // the text's lines, its NUL and a CR LF cut between two pieces
  bool started_ = false;    // a first line has begun (and, enciphering, the header is out)
  bool in_header_ = false;  // deciphering: inside the first line, which is dropped
  std::size_t pos_ = 0;     // the stream position of the next byte of the line
};

}  // namespace kormo
