#pragma once
// The Encrypt page's batch and its file-list file. Items are host paths (UTF-8 on Linux) as given.
// The command opens no dialog: status texts and the completion message go through EncryptPort.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypt.h"
#include "core/crypt_key.h"
#include "core/kormo_error.h"
#include "text/file_error.h"

namespace kormo {

struct EncryptPort {
  virtual ~EncryptPort() = default;
  virtual void SetStatus(std::string_view text) = 0;    // status panel 1 (UTF-8)
  virtual void ShowMessage(std::string_view text) = 0;  // the plain message box (UTF-8)
  // `done` of `total` items finished.
  virtual void Progress(std::size_t done, std::size_t total) {
    static_cast<void>(done);
    static_cast<void>(total);
  }
  // Asked before each item: true stops the batch there (the items before it are done, the rest
  // untouched).
  virtual bool CancelRequested() { return false; }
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
// The status after a batch stopped between items: the count done and the count of all items follow.
// "中止しました: 変換済み 2 / 5"
inline constexpr std::string_view kEncryptCancelledPrefix = "中止しました: 変換済み ";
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

// Enciphering with the empty key would change no byte and still report success.
// "暗号化するにはキーを入れてください (空のキーでは暗号化できません)"
class EEmptyKey : public EKormoError {
 public:
  EEmptyKey();
};

// A batch refused before its first write: one line per problem found, after a first line saying
// that nothing was written.
class EBatchRefused : public EKormoError {
 public:
  explicit EBatchRefused(std::vector<std::string> problems);
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::vector<std::string> problems_;
};

// "次の問題があるため、どのファイルも変換していません:"
inline constexpr std::string_view kBatchRefusedText =
    "次の問題があるため、どのファイルも変換していません:";

// What a batch would do, found out before anything is written.
struct EncryptPlan {
  struct File {
    std::string item;                     // as given in the list
    std::filesystem::path path;           // the file replaced by its enciphered or deciphered text
    std::filesystem::path backup;         // its ".bak", written before it
    std::uint64_t device = 0, inode = 0;  // the file's identity when it was checked
  };
  std::vector<File> files;            // every item in order (complete when `problems` is empty)
  std::vector<std::string> problems;  // one message per problem, each naming its file (UTF-8)
};

// Checks the whole batch and writes nothing. Throws as CheckEncryptKey, before any file is
// looked at. Then every problem of every item goes into `problems`, in list order: an item that
// cannot be opened or is not a regular file, holds a NUL, is its own backup, is the same file as
// an earlier item (by device and inode: "u.txt" and "./u.txt", hard links), has the backup name
// of an earlier item ("a.txt" and "a.htm"), or whose backup is another item; when enciphering, a
// file that already starts with this key's header; when deciphering, a non-empty file that does not
// (no "encrypted" line, or another key). An empty file passes both ways. An empty list gives an
// empty plan.
EncryptPlan PlanEncryptBatch(const EncryptRequest& request);

// The status of a batch that wrote nothing because of a refusal: "変換していません"; with the
// number of problems found in the files: "変換していません (問題 3 件)".
inline constexpr std::string_view kNotConvertedText = "変換していません";
std::string RefusedStatusText(std::size_t problems);

// The key alone, checked before any file is looked at, so that a window can point at its key box
// at once: throws EInvalidKey for a key holding CR, LF or NUL, and EEmptyKey for an empty key
// when enciphering (an empty key still deciphers). The port's form sets the status
// kNotConvertedText before it throws. An empty list passes: it has its own status.
void CheckEncryptKey(const EncryptRequest& request);
void CheckEncryptKey(EncryptPort& port, const EncryptRequest& request);

// BtnEncryptClick. Empty list: only the status kNoItemsText, returns false. Otherwise the batch
// is planned by PlanEncryptBatch: a key error is thrown as CheckEncryptKey throws it, any other
// problem as EBatchRefused listing them all after the status RefusedStatusText; nothing is
// written. Then, for each item in order: status "Encrypting: " + path; the file's bytes read; a
// ".bak" copy of exactly those bytes written atomically (overwriting an earlier one); the lines
// enciphered or deciphered and saved over the item atomically. Then kEncryptDoneText as status and
// message, returns true. A file error while writing (a full disk, a file changed since it was
// checked) throws EFOpenError, EFCreateError or EFileChanged at that item: the items before it are
// done, the ones after it untouched, the failing file itself keeps its old content (its backup may
// be written), no completion text. When the port asks to stop before an item: the status
// kEncryptCancelledPrefix + done + " / " + count, no message, returns false. A stop requested by
// a signal (text/stop_request.h) throws EStopped naming the items done; the item at hand keeps its
// old content and no temporary file stays (its backup may be written).
bool BtnEncryptClick(EncryptPort& port, const EncryptRequest& request);

// A file that changed between the check of the batch and its turn to be written.
// "ファイル <path> は確認のあとで変更されたため変換を中止しました"
class EFileChanged : public EFileError {
 public:
  explicit EFileChanged(const std::filesystem::path& path);
};

// The file-list file: one path per line by the line list rules. Reading replaces the list; blank
// lines become empty items. Saving writes every item followed by CR LF, atomically.
// Throw EFOpenError / EFCreateError.
std::vector<std::string> ReadFileList(const std::filesystem::path& list_file);
void SaveFileList(const std::filesystem::path& list_file, const std::vector<std::string>& items);

}  // namespace kormo
