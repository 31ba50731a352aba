#include "crypt/encrypt_command.h"

#include <cerrno>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#include "text/file_error.h"
#include "text/file_io.h"
#include "text/file_name.h"
#include "text/file_system.h"
#include "text/line_list.h"
#include "text/show_path.h"
#include "text/stop_request.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

Identity IdentityOf(const FileInfo& info) { return {info.device, info.inode}; }

// Where a backup lands: its folder as the system finds it (links and "." resolved) and its name,
// so that "a.bak" and "./a.bak" are one backup.
fs::path BackupPlace(const fs::path& backup) {
  std::error_code ec;
  const fs::path folder = fs::absolute(backup, ec).parent_path();
  fs::path place = fs::canonical(folder, ec);
  if (ec) place = folder.lexically_normal();
  return place / backup.filename();
}

// What reading an item found: its first bytes (enough for the header check), or why it failed.
struct Scan {
  std::string problem;  // empty: the file was read to its end
  std::string start;
};

// Reads the whole file looking for NUL; keeps its first `keep` bytes.
Scan ScanFile(const fs::path& path, std::size_t keep) {
  Scan scan;
  try {
    FileReader reader(path);
    std::string piece(kPieceSize, '\0');
    for (std::size_t n = piece.size(); n == piece.size();) {
      ThrowIfStopRequested();  // nothing is written yet: a large batch stops at once
      n = reader.Read(piece.data(), piece.size());
      const std::string_view bytes(piece.data(), n);
      if (bytes.find('\0') != std::string_view::npos) {
        scan.problem = EFileHasNul(path).what();
        return scan;
      }
      if (scan.start.size() < keep) scan.start.append(bytes.substr(0, keep - scan.start.size()));
    }
  } catch (const EFileError& e) {
    scan.problem = e.what();
  }
  return scan;
}

std::string HeaderProblem(const TCrypt& crypt, const std::string& item, HeaderMatch match) {
  if (crypt.Mode() == TCryptMode::cmEncrypt) {
    if (match == HeaderMatch::kThisKey)
      return "ファイル " + ShowPath(item) + " はこのキーですでに暗号化されています";
    return {};
  }
  switch (match) {
    case HeaderMatch::kEmpty:
    case HeaderMatch::kThisKey:
      return {};
    case HeaderMatch::kOtherKey:
      return "ファイル " + ShowPath(item) + " は別のキーで暗号化されています";
    case HeaderMatch::kPlain:
      break;
  }
  return "ファイル " + ShowPath(item) +
         " は暗号化されたファイルではありません (先頭に encrypted の行がありません)";
}

