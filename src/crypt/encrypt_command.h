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
#include "text/write_plan.h"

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
  // Asked before each item while the batch prepares its files: true stops the batch there, and
  // no file is changed (nothing is replaced before every item is ready).
  virtual bool CancelRequested() { return false; }
  // A dry run: a file the batch would write (each item's backup, then the item).
  virtual void WouldWrite(const std::filesystem::path& path) { static_cast<void>(path); }
};

struct EncryptRequest {
  std::vector<std::string> items;  // the file list, in processing order
  TCryptMode mode = TCryptMode::cmEncrypt;
  std::string key;  // cp932 bytes of the key edit box
  std::string header_key = std::string(kDefaultHeaderKey);
  // Files the batch reads besides its items (empty: none): neither may be an item or a backup,
  // which would replace the key or the list the user needs to undo the batch.
  std::filesystem::path key_file;
  std::filesystem::path list_file;
  // Plan and check the batch as a run would, then write nothing: the files a run would write go
  // to the port's WouldWrite instead.
  bool dry_run = false;
};

// "項目がありません"
inline constexpr std::string_view kNoItemsText = "項目がありません";
// "暗号化が終了しました" CR LF "拡張子 .bak のファイルがバックアップです"
inline constexpr std::string_view kEncryptDoneText =
    "暗号化が終了しました\r\n拡張子 .bak のファイルがバックアップです";
// After a decrypt batch: "復号が終了しました" CR LF "拡張子 .bak のファイルがバックアップです"
inline constexpr std::string_view kDecryptDoneText =
    "復号が終了しました\r\n拡張子 .bak のファイルがバックアップです";
// The status after a batch stopped while it prepared its files, followed by the count of files
// changed (always 0: nothing is replaced until every item is ready) and the count of all items.
// "中止しました: 変換済み 0 / 5"
std::string EncryptCancelledPrefix();
// The status before each item, followed by its path.
inline constexpr std::string_view kEncryptingPrefix = "Encrypting: ";
inline constexpr std::string_view kDecryptingPrefix = "Decrypting: ";

// The completion text and the status prefix of a batch in `mode`: each says what was done.
constexpr std::string_view DoneText(TCryptMode mode) {
  return mode == TCryptMode::cmDecrypt ? kDecryptDoneText : kEncryptDoneText;
}
constexpr std::string_view WorkingPrefix(TCryptMode mode) {
  return mode == TCryptMode::cmDecrypt ? kDecryptingPrefix : kEncryptingPrefix;
}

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

// The heading of a batch refused before its first write (EPlanRefused, text/write_plan.h): its
// message is this line, then one line per problem found.
// "次の問題があるため、どのファイルも変換していません:"
std::string BatchRefusedText();

// What a batch would do, found out before anything is written.
struct EncryptPlan {
  struct File {
    std::string item;                     // as given in the list
    std::filesystem::path path;           // the file replaced by its enciphered or deciphered text
    std::filesystem::path backup;         // its ".bak", written before it
    std::uint64_t device = 0, inode = 0;  // the file's identity when it was checked
    std::uint64_t size = 0;               // and its size and modification time then
    std::int64_t mtime_ns = 0;
  };
  std::vector<File> files;  // every item in order (complete when `problems` is empty)
  // One per problem, each naming its file (UTF-8): the item, or its backup.
  std::vector<PlanProblem> problems;
};

// Checks the whole batch and writes nothing. Throws as CheckEncryptKey, before any file is
// looked at. Then every problem of every item goes into `problems`, in list order: an item that
// cannot be opened or is not a regular file, holds a NUL, is its own backup, is the same file as
// an earlier item (by device and inode: "u.txt" and "./u.txt", hard links), has the backup name
// of an earlier item ("a.txt" and "a.htm"), or whose backup is another item; an item that may not
// be written: read-only by its mode bits (for root too), flagged immutable or append-only, or not
// writable for this user; the key file or the list file as an item or as a backup; a backup name
// taken by a folder or by a file flagged so, or in a folder that takes no new file; when
// enciphering, a file that already starts with this key's header; when deciphering, a non-empty
// file that does not (no "encrypted" line, or another key). An empty file passes both ways. An
// empty list gives an empty plan.
EncryptPlan PlanEncryptBatch(const EncryptRequest& request);

// The status of a batch that wrote nothing because of a refusal: "変換していません"; with the
// number of problems found in the files: "変換していません (問題 3 件)".
// "変換していません" / "nothing was converted".
std::string NotConvertedText();
std::string RefusedStatusText(std::size_t problems);

