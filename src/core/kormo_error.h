#pragma once
// The errors of the unit KUtils. Messages are user-visible text.

#include <stdexcept>

namespace kormo {

class EKormoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by FormatScript when a "{" has no matching "}": "braces do not close".
class EInvalidKormoScript : public EKormoError {
 public:
  EInvalidKormoScript() : EKormoError("braces do not close") {}
};

// Raised by FormatScript when the laid-out text would be larger than kMaxFormattedSize.
class EScriptTooLarge : public EKormoError {
 public:
  using EKormoError::EKormoError;
};

}  // namespace kormo
