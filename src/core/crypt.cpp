#include "core/crypt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/crypt_key.h"
#include "text/line_list.h"
#include "text/message_language.h"

namespace kormo {
namespace {

constexpr int kFirst = 32;  // the cipher's alphabet is the bytes 32-255
constexpr int kSpan = 224;  // their number
constexpr int kStreamValues = 20;
constexpr std::size_t kBlock = 16;

constexpr std::uint8_t Rotate(TCryptMode mode, std::uint8_t c, int k) {
  if (c < kFirst)
    return c;  // outside the alphabet: kept, so a TAB survives and no CR or LF appears
  const int shift = mode == TCryptMode::cmEncrypt ? k % kSpan : kSpan - k % kSpan;
  return static_cast<std::uint8_t>(kFirst + (c - kFirst + shift) % kSpan);
}

static_assert(Rotate(TCryptMode::cmEncrypt, 97, 5) == 102 &&
              Rotate(TCryptMode::cmEncrypt, 253, 5) == 34);
static_assert(Rotate(TCryptMode::cmDecrypt, 34, 5) == 253 &&
              Rotate(TCryptMode::cmDecrypt, 9, 19) == 9);

#if defined(__GNUC__)
// Sixteen bytes at a time. In 8-bit arithmetic, subtracting 224 is adding 32: enciphering adds k
// and then 32 more where the sum passed 255; deciphering subtracts k and 32 more where the
// difference fell below 32. Bytes below 32 are kept.
using Bytes16 = std::uint8_t __attribute__((vector_size(kBlock)));

template <TCryptMode kMode>
void CryptBlocks(std::uint8_t* p, std::size_t blocks, const std::uint8_t* values, std::size_t pos,
                 std::size_t period) {
  const Bytes16 first = Bytes16{} + kFirst;
  for (std::size_t b = 0; b < blocks; ++b, p += kBlock) {
    Bytes16 c;
    Bytes16 k;
    std::memcpy(&c, p, kBlock);
    std::memcpy(&k, values + pos, kBlock);
    Bytes16 r;
    if constexpr (kMode == TCryptMode::cmEncrypt) {
      r = c + k;
      r += reinterpret_cast<Bytes16>(r < c) & first;
    } else {
      r = c - k;
      r -= reinterpret_cast<Bytes16>(c < k + first) & first;
    }
    const Bytes16 control = reinterpret_cast<Bytes16>(c < first);
    r = (c & control) | (r & ~control);
    std::memcpy(p, &r, kBlock);
    pos += kBlock;
    if (pos >= period) pos -= period;
  }
}
#endif

}  // namespace

std::string HeaderKeyFromEnvironment() {
  const char* value = std::getenv("KORMO_HEADER_KEY");
  if (value == nullptr || *value == '\0') return std::string(kDefaultHeaderKey);
  try {
    return KeyFromText(value);
  } catch (const EInvalidKey& e) {
    // The user's own key is fine: say which setting is wrong.
    throw EInvalidKey(Msg("環境変数 KORMO_HEADER_KEY のヘッダーキーが使えません: ",
                          "the header key in KORMO_HEADER_KEY cannot be used: ") +
                      e.what());
  }
}

TCrypt::TCrypt(TCryptMode mode, std::string header_key)
    : FMode(mode),
      FHeaderKey(header_key.empty() ? std::string(kDefaultHeaderKey) : std::move(header_key)),
      FHeaderRun(RunOf(FHeaderKey)) {}

TCrypt::StreamRun TCrypt::RunOf(std::string_view key) {
  StreamRun run;
  if (key.empty()) return run;
  run.period = key.size() * ((kBlock + key.size() - 1) / key.size());
  run.values.resize(run.period + kBlock - 1);
  for (std::size_t i = 0; i < run.values.size(); ++i) {
    run.values[i] = static_cast<std::uint8_t>(key[i % key.size()]) % kStreamValues;
  }
  return run;
}

void TCrypt::SetKey(std::string_view key) {
  FKey.assign(key);
  FKeyRun = RunOf(key);
}

std::uint8_t TCrypt::CryptChar(std::uint8_t c, std::uint8_t k) const { return Rotate(FMode, c, k); }

void TCrypt::CryptInPlace(std::string& s, const StreamRun& run) const {
  CryptBytes(reinterpret_cast<std::uint8_t*>(s.data()), s.size(), run);
}

void TCrypt::CryptBytes(std::uint8_t* p, std::size_t n, const StreamRun& run,
                        std::size_t pos) const {
  if (run.period == 0) return;
#if defined(__GNUC__)
  auto blocks = [&](std::uint8_t* at, std::size_t count, std::size_t from) {
    if (FMode == TCryptMode::cmEncrypt) {
      CryptBlocks<TCryptMode::cmEncrypt>(at, count, run.values.data(), from, run.period);
    } else {
      CryptBlocks<TCryptMode::cmDecrypt>(at, count, run.values.data(), from, run.period);
    }
  };
  const std::size_t done = n / kBlock * kBlock;
  blocks(p, n / kBlock, pos);
  if (done < n) {
    // The last bytes as one padded block: most lines end in a part block, and a byte loop
    // would cost more than the rest of the line.
    std::uint8_t tail[kBlock] = {};
    std::memcpy(tail, p + done, n - done);
    blocks(tail, 1, (pos + done) % run.period);
    std::memcpy(p + done, tail, n - done);
  }
#else
  for (std::size_t i = 0; i < n; ++i) {
    p[i] = Rotate(FMode, p[i], run.values[pos]);
    if (++pos == run.period) pos = 0;
  }
#endif
}

std::string TCrypt::HeaderLine() const {
  std::string header(kEncryptedMarker);
  header += FKey;
  // Always enciphered, whatever the object's direction: this is the line encrypt writes.
  const std::size_t at = kEncryptedMarker.size();
  const StreamRun& run = FHeaderRun;
  for (std::size_t i = 0, pos = 0; i < FKey.size(); ++i) {
    auto& c = reinterpret_cast<std::uint8_t&>(header[at + i]);
    c = Rotate(TCryptMode::cmEncrypt, c, run.values[pos]);
    if (++pos == run.period) pos = 0;
  }
  return header;
}

HeaderMatch TCrypt::MatchHeader(std::string_view start) const {
  if (start.empty()) return HeaderMatch::kEmpty;
  const std::string header = HeaderLine();
  if (start.substr(0, header.size()) == header) {
    // The header is the whole first line: the text ends after it, or a line break follows.
    if (start.size() == header.size() || start[header.size()] == '\r' ||
        start[header.size()] == '\n') {
      return HeaderMatch::kThisKey;
    }
  }
  if (start.substr(0, kEncryptedMarker.size()) == kEncryptedMarker) return HeaderMatch::kOtherKey;
  return HeaderMatch::kPlain;
}

std::string TCrypt::CryptLine(std::string_view s) const {
  std::string out(s);
  CryptInPlace(out, FKeyRun);
  return out;
}

void TCrypt::CryptList(LineList& list) const {
  if (list.Count() == 0) return;
  if (FMode == TCryptMode::cmEncrypt) {
    for (std::string& line : list.lines()) CryptInPlace(line, FKeyRun);
    std::string key = FKey;
    CryptInPlace(key, FHeaderRun);
    list.Insert(0, std::string(kEncryptedMarker) + key);
  } else {
    list.Delete(0);  // whatever it holds: the key of the object is the one used
    for (std::string& line : list.lines()) CryptInPlace(line, FKeyRun);
  }
}

std::string TCrypt::CryptText(std::string_view text) const {
  std::string out;
  out.reserve(text.size() + kEncryptedMarker.size() + FKey.size() + 2);
  CryptTextStream stream(*this);
  stream.Feed(text, out);
  stream.Finish(out);
  return out;
}

void CryptTextStream::Feed(std::string_view piece, std::string& out) {
  const std::size_t period = crypt_.FKeyRun.period;
  splitter_.Feed(
      piece,
      [&](std::string_view bytes) {
        Start(out);
        if (in_header_) return;
        const std::size_t at = out.size();
        out += bytes;
        crypt_.CryptBytes(reinterpret_cast<std::uint8_t*>(out.data() + at), bytes.size(),
                          crypt_.FKeyRun, pos_);
        if (period != 0) pos_ = (pos_ + bytes.size()) % period;
      },
      [&](LineBreak) { EndLine(out); });
}

void CryptTextStream::Finish(std::string& out) {
  splitter_.Finish([&](LineBreak) { EndLine(out); });
}

// The first byte of the text, a line's or a break's: enciphering, the header goes out first.
void CryptTextStream::Start(std::string& out) {
  if (started_) return;
  started_ = true;
  if (crypt_.FMode == TCryptMode::cmEncrypt) {
    out += kEncryptedMarker;
    const std::size_t at = out.size();
    out += crypt_.FKey;
    crypt_.CryptBytes(reinterpret_cast<std::uint8_t*>(out.data() + at), crypt_.FKey.size(),
                      crypt_.FHeaderRun);
    out += "\r\n";
  } else {
    in_header_ = true;  // the header, whatever it holds
  }
}

void CryptTextStream::EndLine(std::string& out) {
  Start(out);
  if (in_header_) {
    in_header_ = false;
  } else {
    out += "\r\n";
  }
  pos_ = 0;
}

}  // namespace kormo
