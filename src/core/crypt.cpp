#include "core/crypt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "text/line_list.h"
#include "text/utf8.h"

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
  return Utf8ToCp932(value);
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
  FKeyLen = static_cast<std::int32_t>(key.size());
  FKeyStream.assign(key.begin(), key.end());
  for (std::uint8_t& k : FKeyStream) k %= kStreamValues;
  FKeyRun = RunOf(key);
}

std::uint8_t TCrypt::CryptChar(std::uint8_t c, std::uint8_t k) const { return Rotate(FMode, c, k); }

void TCrypt::CryptInPlace(std::string& s, const StreamRun& run) const {
  CryptBytes(reinterpret_cast<std::uint8_t*>(s.data()), s.size(), run);
}

void TCrypt::CryptBytes(std::uint8_t* p, std::size_t n, const StreamRun& run) const {
  if (run.period == 0) return;
  std::size_t done = 0;
#if defined(__GNUC__)
  const std::size_t blocks = n / kBlock;
  if (FMode == TCryptMode::cmEncrypt) {
    CryptBlocks<TCryptMode::cmEncrypt>(p, blocks, run.values.data(), 0, run.period);
  } else {
    CryptBlocks<TCryptMode::cmDecrypt>(p, blocks, run.values.data(), 0, run.period);
  }
  done = blocks * kBlock;
#endif
  std::size_t pos = done % run.period;
  for (std::size_t i = done; i < n; ++i) {
    p[i] = Rotate(FMode, p[i], run.values[pos]);
    if (++pos == run.period) pos = 0;
  }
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
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::string out;
  if (text.empty()) return out;  // no lines: nothing, not even a header
  out.reserve(text.size() + kEncryptedMarker.size() + FKey.size() + 2);
  bool drop_first = FMode == TCryptMode::cmDecrypt;
  if (FMode == TCryptMode::cmEncrypt) {
    out += kEncryptedMarker;
    const std::size_t at = out.size();
    out += FKey;
    CryptBytes(reinterpret_cast<std::uint8_t*>(out.data() + at), FKey.size(), FHeaderRun);
    out += "\r\n";
  }
  ForEachLine(text, [&](std::string_view line) {
    if (drop_first) {
      drop_first = false;  // the header, whatever it holds
      return;
    }
    const std::size_t at = out.size();
    out += line;
    CryptBytes(reinterpret_cast<std::uint8_t*>(out.data() + at), line.size(), FKeyRun);
    out += "\r\n";
  });
  return out;
}

}  // namespace kormo
