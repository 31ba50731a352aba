#pragma once
// Which page a character's base file belongs to when the window is handed one (a file given on
// the command line, or dropped): a 2.10 base file is diagnosed, a 2.00 one converted, and a file
// that is neither is refused before either page reads it.

#include <filesystem>
#include <string>

namespace kormo {

enum class BaseFileKind { k200, k210, kNotABaseFile };

// A ".kmc" file, or a file in the 2.10 form (IsBase210: its first line "version", or its key
// lines holding keys), is k210. A file holding
// a NUL byte near its start (not text) or a ".kmd" data file is kNotABaseFile; any other text
// file is taken as k200. Throws EFOpenError when the file cannot be read or is not a regular file.
BaseFileKind KindOfBaseFile(const std::filesystem::path& base_file);

// "ファイル <path> は人格基本ファイルではありません"
std::string NotABaseFileText(const std::filesystem::path& base_file);

}  // namespace kormo
