#include "text/file_name.h"
#include "text/file_name_internal.h"

#include <stdexcept>
#include <system_error>

#include "text/cp932.h"
#include "text/utf8.h"

namespace kormo {
namespace {

// Calls f(i) for the index of every byte that stands as a character of its own, so that the
// second byte of a double-byte character is never seen as "\", ":" or ".".
template <typename F>
void ForEachSingleByte(std::string_view s, F f) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (Cp932CharLength(s, i) == 2) {
      i += 2;
      continue;
    }
    f(i);
    ++i;
  }
}

// Index of the last single-byte character among `chars`, or npos.
std::size_t LastDelimiter(std::string_view s, std::string_view chars) {
  std::size_t last = std::string_view::npos;
  ForEachSingleByte(s, [&](std::size_t i) {
    if (chars.find(s[i]) != std::string_view::npos) last = i;
  });
  return last;
}

bool EndsWithSingleBackslash(std::string_view s) {
  bool ends = false;
  ForEachSingleByte(s, [&](std::size_t i) { ends = (i + 1 == s.size() && s[i] == '\\'); });
  return ends;
}

}  // namespace

std::string DirectoryPart(std::string_view name) {
  const std::size_t p = LastDelimiter(name, "\\:");
  return p == std::string_view::npos ? std::string() : std::string(name.substr(0, p + 1));
}

std::string NamePart(std::string_view name) {
  const std::size_t p = LastDelimiter(name, "\\:");
  return p == std::string_view::npos ? std::string(name) : std::string(name.substr(p + 1));
}

std::string ChangeExtension(std::string_view name, std::string_view ext) {
  const std::size_t p = LastDelimiter(name, ".\\:");
  std::string out(p != std::string_view::npos && name[p] == '.' ? name.substr(0, p) : name);
  out += ext;
  return out;
}

std::string WithTrailingSeparator(std::string_view name) {
  std::string out(name);
  if (!EndsWithSingleBackslash(name)) out += '\\';
  return out;
}

std::string WithoutTrailingSeparator(std::string_view name) {
  if (EndsWithSingleBackslash(name)) name.remove_suffix(1);
  return std::string(name);
}

bool EscapesFolder(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/') return true;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  if (name.size() >= 2 && name[1] == ':' && ((first | 0x20) >= 'a' && (first | 0x20) <= 'z')) {
    return true;
  }
  std::size_t start = 0;
  bool escapes = false;
  ForEachSingleByte(name, [&](std::size_t i) {
    if (name[i] != '\\' && name[i] != '/') return;
    escapes = escapes || name.substr(start, i - start) == "..";
    start = i + 1;
  });
  return escapes || name.substr(start) == "..";
}

std::filesystem::path ToHostPath(std::string_view cp932_name) {
  const std::u16string wide = DecodeCp932(cp932_name);
  // Only a single-byte "\" decodes to U+005C, so a trail byte 0x5C is never taken for one.
  // Bytes that are not a character (U+DC00 + byte) go back to the file system as they were.
  std::string out;
  std::size_t run = 0;
  auto flush = [&](std::size_t end) {
    std::u16string piece = wide.substr(run, end - run);
    for (char16_t& c : piece) {
      if (c == u'\\') c = u'/';
    }
    out += Utf16ToUtf8(piece);
  };
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] >= 0xDC00 && wide[i] <= 0xDCFF) {
      flush(i);
      out += static_cast<char>(wide[i] - 0xDC00);
      run = i + 1;
    }
  }
  flush(wide.size());
  return std::filesystem::path(out);
}

std::filesystem::path ProgramDirectory() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("the program's own folder cannot be found: " + ec.message());
  return exe.parent_path();
}

std::filesystem::path ChangeHostExtension(const std::filesystem::path& path, std::string_view ext) {
  const std::string s = path.string();
  const std::size_t p = s.find_last_of("./");
  std::string out = (p != std::string::npos && s[p] == '.') ? s.substr(0, p) : s;
  out += ext;
  return std::filesystem::path(out);
}

}  // namespace kormo
