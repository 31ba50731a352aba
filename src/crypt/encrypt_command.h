#pragma once
// The Encrypt page's batch and its file-list file. Items are host paths (UTF-8 on Linux) as given.
// The command opens no dialog: status texts and the completion message go through EncryptPort.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypt.h"
#include "core/kormo_error.h"
#include "text/file_error.h"

namespace kormo {

struct EncryptPort {
  virtual ~EncryptPort() = default;
  virtual void SetStatus(std::string_view text) = 0;    // status panel 1 (UTF-8)
  virtual void ShowMessage(std::string_view text) = 0;  // the plain message box (UTF-8)
};

struct EncryptRequest {
  std::vector<std::string> items;  // the file list, in processing order
  TCryptMode mode = TCryptMode::cmEncrypt;
  std::string key;  // cp932 bytes of the key edit box
  std::string header_key = std::string(kDefaultHeaderKey);
};

// "項目がありません"
inline constexpr std::string_view kNoItemsText = "項目がありません";
// "暗号化が終了しました" CR LF "拡張子 .bak のファイルがバックアップです"
inline constexpr std::string_view kEncryptDoneText =
    "暗号化が終了しました\r\n拡張子 .bak のファイルがバックアップです";
// The status before each item, followed by its path.
inline constexpr std::string_view kEncryptingPrefix = "Encrypting: ";

// A file holding a NUL byte: as lines it would be cut at the NUL, and the rest lost when saved.
// "ファイル <path> は NUL バイトを含むため変換できません"
class EFileHasNul : public EFileError {
 public:
  explicit EFileHasNul(const std::filesystem::path& path);
};

// An item whose ".bak" backup would be the item itself (it already ends in ".bak"): backing it
// up and then saving over it would leave no copy of the original.
// "ファイル <path> はバックアップ先 (.bak) と同じファイルのため変換できません"
class EBackupIsItem : public EFileError {
 public:
  explicit EBackupIsItem(const std::filesystem::path& path);
};

// A key holding CR, LF or NUL: it would split or cut the header line of every enciphered file.
// "キーに改行や NUL バイトは使えません"
class EInvalidKey : public EKormoError {
 public:
  EInvalidKey();
};

// BtnEncryptClick. Empty list: only the status kNoItemsText, returns false. Otherwise, for each
// item in order: status "Encrypting: " + path; the file's bytes read; a ".bak" copy of exactly
// those bytes written atomically (overwriting an earlier one); the lines enciphered or deciphered
// and saved over the item atomically. Then kEncryptDoneText as status and message, returns true.
// Throws EInvalidKey before any file is touched, and EFOpenError, EFCreateError, EFileHasNul or
// EBackupIsItem at the item that fails: the items before it are done, the ones after it untouched,
// the failing file itself keeps its old content (its backup may be written), no completion text.
bool BtnEncryptClick(EncryptPort& port, const EncryptRequest& request);

// The file-list file: one path per line by the line list rules. Reading replaces the list; blank
// lines become empty items. Saving writes every item followed by CR LF, atomically.
// Throw EFOpenError / EFCreateError.
std::vector<std::string> ReadFileList(const std::filesystem::path& list_file);
void SaveFileList(const std::filesystem::path& list_file, const std::vector<std::string>& items);

}  // namespace kormo
