#include "text/name_lookup.h"

#include <algorithm>

#include "text/file_system.h"

namespace kormo {

namespace fs = std::filesystem;

std::string FoldNameCase(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xEF && i + 2 < out.size() && static_cast<unsigned char>(out[i + 1]) == 0xBC) {
      // U+FF21..U+FF3A (EF BC A1..BA) fold to U+FF41..U+FF5A (EF BD 81..9A).
      const unsigned char last = static_cast<unsigned char>(out[i + 2]);
      if (last >= 0xA1 && last <= 0xBA) {
        out[i + 1] = static_cast<char>(0xBD);
        out[i + 2] = static_cast<char>(last - 0xA1 + 0x81);
      }
      i += 2;
    }
  }
  return out;
}

NameLookup LookUpName(const fs::path& folder, std::string_view relative) {
  FileSystem& fs = CurrentFileSystem();
  NameLookup result;
  fs::path at = folder;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view part = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    if (part.empty()) continue;
    FileInfo info;
    if (fs.Stat(at / part, &info) == 0 || part == "." || part == "..") {
      at /= part;
      continue;
    }
    std::vector<std::string> names;
    if (fs.List(at, &names) != 0) return result;
    const std::string wanted = FoldNameCase(part);
    std::vector<fs::path> matches;
    for (const std::string& name : names) {
      if (FoldNameCase(name) == wanted) matches.push_back(at / name);
    }
    if (matches.size() != 1) {
      std::sort(matches.begin(), matches.end());
      if (matches.size() > 1) result.candidates = std::move(matches);
      return result;
    }
    at = matches.front();
  }
  FileInfo info;
  if (fs.Stat(at, &info) == 0) result.found = at;
  return result;
}

}  // namespace kormo