// The key alone, checked before any file is looked at, so that a window can point at its key box
// at once: throws EInvalidKey for a key holding CR, LF or NUL, and EEmptyKey for an empty key
// when enciphering (an empty key still deciphers). The port's form sets the status
// NotConvertedText() before it throws. An empty list passes: it has its own status.
void CheckEncryptKey(const EncryptRequest& request);
void CheckEncryptKey(EncryptPort& port, const EncryptRequest& request);

// The Encrypt page's batch over its list, all or nothing. Empty list: only the status kNoItemsText,
// returns false. Otherwise the batch is planned by PlanEncryptBatch: a key error is thrown as
// CheckEncryptKey throws it, any other problem as EPlanRefused listing them all under the heading
// BatchRefusedText(), after the status RefusedStatusText; nothing is written. A dry run
// (request.dry_run) stops there and is that plan printed: every file the batch would write goes
// to port.WouldWrite (each item's backup, then the item), and it returns true. Otherwise every
// item is prepared in order (status
// WorkingPrefix(mode) + path): its bytes read, a ".bak" copy of exactly those bytes and the
// enciphered or deciphered text each written to a temporary file beside its target and synced. Only
// when every item is ready are they put in place, in one short final step: each item's backup, then
// the item. Then DoneText(mode) as status and message, returns true. A failure while preparing (a
// full disk, a file changed since it was checked) throws EFOpenError, EFCreateError or EFileChanged
// and leaves every file and backup as it was; so does a stop: asked by the port before an item, the
// status EncryptCancelledPrefix() + "0 / " + count, no message, returns false; asked by a signal
// (text/stop_request.h), EStopped naming no item done. No temporary file stays. The final step is
// not stopped; a failure inside it throws EBatchIncomplete, which names the items replaced and
// those left as they were.
bool RunEncryptBatch(EncryptPort& port, const EncryptRequest& request);

// A file that changed between the check of the batch and its turn to be written.
// "ファイル <path> は確認のあとで変更されたため変換を中止しました"
class EFileChanged : public EFileError {
 public:
  explicit EFileChanged(const std::filesystem::path& path);
};

// A failure inside the final step of a batch, when some items were already replaced. The message
// is the failure's, then the items replaced and the items left as they were, one a line:
// "<failure>\n置き換え済み (1 件):\n<path>\n置き換えていません (2 件):\n<path>\n<path>"
// (a backup of an item not replaced may be new; it holds that item's text as it still is).
class EBatchIncomplete : public EFileError {
 public:
  EBatchIncomplete(const std::string& failure, std::vector<std::string> replaced,
                   std::vector<std::string> not_replaced);
  const std::vector<std::string>& replaced() const { return replaced_; }
  const std::vector<std::string>& not_replaced() const { return not_replaced_; }

 private:
  std::vector<std::string> replaced_;
  std::vector<std::string> not_replaced_;
};

// How the names of a file-list file are separated: a line break (the page's own files, written by
// SaveFileList), or NUL, as `find -print0` writes them.
enum class ListSeparator : std::uint8_t { kLineBreak, kNul };

// A list file holding a NUL where names are separated by line breaks: read as lines, it would end
// at the NUL and silently drop the names after it.
// "ファイルリスト <path> は NUL バイトを含むため読み込めません"
class EListHasNul : public EFileError {
 public:
  explicit EListHasNul(const std::filesystem::path& path);
};

// A list file larger than kMaxListFileSize: "ファイルリスト <path> は大きすぎます (上限 64 MiB)"
class EListTooLarge : public EFileError {
 public:
  explicit EListTooLarge(const std::filesystem::path& path);
};

// The largest file-list file read: a million long paths fit in it.
inline constexpr std::uint64_t kMaxListFileSize = std::uint64_t{64} << 20;

// The file-list file: one path per line by the line list rules. Reading replaces the list; blank
// lines become empty items; a NUL is refused (EListHasNul). With ListSeparator::kNul the names are
// separated by NUL instead, a final NUL ending the last one (as `xargs -0` reads them); line
// breaks are then part of a name. A list over kMaxListFileSize throws EListTooLarge. Saving writes
// every item followed by CR LF, atomically. Throw EFOpenError / EFCreateError.
std::vector<std::string> ReadFileList(const std::filesystem::path& list_file,
                                      ListSeparator separator = ListSeparator::kLineBreak);
// The names in the bytes of a list already read (standard input, say), by the same rules;
// `list_file` is the name errors show.
std::vector<std::string> FileListFromBytes(std::string_view bytes, ListSeparator separator,
                                           const std::filesystem::path& list_file);
void SaveFileList(const std::filesystem::path& list_file, const std::vector<std::string>& items);

}  // namespace kormo
