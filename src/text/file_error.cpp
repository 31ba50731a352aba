#include "text/file_error.h"

namespace kormo {

EFOpenError::EFOpenError(const std::filesystem::path& path)
    : EFileError("ファイル " + path.string() + " は開けません") {}

EFCreateError::EFCreateError(const std::filesystem::path& path)
    : EFileError("ファイル " + path.string() + " を作成できません") {}

}  // namespace kormo
