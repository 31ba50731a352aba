#include "converter/line_report.h"

#include <array>

#include "converter/brace_count.h"
#include "text/cp932.h"

namespace kormo {

void AddLineFinding(std::string& report, std::size_t k) {
  static const std::array<std::string, kLineFindingCount> messages = [] {
    std::array<std::string, kLineFindingCount> m;
    for (std::size_t i = 0; i < kTagFindingCount; ++i) m[i] = EncodeCp932(kTagFindings[i].message);
    m[kBracesFinding] = EncodeCp932(kBracesMessage);
    return m;
  }();
  report += "\r\n";
  report += messages[k];
}

}  // namespace kormo
