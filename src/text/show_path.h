#pragma once
// Text shown to a person whatever bytes it came from: host paths in the report area, the status
// line and the terminal, and any other text that should be UTF-8 but may not be. Names pass
// through one quoting rule, so that no name can move the cursor, recolour the terminal or start a
// line of its own.

#include <filesystem>
#include <string>
#include <string_view>

namespace kormo {

// The bytes as they are when they are valid UTF-8; otherwise each byte that starts no valid
// sequence shows as U+FFFD and the rest stays. For JSON, which cannot hold other bytes.
// Example: ShowUtf8("a\xFF" "b") == "a\xEF\xBF\xBD" "b"
std::string ShowUtf8(std::string_view bytes);

// A name for a person, quoted as git quotes paths: as it is when it holds only printable
// characters; otherwise inside double quotes, with '"' and '\' backslashed, control characters
// (C0, DEL, C1) C-escaped ("\n", "\t", "\033", "\302\233") and every byte that is not part of valid
// UTF-8 as a three-digit octal escape. Printable non-ASCII characters stay as they are.
// Examples: QuoteName("a b.txt") == "a b.txt"; QuoteName("a\nb") == "\"a\\nb\"";
// QuoteName("\x95\x5C") == "\"\\225\\\\\""
std::string QuoteName(std::string_view bytes);

// `text` with its control characters and invalid bytes escaped as QuoteName escapes them, without
// the quotes and leaving '"' and '\' alone: a message that already quotes the names it holds stays
// one line. Example: EscapeControls("x\x1B[2Jy") == "x\\033[2Jy"
std::string EscapeControls(std::string_view text);

// A host path as the user sees it: QuoteName of its bytes.
std::string ShowPath(const std::filesystem::path& path);

}  // namespace kormo
