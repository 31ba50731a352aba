#pragma once
// The file errors: a file that cannot be opened for reading, or cannot be created or written.
// Their messages name the host path and are the ones the user sees (UTF-8).

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kormo {

class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "ファイル <path> は開けません"
class EFOpenError : public EFileError {
 public:
  explicit EFOpenError(const std::filesystem::path& path);
};

// "ファイル <path> を作成できません"
class EFCreateError : public EFileError {
 public:
  explicit EFCreateError(const std::filesystem::path& path);
};

}  // namespace kormo
