#pragma once
// Every code a diagnosis can give, with its severity, whether `check --fix` mends it, a one-line
// meaning (English for the help and the manual page, Japanese for the README and the window) and
// an explanation for authors: what it means, why the engine cares, how to fix it, an example.

#include <span>
#include <string_view>

#include "core/finding.h"

namespace kormo {

struct CodeInfo {
  std::string_view code;
  Severity severity;
  bool fixable;                     // `check --fix` rewrites what it flags
  std::string_view summary;         // English, one line
  std::string_view summary_ja;      // Japanese, one line
  std::string_view explanation;     // Japanese, lines ending in "\n"
  std::string_view explanation_en;  // the same in English
};

// The code's one-line summary and its explanation in the message language
// (text/message_language.h).
std::string_view SummaryOf(const CodeInfo& code);
std::string_view ExplanationOf(const CodeInfo& code);

// All codes, grouped as the help lists them: the base file, the files it names, whole data files,
// then the lines of data files.
std::span<const CodeInfo> DiagnosisCodes();

// The code's row, or nullptr when there is none.
const CodeInfo* FindCode(std::string_view code);

// The known code spelt most like `typed` (for "did you mean"), or empty.
std::string_view NearestCode(std::string_view typed);

}  // namespace kormo
