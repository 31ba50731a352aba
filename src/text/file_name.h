#pragma once
// File-name operations on names as the character files hold them: cp932 text, "\" between folders,
// ":" after a drive. The second byte of a double-byte character never counts as "\", ":" or ".".
// And the bridge from such a name to a host path.

#include <filesystem>
#include <string>
#include <string_view>

namespace kormo {

// Example: ChangeExtension("C:\\dir.old\\file", ".bak") == "C:\\dir.old\\file.bak"
std::string ChangeExtension(std::string_view name, std::string_view ext);
// The text less its last character if that is a single-byte "\" (one only).
std::string WithoutTrailingSeparator(std::string_view name);

// True when the name, put below a folder, could lead out of it: an absolute name, a drive ("C:")
// or a ".." component. "\" and "/" both separate here; a trail byte 0x5C does not.
// Example: EscapesFolder("a\\..\\b") is true; EscapesFolder("a..b") is false
bool EscapesFolder(std::string_view name);

// A cp932 name made a host path: decoded, each separator "\" (never a trail byte) made "/".
// Example: ToHostPath("Chara\\talk.txt") == "Chara/talk.txt"
std::filesystem::path ToHostPath(std::string_view cp932_name);

}  // namespace kormo

namespace kormo {

// ChangeExtension on a host path ("/" separates folders): the last "." of the file name and what
// follows it is replaced by `ext`, or `ext` is appended when the name has no ".".
// Example: ChangeHostExtension("/d/a.txt", ".bak") == "/d/a.bak"
std::filesystem::path ChangeHostExtension(const std::filesystem::path& path, std::string_view ext);

}  // namespace kormo
