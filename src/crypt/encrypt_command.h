#pragma once
// The Encrypt page's batch and its file-list file. Items are host paths (UTF-8 on Linux) as given.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypt.h"

namespace kormo {

struct EncryptPort {
  virtual ~EncryptPort() = default;
  virtual void SetStatus(std::string_view text) = 0;    // status panel 1 (UTF-8)
  virtual void ShowMessage(std::string_view text) = 0;  // the plain message box (UTF-8)
};

struct EncryptRequest {
  std::vector<std::string> items;  // the file list, in processing order
  TCryptMode mode = TCryptMode::cmEncrypt;
  std::string key;                 // cp932 bytes of the key edit box
  std::string header_key = std::string(kDefaultHeaderKey);
};

// "項目がありません"
inline constexpr std::string_view kNoItemsText = "項目がありません";
// "暗号化が終了しました" CR LF "拡張子 .bak のファイルがバックアップです"
inline constexpr std::string_view kEncryptDoneText =
    "暗号化が終了しました\r\n拡張子 .bak のファイルがバックアップです";

// BtnEncryptClick. Returns false when the list was empty (only the status was set). A file error
// stops the batch at that item and propagates (items before it done, items after it untouched).
bool BtnEncryptClick(EncryptPort& port, const EncryptRequest& request);

// The file-list file: one path per line by the line list rules (blank lines become empty items).
std::vector<std::string> ReadFileList(const std::filesystem::path& list_file);
void SaveFileList(const std::filesystem::path& list_file, const std::vector<std::string>& items);

}  // namespace kormo
