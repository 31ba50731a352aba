#include "text/show_path.h"

#include <cstddef>

#include "text/utf8.h"

namespace kormo {

std::string ShowUtf8(std::string_view bytes) {
  if (Utf8ToUtf16(bytes)) return std::string(bytes);
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t len = 0;
    for (std::size_t n = 1; n <= 4 && i + n <= bytes.size(); ++n) {
      if (Utf8ToUtf16(bytes.substr(i, n))) {
        len = n;
        break;
      }
    }
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes, i, len);
      i += len;
    }
  }
  return out;
}

std::string ShowPath(const std::filesystem::path& path) { return ShowUtf8(path.native()); }

}  // namespace kormo