EncryptPlan Plan(const EncryptRequest& request, const TCrypt& crypt) {
  EncryptPlan plan;
  const std::size_t keep = crypt.HeaderLine().size() + 1;
  std::map<Identity, std::string> items_by_identity;  // the first item of each file
  std::map<fs::path, std::string> items_by_backup;    // the first item of each backup place
  for (const std::string& item : request.items) {
    EncryptPlan::File file{item, fs::path(item), ChangeHostExtension(fs::path(item), ".bak")};
    FileInfo st;
    const int stat_error = item.empty() ? ENOENT : CurrentFileSystem().Stat(file.path, &st);
    if (stat_error != 0) {
      plan.problems.push_back(EFOpenError(file.path, SystemReason(stat_error)).what());
      plan.files.push_back(std::move(file));
      continue;
    }
    if (st.type != FileType::kRegular) {
      // A folder, a pipe or a device: never opened, since a pipe would wait for a writer.
      plan.problems.push_back("ファイル " + ShowPath(item) +
                              " は通常のファイルではないため変換できません");
      plan.files.push_back(std::move(file));
      continue;
    }
    std::tie(file.device, file.inode) = IdentityOf(st);
    const Identity id{file.device, file.inode};
    const auto [same, first_time] = items_by_identity.emplace(id, item);
    if (!first_time) {
      plan.problems.push_back("ファイル " + ShowPath(item) + " はリストの前の項目 " +
                              ShowPath(same->second) +
                              " と同じファイルです (二度は変換できません)");
    }
    if (file.path == file.backup) {
      plan.problems.push_back(EBackupIsItem(file.path).what());
    } else if (auto [at, fresh] = items_by_backup.emplace(BackupPlace(file.backup), item);
               !fresh && first_time) {
      plan.problems.push_back("ファイル " + ShowPath(item) + " のバックアップ " +
                              ShowPath(file.backup) + " はリストの前の項目 " +
                              ShowPath(at->second) + " のバックアップと同じです");
    }
    const Scan scan = ScanFile(file.path, keep);
    if (!scan.problem.empty()) {
      plan.problems.push_back(scan.problem);
    } else if (std::string p = HeaderProblem(crypt, item, crypt.MatchHeader(scan.start));
               !p.empty()) {
      plan.problems.push_back(std::move(p));
    }
    plan.files.push_back(std::move(file));
  }
  // A backup that is one of the items (its own, through a case-folding file system or a link, or
  // another's): writing it would replace that item's text before it is read. A link standing at
  // the backup's name is replaced, not written through, so only a file itself counts.
  for (const EncryptPlan::File& file : plan.files) {
    FileInfo st;
    if (file.inode == 0 || file.path == file.backup) continue;
    if (const int error = CurrentFileSystem().LinkStat(file.backup, &st); error != 0) {
      // Missing is the usual case; a name that cannot be looked at cannot be checked either.
      if (error != ENOENT && error != ENOTDIR) {
        plan.problems.push_back(EFOpenError(file.backup, SystemReason(error)).what());
      }
      continue;
    }
    if (st.type != FileType::kRegular) continue;
    auto at = items_by_identity.find(IdentityOf(st));
    if (at == items_by_identity.end()) continue;
    if (at->second == file.item || IdentityOf(st) == Identity{file.device, file.inode}) {
      plan.problems.push_back(EBackupIsItem(file.path).what());
    } else {
      plan.problems.push_back("ファイル " + ShowPath(file.item) + " のバックアップ " +
                              ShowPath(file.backup) + " はリストの項目 " + ShowPath(at->second) +
                              " そのものです");
    }
  }
  return plan;
}

void CryptOneFile(EncryptPort& port, const TCrypt& crypt, const EncryptPlan::File& file) {
  port.SetStatus(std::string(kEncryptingPrefix) + ShowPath(file.item));
  const fs::path& path = file.path;
  FileInfo info;
  if (const int error = CurrentFileSystem().Stat(path, &info); error != 0) {
    throw EFOpenError(path, SystemReason(error));
  }
  if (IdentityOf(info) != Identity{file.device, file.inode}) throw EFileChanged(path);
  FileReader reader(path);
  // Both files are written side by side in one pass over the item and put in place only at the
  // end, the backup first. A NUL found late, a header that no longer matches, or any failure
  // leaves nothing behind: the writers remove their temporary files. The backup is a fresh file
  // as private as the item (a link at its name is replaced), since it holds the same text.
  AtomicFileWriter backup_writer(file.backup, info);
  AtomicFileWriter result_writer(path);
  CryptTextStream stream(crypt);
  const std::size_t keep = crypt.HeaderLine().size() + 1;
  std::string start;
  // Pieces small enough to stay in the cache, large enough to make few calls; the two buffers are
  // reused, so a large file costs no large buffer.
  std::string piece(kPieceSize, '\0');
  std::string out;
  for (std::size_t n = piece.size(); n == piece.size();) {
    n = reader.Read(piece.data(), piece.size());  // short only at the end
    const std::string_view bytes(piece.data(), n);
    if (bytes.find('\0') != std::string_view::npos) throw EFileHasNul(path);
    if (start.size() < keep) start.append(bytes.substr(0, keep - start.size()));
    // The backup is the file as it was, byte for byte, whatever its line breaks: the very bytes
    // that are enciphered.
    backup_writer.Write(bytes);
    out.clear();
    stream.Feed(bytes, out);
    result_writer.Write(out);
  }
  if (!HeaderProblem(crypt, file.item, crypt.MatchHeader(start)).empty()) throw EFileChanged(path);
  out.clear();
  stream.Finish(out);
  result_writer.Write(out);
  backup_writer.Commit();
  result_writer.Commit();
}

