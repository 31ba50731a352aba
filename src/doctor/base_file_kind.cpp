/*
 * Sorts a base file into 2.00, 2.10 or neither by its extension and its first 64 KiB, and words
 * the message for the last case.
 */
#include "doctor/base_file_kind.h"

#include <algorithm>
#include <string>

#include "text/ascii.h"
#include "text/file_io.h"
#include "text/show_path.h"
#include "text/trim.h"

namespace kormo {
namespace {

// Enough of the start of a file to tell text from anything else.
constexpr std::size_t kLookAtBytes = 64 * 1024;

}  // namespace

BaseFileKind KindOfBaseFile(const std::filesystem::path& base_file) {
  std::string start(kLookAtBytes, '\0');
  FileReader reader(base_file);
  start.resize(reader.Read(start.data(), start.size()));
  const std::string extension = AsciiLower(base_file.extension().native());
  // Tested before the NUL search, so a ".kmc" counts as 2.10 whatever its bytes.
  if (extension == ".kmc") return BaseFileKind::k210;
  if (start.find('\0') != std::string::npos || extension == ".kmd") {
    return BaseFileKind::kNotABaseFile;
  }
  const std::string first = start.substr(0, start.find_first_of("\r\n"));
  if (AsciiLower(Trim(first)) == "version") return BaseFileKind::k210;
  // The fallback: even an empty file counts as 2.00 unless its extension decided otherwise.
  return BaseFileKind::k200;
}

std::string NotABaseFileText(const std::filesystem::path& base_file) {
  return "ファイル " + ShowPath(base_file) + " は人格基本ファイルではありません";
}

}  // namespace kormo
