#pragma once
// The two layouts of a character's base file, written down once: the 2.00 form, whose fixed lines
// Convert reads, and the 2.10 form of key and value lines, which Convert writes and Dr.Pelmo reads.
// Finding the files a base file names is data_files.h's part.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kormo {

inline constexpr std::size_t kDataFileCount = 7;
// The keys of the seven data files in a 2.10 base file, in their order; the 2.00 base file names
// the same files on its lines 3 to 9 (from 0).
inline constexpr std::array<std::string_view, kDataFileCount> kDataKeys = {
    "data02", "dataa1", "dataa2", "datab1", "datab2", "datac1", "datac2"};

// The 2.00 form. Its lines, from 0: line 0 is not read; then the character's name, its folder,
// the seven data files, the default bitmap, and three optional lines of balloon settings.
inline constexpr std::size_t kNameLine200 = 1;
inline constexpr std::size_t kFolderLine200 = 2;
inline constexpr std::size_t kFirstDataLine200 = 3;
inline constexpr std::size_t kBitmapLine200 = 10;
inline constexpr std::size_t kFirstBalloonLine200 = 11;
// A 2.00 base file has at least this many lines.
inline constexpr std::size_t kMinBaseLines = 11;
// What the report says of a base file with fewer.
inline constexpr std::string_view kTooShortText = "人格基本ファイルの行数が足りません";

// What a 2.00 base file says, as Convert carries it over.
struct Base200 {
  std::string name;                                    // trimmed
  std::string folder;                                  // one trailing separator removed
  std::array<std::string, kDataFileCount> data_names;  // as written
  std::string bitmap;                                  // as written
  bool balloon = false;                                // lines 11, 12 and 13 all hold something
};

// The 2.00 base file of `lines`; nullopt when it has fewer than kMinBaseLines lines.
std::optional<Base200> ReadBase200(const std::vector<std::string>& lines);

// The 2.10 form: 24 lines, each key followed by its value, the keys in this order.
inline constexpr std::size_t kBaseLines210 = 24;
inline constexpr std::array<std::string_view, 5 + kDataFileCount> kKeys210 = {
    "version", "name",   "folder", "defaultbitmap", "transparentbitmap",
    "data02",  "dataa1", "dataa2", "datab1",        "datab2",
    "datac1",  "datac2"};
// Places in kKeys210.
enum : std::size_t {
  kVersionKey,
  kNameKey,
  kFolderKey,
  kBitmapKey,
  kTransparentKey,
  kFirstDataKey,
};
inline constexpr std::string_view kVersion210 = "210";

// The 24 lines of the 2.10 base file Convert writes for `base`: the data files keep their names
// with the extension ".kmd", the bitmap is copied unchanged, transparentbitmap is "false".
std::vector<std::string> Base210Lines(const Base200& base);

// The key a base-file line names, as the engine would read it and as it was perhaps meant: a key
// in full-width letters ("ｄａｔａａ１") is meant as its half-width self.
struct KeyOnLine {
  std::size_t index = kKeys210.size();  // into kKeys210; kKeys210.size() when none
  bool full_width = false;
};
KeyOnLine FindKey210(std::string_view line);

// True for the lines of a 2.10 base file, a damaged one too: its first line is "version" (in any
// letter case), or at least three of its key lines hold a key. A ".kmc" name alone does not make
// one (a 2.00 file renamed is still 2.00), nor does it take one away.
bool IsBase210(const std::vector<std::string>& lines);

}  // namespace kormo