std::string RefusalText(const std::vector<std::string>& problems) {
  std::string text(kBatchRefusedText);
  for (const std::string& p : problems) text += "\n" + p;
  return text;
}

}  // namespace

EFileHasNul::EFileHasNul(const fs::path& path)
    : EFileError("ファイル " + ShowPath(path) + " は NUL バイトを含むため変換できません") {}

EBackupIsItem::EBackupIsItem(const fs::path& path)
    : EFileError("ファイル " + ShowPath(path) +
                 " はバックアップ先 (.bak) と同じファイルのため変換できません") {}

EFileChanged::EFileChanged(const fs::path& path)
    : EFileError("ファイル " + ShowPath(path) + " は確認のあとで変更されたため変換を中止しました") {
}

EEmptyKey::EEmptyKey()
    : EKormoError("暗号化するにはキーを入れてください (空のキーでは暗号化できません)") {}

EBatchRefused::EBatchRefused(std::vector<std::string> problems)
    : EKormoError(RefusalText(problems)), problems_(std::move(problems)) {}

void CheckEncryptKey(const EncryptRequest& request) {
  if (request.items.empty()) return;
  if (request.key.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw EInvalidKey();
  if (request.mode == TCryptMode::cmEncrypt && request.key.empty()) throw EEmptyKey();
}

void CheckEncryptKey(EncryptPort& port, const EncryptRequest& request) {
  try {
    CheckEncryptKey(request);
  } catch (const EKormoError&) {
    port.SetStatus(kNotConvertedText);
    throw;
  }
}

std::string RefusedStatusText(std::size_t problems) {
  return std::string(kNotConvertedText) + " (問題 " + std::to_string(problems) + " 件)";
}

EncryptPlan PlanEncryptBatch(const EncryptRequest& request) {
  if (request.items.empty()) return {};
  CheckEncryptKey(request);
  TCrypt crypt(request.mode, request.header_key);
  crypt.SetKey(request.key);
  return Plan(request, crypt);
}

bool BtnEncryptClick(EncryptPort& port, const EncryptRequest& request) {
  if (request.items.empty()) {
    port.SetStatus(kNoItemsText);
    return false;
  }
  CheckEncryptKey(port, request);
  TCrypt crypt(request.mode, request.header_key);
  crypt.SetKey(request.key);
  const EncryptPlan plan = Plan(request, crypt);
  if (!plan.problems.empty()) {
    port.SetStatus(RefusedStatusText(plan.problems.size()));
    throw EBatchRefused(plan.problems);
  }
  const std::size_t count = plan.files.size();
  for (std::size_t done = 0; done < count; ++done) {
    if (port.CancelRequested()) {
      port.SetStatus(std::string(kEncryptCancelledPrefix) + std::to_string(done) + " / " +
                     std::to_string(count));
      return false;
    }
    // A stop asked from outside (a signal) ends the batch between files, or inside a file where
    // its saves can still leave it as it was; the items before it are done.
    try {
      ThrowIfStopRequested();
      CryptOneFile(port, crypt, plan.files[done]);
    } catch (EStopped& stopped) {
      std::vector<std::string> items;
      for (std::size_t i = 0; i < done; ++i) items.push_back(plan.files[i].item);
      stopped.set_done(std::move(items));
      throw;
    }
    port.Progress(done + 1, count);
  }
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
