#include "crypt/encrypt_command.h"

#include <system_error>

#include "text/file_io.h"
#include "text/file_name.h"
#include "text/line_list.h"
#include "text/show_path.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// True when writing `backup` would replace `item` itself: the same name, or (on a file system that
// folds case, or through a link) the same file.
bool BackupIsItem(const fs::path& item, const fs::path& backup) {
  if (item == backup) return true;
  std::error_code ec;
  return fs::equivalent(item, backup, ec) && !ec;
}

void CryptOneFile(EncryptPort& port, const TCrypt& crypt, const std::string& item) {
  port.SetStatus(std::string(kEncryptingPrefix) + ShowPath(item));
  const fs::path path(item);
  const fs::path backup = ChangeHostExtension(path, ".bak");
  if (BackupIsItem(path, backup)) throw EBackupIsItem(path);
  FileReader reader(path);
  // Both files are written side by side in one pass over the item and put in place only at the
  // end, the backup first. A NUL found late, or any failure, leaves nothing behind: the writers
  // remove their temporary files.
  AtomicFileWriter backup_writer(backup);
  AtomicFileWriter result_writer(path);
  CryptTextStream stream(crypt);
  // Pieces small enough to stay in the cache, large enough to make few calls; the two buffers are
  // reused, so a large file costs no large buffer.
  std::string piece(kPieceSize, '\0');
  std::string out;
  for (std::size_t n = piece.size(); n == piece.size();) {
    n = reader.Read(piece.data(), piece.size());  // short only at the end
    const std::string_view bytes(piece.data(), n);
    if (bytes.find('\0') != std::string_view::npos) throw EFileHasNul(path);
    // The backup is the file as it was, byte for byte, whatever its line breaks: the very bytes
    // that are enciphered.
    backup_writer.Write(bytes);
    out.clear();
    stream.Feed(bytes, out);
    result_writer.Write(out);
  }
  out.clear();
  stream.Finish(out);
  result_writer.Write(out);
  backup_writer.Commit();
  result_writer.Commit();
}

}  // namespace

EFileHasNul::EFileHasNul(const fs::path& path)
    : EFileError("ファイル " + path.string() + " は NUL バイトを含むため変換できません") {}

EBackupIsItem::EBackupIsItem(const fs::path& path)
    : EFileError("ファイル " + path.string() +
                 " はバックアップ先 (.bak) と同じファイルのため変換できません") {}

EInvalidKey::EInvalidKey() : EKormoError("キーに改行や NUL バイトは使えません") {}

bool BtnEncryptClick(EncryptPort& port, const EncryptRequest& request) {
  if (request.items.empty()) {
    port.SetStatus(kNoItemsText);
    return false;
  }
  if (request.key.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw EInvalidKey();
  TCrypt crypt(request.mode, request.header_key);
  crypt.SetKey(request.key);
  for (const std::string& item : request.items) CryptOneFile(port, crypt, item);
  port.SetStatus(kEncryptDoneText);
  port.ShowMessage(kEncryptDoneText);
  return true;
}

std::vector<std::string> ReadFileList(const fs::path& list_file) {
  LineList list;
  list.LoadFromFile(list_file);
  return std::move(list.lines());
}

void SaveFileList(const fs::path& list_file, const std::vector<std::string>& items) {
  LineList(items).SaveToFile(list_file);
}

}  // namespace kormo
