/*
 * Finds a path whose spelling on disk may differ in letter case or in how voiced kana are stored.
 * LookUpName walks the parts from left to right, carrying the path found so far, and tries each as
 * spelt before it lists the folder and compares names under FoldName. Folding serves only the
 * comparison: the path is built from the names as listed.
 */
#include "text/name_lookup.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/file_system.h"
#include "text/utf8.h"

namespace kormo {

namespace fs = std::filesystem;

std::string FoldNameCase(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = AsciiLower(out[i]);
    } else if (c == 0xEF && i + 2 < out.size() && static_cast<unsigned char>(out[i + 1]) == 0xBC) {
      // U+FF21..U+FF3A (EF BC A1..BA) fold to U+FF41..U+FF5A (EF BD 81..9A).
      const unsigned char last = static_cast<unsigned char>(out[i + 2]);
      // For example EF BC A2 gives 0xA2 - 0xA1 + 0x81 = 0x82, so EF BD 82. Both forms take three
      // bytes, so the string can be rewritten in place.
      if (last >= 0xA1 && last <= 0xBA) {
        out[i + 1] = static_cast<char>(0xBD);
        out[i + 2] = static_cast<char>(last - 0xA1 + 0x81);
      }
      // With the loop's own ++i this passes the whole three-byte character, changed or not.
      i += 2;
    }
  }
  return out;
}

namespace {

// The kana that take the voiced mark (U+3099) or the semi-voiced mark (U+309A), with the one
// character each pair makes: what a file system that stores names decomposed splits apart.
struct Composed {
  char16_t base;
  char16_t voiced;       // base + U+3099; 0: none
  char16_t semi_voiced;  // base + U+309A; 0: none
};
constexpr Composed kComposed[] = {
    {u'う', u'ゔ', 0},     {u'か', u'が', 0},     {u'き', u'ぎ', 0},     {u'く', u'ぐ', 0},
    {u'け', u'げ', 0},     {u'こ', u'ご', 0},     {u'さ', u'ざ', 0},     {u'し', u'じ', 0},
    {u'す', u'ず', 0},     {u'せ', u'ぜ', 0},     {u'そ', u'ぞ', 0},     {u'た', u'だ', 0},
    {u'ち', u'ぢ', 0},     {u'つ', u'づ', 0},     {u'て', u'で', 0},     {u'と', u'ど', 0},
    {u'は', u'ば', u'ぱ'}, {u'ひ', u'び', u'ぴ'}, {u'ふ', u'ぶ', u'ぷ'}, {u'へ', u'べ', u'ぺ'},
    {u'ほ', u'ぼ', u'ぽ'}, {u'ゝ', u'ゞ', 0},     {u'ウ', u'ヴ', 0},     {u'カ', u'ガ', 0},
    {u'キ', u'ギ', 0},     {u'ク', u'グ', 0},     {u'ケ', u'ゲ', 0},     {u'コ', u'ゴ', 0},
    {u'サ', u'ザ', 0},     {u'シ', u'ジ', 0},     {u'ス', u'ズ', 0},     {u'セ', u'ゼ', 0},
    {u'ソ', u'ゾ', 0},     {u'タ', u'ダ', 0},     {u'チ', u'ヂ', 0},     {u'ツ', u'ヅ', 0},
    {u'テ', u'デ', 0},     {u'ト', u'ド', 0},     {u'ハ', u'バ', u'パ'}, {u'ヒ', u'ビ', u'ピ'},
    {u'フ', u'ブ', u'プ'}, {u'ヘ', u'ベ', u'ペ'}, {u'ホ', u'ボ', u'ポ'}, {u'ワ', u'ヷ', 0},
    {u'ヰ', u'ヸ', 0},     {u'ヱ', u'ヹ', 0},     {u'ヲ', u'ヺ', 0},     {u'ヽ', u'ヾ', 0},
};

// `name` (UTF-8) with each kana followed by a (semi-)voiced mark made one character, as names
// are written in Shift_JIS; anything else, invalid UTF-8 included, as it is.
std::string ComposeKana(std::string_view name) {
  // These are the UTF-8 bytes of U+3099 and U+309A; a name with neither has nothing to compose and
  // skips the conversion.
  if (name.find("\xE3\x82\x99") == std::string_view::npos &&
      name.find("\xE3\x82\x9A") == std::string_view::npos) {
    return std::string(name);
  }
  const std::optional<std::u16string> wide = Utf8ToUtf16(name);
  if (!wide) return std::string(name);
  std::u16string out;
  for (const char16_t c : *wide) {
    // A mark is joined to the character already written: か then U+3099 turns the last か into が and
    // the mark is dropped. A mark at the start, or after a character with no such form (か then
    // U+309A), is kept as it is.
    if ((c == u'\u3099' || c == u'\u309A') && !out.empty()) {
      bool composed = false;
      for (const Composed& row : kComposed) {
        const char16_t made = c == u'\u3099' ? row.voiced : row.semi_voiced;
        if (row.base == out.back() && made != 0) {
          out.back() = made;
          composed = true;
          break;
        }
      }
      if (composed) continue;
    }
    out.push_back(c);
  }
  return Utf16ToUtf8(out);
}

}  // namespace

std::string FoldName(std::string_view name) { return FoldNameCase(ComposeKana(name)); }

NameLookup LookUpName(const fs::path& folder, std::string_view relative) {
  FileSystem& fs = CurrentFileSystem();
  NameLookup result;
  fs::path at = folder;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view part = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    // Leading, doubled and trailing slashes give empty parts, so "a//b/" is read as "a", "b".
    if (part.empty()) continue;
    FileInfo info;
    // An exact spelling wins, even when the folder holds other names that fold the same. "." and
    // ".." are taken without a successful Stat; the check after the loop covers them.
    if (fs.Stat(at / part, &info) == 0 || part == "." || part == "..") {
      at /= part;
      continue;
    }
    std::vector<std::string> names;
    if (fs.List(at, &names) != 0) return result;
    const std::string wanted = FoldName(part);
    std::vector<fs::path> matches;
    for (const std::string& name : names) {
      if (FoldName(name) == wanted) matches.push_back(at / name);
    }
    // Exactly one match lets the walk go on. With none, both result fields stay empty; with
    // several, they are sorted so that their order does not depend on the listing's.
    if (matches.size() != 1) {
      std::sort(matches.begin(), matches.end());
      if (matches.size() > 1) result.candidates = std::move(matches);
      return result;
    }
    at = matches.front();
  }
  // An empty `relative` skips the loop, so this is also where the folder itself is checked.
  FileInfo info;
  if (fs.Stat(at, &info) == 0) result.found = at;
  return result;
}

}  // namespace kormo
