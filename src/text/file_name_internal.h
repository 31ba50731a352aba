#pragma once
// The file-name operations of file_name.h that no page uses today, kept with their tests for the
// one that will: the parts of a name, the trailing separator added, the program's own folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "text/file_name.h"

namespace kormo {

// Everything up to and including the last "\" or ":"; empty if there is none.
std::string DirectoryPart(std::string_view name);
// Everything after the last "\" or ":".
std::string NamePart(std::string_view name);
// The text followed by "\" unless its last character is a single-byte "\" ("" gives "\").
std::string WithTrailingSeparator(std::string_view name);

// The folder of the running executable (from /proc/self/exe). Throws std::runtime_error when
// it cannot be found.
std::filesystem::path ProgramDirectory();

}  // namespace kormo
