/*
 * Gives each severity its fixed lower-case word; a value outside the enum reads "error".
 */
#include "core/finding.h"

namespace kormo {

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  return "error";
}

}  // namespace kormo
