#pragma once
// One problem the diagnosis found: where it is, how bad it is, a short code and a message.

#include <cstddef>
#include <optional>
#include <string>

namespace kormo {

enum class Severity { kError, kWarning, kNote };

struct Finding {
  std::string path;                 // the file, as a host path (UTF-8)
  std::optional<std::size_t> line;  // 1-based; none for a finding about the whole file
  Severity severity = Severity::kError;
  std::string code;     // short and stable, for scripts: "braces", "base-key-missing"
  std::string message;  // for the author, Japanese, UTF-8
};

}  // namespace kormo
