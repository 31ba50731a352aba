/*
 * Builds the complete message, path and optional reason, before the base class is constructed,
 * because a runtime_error's text cannot be changed afterwards.
 */
#include "text/file_error.h"

#include <system_error>

#include "text/message_language.h"
#include "text/show_path.h"

namespace kormo {
namespace {

std::string WithReason(std::string message, const std::string& reason) {
  if (!reason.empty()) message += ": " + reason;
  return message;
}

}  // namespace

EFOpenError::EFOpenError(const std::filesystem::path& path, const std::string& reason)
    : EFileError(WithReason("ファイル " + ShowPath(path) + " は開けません", reason)) {}

EFCreateError::EFCreateError(const std::filesystem::path& path, const std::string& reason)
    : EFileError(WithReason("ファイル " + ShowPath(path) + " を作成できません", reason)) {}

std::string NotARegularFile() { return Msg("通常のファイルではありません", "not a regular file"); }

// Zero is handled first because the category has a text for it too ("Success" on Linux), which
// WithReason would append as if it were a cause.
std::string SystemReason(int error) {
  return error == 0 ? std::string() : std::error_code(error, std::generic_category()).message();
}

}  // namespace kormo
