#pragma once
// Text shown to a person in UTF-8 whatever bytes it came from: host paths in the report area, the
// status line and the terminal, and any other text that should be UTF-8 but may not be.

#include <filesystem>
#include <string>
#include <string_view>

namespace kormo {

// The bytes as they are when they are valid UTF-8; otherwise each byte that starts no valid
// sequence shows as U+FFFD and the rest stays.
// Example: ShowUtf8("a\xFF" "b") == "a\xEF\xBF\xBD" "b"
std::string ShowUtf8(std::string_view bytes);

// A host path as the user sees it. Host paths are UTF-8 here, but a name on disk need not be:
// invalid bytes show as U+FFFD rather than reaching the screen as they are.
std::string ShowPath(const std::filesystem::path& path);

}  // namespace kormo
