#pragma once
// The file errors: a file that cannot be opened for reading, or cannot be created or written.
// Their messages name the host path and are the ones the user sees (UTF-8); where the system gave
// a reason, it follows after ": " ("ファイル talk.txt は開けません: Permission denied").

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kormo {

class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "ファイル <path> は開けません", then ": <reason>" when `reason` is not empty.
class EFOpenError : public EFileError {
 public:
  explicit EFOpenError(const std::filesystem::path& path, const std::string& reason = "");
};

// "ファイル <path> を作成できません", then ": <reason>" when `reason` is not empty.
class EFCreateError : public EFileError {
 public:
  explicit EFCreateError(const std::filesystem::path& path, const std::string& reason = "");
};

// The system's text for an errno value ("Permission denied"); "" for 0.
std::string SystemReason(int error);

// The reason given for a name that is a FIFO, a device, a socket or a folder where a file's
// content is read: "通常のファイルではありません" / "not a regular file".
std::string NotARegularFile();

}  // namespace kormo
