#include "core/crypt.h"

#include <cstdlib>

#include "text/utf8.h"

namespace kormo {
namespace {

constexpr int kFirst = 32;  // the cipher's alphabet is the bytes 32-255
constexpr int kSpan = 224;  // their number
constexpr int kStreamValues = 20;

constexpr std::uint8_t Rotate(TCryptMode mode, std::uint8_t c, int k) {
  if (c < kFirst)
    return c;  // outside the alphabet: kept, so a TAB survives and no CR or LF appears
  const int shift = mode == TCryptMode::cmEncrypt ? k % kSpan : kSpan - k % kSpan;
  return static_cast<std::uint8_t>(kFirst + (c - kFirst + shift) % kSpan);
}

using Table = std::array<std::uint8_t, 256>;
using Tables = std::array<Table, kStreamValues>;

constexpr Tables MakeTables(TCryptMode mode) {
  Tables t{};
  for (int k = 0; k < kStreamValues; ++k) {
    for (int c = 0; c < 256; ++c) t[k][c] = Rotate(mode, static_cast<std::uint8_t>(c), k);
  }
  return t;
}

constexpr Tables kEncryptTables = MakeTables(TCryptMode::cmEncrypt);
constexpr Tables kDecryptTables = MakeTables(TCryptMode::cmDecrypt);

static_assert(kEncryptTables[5][97] == 102 && kEncryptTables[5][253] == 34);
static_assert(kDecryptTables[5][34] == 253 && kDecryptTables[19][9] == 9);

}  // namespace

std::string HeaderKeyFromEnvironment() {
  const char* value = std::getenv("KORMO_HEADER_KEY");
  if (value == nullptr || *value == '\0') return std::string(kDefaultHeaderKey);
  return Utf8ToCp932(value);
}

TCrypt::TCrypt(TCryptMode mode, std::string header_key)
    : FMode(mode),
      FHeaderKey(header_key.empty() ? std::string(kDefaultHeaderKey) : std::move(header_key)) {
  FHeaderTables = StreamOf(FHeaderKey);
}

std::vector<const TCrypt::Table*> TCrypt::StreamOf(std::string_view key) const {
  const Tables& tables = FMode == TCryptMode::cmEncrypt ? kEncryptTables : kDecryptTables;
  std::vector<const Table*> stream;
  stream.reserve(key.size());
  for (char b : key) stream.push_back(&tables[static_cast<std::uint8_t>(b) % kStreamValues]);
  return stream;
}

void TCrypt::SetKey(std::string_view key) {
  FKey.assign(key);
  FKeyLen = static_cast<std::int32_t>(key.size());
  FKeyStream.clear();
  FKeyStream.reserve(key.size());
  for (char b : key)
    FKeyStream.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(b) % kStreamValues));
  FKeyTables = StreamOf(key);
}

std::uint8_t TCrypt::CryptChar(std::uint8_t c, std::uint8_t k) const { return Rotate(FMode, c, k); }

void TCrypt::CryptInPlace(std::string& s, const std::vector<const Table*>& stream) {
  const std::size_t len = stream.size();
  if (len == 0) return;
  auto* p = reinterpret_cast<unsigned char*>(s.data());
  const std::size_t n = s.size();
  // One pass of the key at a time, so the inner loop holds no wrap test.
  for (std::size_t base = 0; base < n; base += len) {
    const std::size_t m = n - base < len ? n - base : len;
    unsigned char* q = p + base;
    for (std::size_t j = 0; j < m; ++j) q[j] = (*stream[j])[q[j]];
  }
}

std::string TCrypt::CryptLine(std::string_view s) const {
  std::string out(s);
  CryptInPlace(out, FKeyTables);
  return out;
}

void TCrypt::CryptList(LineList& list) const {
  if (list.Count() == 0) return;
  if (FMode == TCryptMode::cmEncrypt) {
    for (std::string& line : list.lines()) CryptInPlace(line, FKeyTables);
    std::string header(kEncryptedMarker);
    std::string key = FKey;
    CryptInPlace(key, FHeaderTables);
    header += key;
    list.Insert(0, std::move(header));
  } else {
    list.Delete(0);  // whatever it holds: the key of the object is the one used
    for (std::string& line : list.lines()) CryptInPlace(line, FKeyTables);
  }
}

}  // namespace kormo
