#include "character/base_file_kind.h"

#include <algorithm>
#include <string>

#include "character/base_file.h"
#include "text/ascii.h"
#include "text/file_io.h"
#include "text/line_list.h"
#include "text/show_path.h"
#include "text/message_language.h"

namespace kormo {
namespace {

// Enough of the start of a file to tell text from anything else.
constexpr std::size_t kLookAtBytes = std::size_t{64} * 1024;

}  // namespace

BaseFileKind KindOfBaseFile(const std::filesystem::path& base_file) {
  std::string start(kLookAtBytes, '\0');
  FileReader reader(base_file);
  start.resize(reader.Read(start.data(), start.size()));
  const std::string extension = AsciiLower(base_file.extension().native());
  if (extension == ".kmc") return BaseFileKind::k210;
  if (start.find('\0') != std::string::npos || extension == ".kmd") {
    return BaseFileKind::kNotABaseFile;
  }
  // The 2.10 key lines lie within the first 24 lines, far inside what was read.
  return IsBase210(SplitLines(start)) ? BaseFileKind::k210 : BaseFileKind::k200;
}

std::string NotABaseFileText(const std::filesystem::path& base_file) {
  const std::string shown = ShowPath(base_file);
  return Msg("ファイル " + shown + " は人格基本ファイルではありません",
             "the file " + shown + " is no character base file");
}

}  // namespace kormo
