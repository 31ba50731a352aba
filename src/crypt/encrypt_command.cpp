#include "crypt/encrypt_command.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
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
#include "text/write_plan.h"
#include "text/message_language.h"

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
  fs::path place;
  if (CurrentFileSystem().ResolveLinks(folder, &place) != 0) place = folder.lexically_normal();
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
    // Not filled first: a small file touches only the start of it.
    const std::unique_ptr<char[]> piece(new char[kPieceSize]);
    for (std::size_t n = kPieceSize; n == kPieceSize;) {
      ThrowIfStopRequested();  // nothing is written yet: a large batch stops at once
      n = reader.Read(piece.get(), kPieceSize);
      const std::string_view bytes(piece.get(), n);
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

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Why a file that stands at a name to be replaced cannot be: flags that forbid changing or
// replacing it, which no mode bit and no access check shows. Empty: none.
std::string FlagProblem(const fs::path& path, const FileInfo& info) {
  if (info.immutable) {
    return Msg("ファイル " + ShowPath(path) +
                   " は変更できない属性 (immutable) が付いているため書き換えられません",
               "the file " + ShowPath(path) + " is marked immutable and cannot be replaced");
  }
  if (info.append_only) {
    return Msg("ファイル " + ShowPath(path) +
                   " は追記しかできない属性 (append-only) が付いているため書き換えられません",
               "the file " + ShowPath(path) + " is marked append-only and cannot be replaced");
  }
  return {};
}

// Why the item itself may not be rewritten. Read-only is what the mode bits say, for root too,
// who could write it anyway; for others the system's own check decides. Empty: it may.
std::string WriteProblem(const std::string& item, const fs::path& path, const FileInfo& info) {
  if (std::string p = FlagProblem(path, info); !p.empty()) return p;
  if ((info.mode & 0222) == 0) {
    return Msg("ファイル " + ShowPath(item) + " は読み取り専用のため変換できません",
               "the file " + ShowPath(item) + " is read-only");
  }
  if (const int error = CurrentFileSystem().CheckWritable(path); error != 0) {
    return EFCreateError(path, SystemReason(error)).what();
  }
  return {};
}

// Why no backup can be put at `backup`, whatever stands there now. Folders are looked at once
// each: `folders` keeps what was found. Empty: it can.
std::string BackupProblem(const fs::path& backup, std::map<fs::path, int>& folders) {
  FileSystem& fs = CurrentFileSystem();
  FileInfo st;
  const int error = fs.LinkStat(backup, &st);
  const bool exists = error == 0;
  if (error != 0 && error != ENOENT && error != ENOTDIR) {
    return EFOpenError(backup, SystemReason(error)).what();
  }
  if (exists && st.type == FileType::kDirectory) {
    return EFCreateError(backup, SystemReason(EISDIR)).what();
  }
  if (exists && st.type == FileType::kRegular) {
    if (std::string p = FlagProblem(backup, st); !p.empty()) return p;
  }
  // The backup is a new file renamed into place: its folder must take one, and must let an old
  // backup go (an append-only folder keeps every name it has).
  const fs::path folder = FolderOf(backup);
  auto [at, fresh] = folders.emplace(folder, 0);
  if (fresh) {
    FileInfo info;
    int folder_error = fs.Stat(folder, &info);
    if (folder_error == 0 && info.type != FileType::kDirectory) folder_error = ENOTDIR;
    if (folder_error == 0) folder_error = fs.CheckWritable(folder);
    if (folder_error == 0 && info.append_only) folder_error = -1;
    at->second = folder_error;
  }
  if (at->second == -1) {
    return exists ? EFCreateError(backup, SystemReason(EPERM)).what() : std::string();
  }
  if (at->second != 0) return EFCreateError(backup, SystemReason(at->second)).what();
  return {};
}

std::string HeaderProblem(const TCrypt& crypt, const std::string& item, HeaderMatch match) {
  if (crypt.Mode() == TCryptMode::cmEncrypt) {
    if (match == HeaderMatch::kThisKey)
      return Msg("ファイル " + ShowPath(item) + " はこのキーですでに暗号化されています",
                 "the file " + ShowPath(item) + " is enciphered with this key already");
    return {};
  }
  switch (match) {
    case HeaderMatch::kEmpty:
    case HeaderMatch::kThisKey:
      return {};
    case HeaderMatch::kOtherKey:
      return Msg("ファイル " + ShowPath(item) + " は別のキーで暗号化されています",
                 "the file " + ShowPath(item) + " is enciphered with another key");
    case HeaderMatch::kPlain:
      break;
  }
  return Msg("ファイル " + ShowPath(item) +
                 " は暗号化されたファイルではありません (先頭に encrypted の行がありません)",
             "the file " + ShowPath(item) +
                 " is not enciphered (it does not start with an encrypted line)");
}

// The files the batch reads besides its items, by identity, with what each is called.
std::map<Identity, std::string> GuardedInputs(const EncryptRequest& request) {
  std::map<Identity, std::string> guarded;
  const std::pair<const fs::path*, std::string> inputs[] = {
      {&request.key_file, Msg("キーのファイル", "the key file")},
      {&request.list_file, Msg("ファイルリスト", "the list file")}};
  for (const auto& [path, role] : inputs) {
    FileInfo st;
    // Standard input ("-") is no file of the batch; one that is gone now cannot be replaced.
    if (path->empty() || *path == "-" || CurrentFileSystem().Stat(*path, &st) != 0) continue;
    guarded.emplace(IdentityOf(st), role);
  }
  return guarded;
}

EncryptPlan Plan(const EncryptRequest& request, const TCrypt& crypt) {
  EncryptPlan plan;
  const std::size_t keep = crypt.HeaderLine().size() + 1;
  std::map<Identity, std::string> items_by_identity;  // the first item of each file
  std::map<fs::path, std::string> items_by_backup;    // the first item of each backup place
  const std::map<Identity, std::string> guarded = GuardedInputs(request);
  std::map<fs::path, int> folders;
  for (const std::string& item : request.items) {
    EncryptPlan::File file{item, fs::path(item), ChangeHostExtension(fs::path(item), ".bak")};
    FileInfo st;
    const int stat_error = item.empty() ? ENOENT : CurrentFileSystem().Stat(file.path, &st);
    if (stat_error != 0) {
      plan.problems.push_back({file.path, EFOpenError(file.path, SystemReason(stat_error)).what()});
      plan.files.push_back(std::move(file));
      continue;
    }
    if (st.type != FileType::kRegular) {
      // A folder, a pipe or a device: never opened, since a pipe would wait for a writer.
      plan.problems.push_back(
          {file.path,
           Msg("ファイル " + ShowPath(item) + " は通常のファイルではないため変換できません",
               "the file " + ShowPath(item) + " is not a regular file")});
      plan.files.push_back(std::move(file));
      continue;
    }
    std::tie(file.device, file.inode) = IdentityOf(st);
    file.size = st.size;
    file.mtime_ns = st.mtime_ns;
    const Identity id{file.device, file.inode};
    if (auto input = guarded.find(id); input != guarded.end()) {
      plan.problems.push_back(
          {file.path, Msg("ファイル " + ShowPath(item) + " は" + input->second +
                              "と同じファイルのため変換できません",
                          "the file " + ShowPath(item) + " is " + input->second)});
    }
    const auto [same, first_time] = items_by_identity.emplace(id, item);
    if (!first_time) {
      plan.problems.push_back(
          {file.path, Msg("ファイル " + ShowPath(item) + " はリストの前の項目 " +
                              ShowPath(same->second) + " と同じファイルです (二度は変換できません)",
                          "the file " + ShowPath(item) + " is the same file as the earlier item " +
                              ShowPath(same->second) + " (it cannot be converted twice)")});
    }
    if (file.path == file.backup) {
      plan.problems.push_back({file.path, EBackupIsItem(file.path).what()});
    } else if (auto [at, fresh] = items_by_backup.emplace(BackupPlace(file.backup), item);
               !fresh && first_time) {
      plan.problems.push_back(
          {file.backup,
           Msg("ファイル " + ShowPath(item) + " のバックアップ " + ShowPath(file.backup) +
                   " はリストの前の項目 " + ShowPath(at->second) + " のバックアップと同じです",
               "the backup " + ShowPath(file.backup) + " of the file " + ShowPath(item) +
                   " is the backup of the earlier item " + ShowPath(at->second) + " too")});
    }
    if (std::string p = WriteProblem(item, file.path, st); !p.empty()) {
      plan.problems.push_back({file.path, std::move(p)});
    }
    if (file.path != file.backup) {
      if (std::string p = BackupProblem(file.backup, folders); !p.empty()) {
        plan.problems.push_back({file.backup, std::move(p)});
      }
    }
    const Scan scan = ScanFile(file.path, keep);
    if (!scan.problem.empty()) {
      plan.problems.push_back({file.path, scan.problem});
    } else if (std::string p = HeaderProblem(crypt, item, crypt.MatchHeader(scan.start));
               !p.empty()) {
      plan.problems.push_back({file.path, std::move(p)});
    }
    plan.files.push_back(std::move(file));
  }
  // A backup that is one of the items (its own, through a case-folding file system or a link, or
  // another's): writing it would replace that item's text before it is read. A link standing at
  // the backup's name is replaced, not written through, so only a file itself counts.
  for (const EncryptPlan::File& file : plan.files) {
    FileInfo st;
    if (file.inode == 0 || file.path == file.backup) continue;
    // Missing is the usual case; a name that cannot be looked at was named above.
    if (CurrentFileSystem().LinkStat(file.backup, &st) != 0) continue;
    if (st.type != FileType::kRegular) continue;
    if (auto input = guarded.find(IdentityOf(st)); input != guarded.end()) {
      plan.problems.push_back(
          {file.backup, Msg("ファイル " + ShowPath(file.item) + " のバックアップ " +
                                ShowPath(file.backup) + " は" + input->second + "そのものです",
                            "the backup " + ShowPath(file.backup) + " of the file " +
                                ShowPath(file.item) + " is " + input->second + " itself")});
      continue;
    }
    auto at = items_by_identity.find(IdentityOf(st));
    if (at == items_by_identity.end()) continue;
    if (at->second == file.item || IdentityOf(st) == Identity{file.device, file.inode}) {
      plan.problems.push_back({file.path, EBackupIsItem(file.path).what()});
    } else {
      plan.problems.push_back(
          {file.backup,
           Msg("ファイル " + ShowPath(file.item) + " のバックアップ " + ShowPath(file.backup) +
                   " はリストの項目 " + ShowPath(at->second) + " そのものです",
               "the backup " + ShowPath(file.backup) + " of the file " + ShowPath(file.item) +
                   " is the item " + ShowPath(at->second) + " itself")});
    }
  }
  return plan;
}

// Throws EFileChanged unless the item is still the file the plan checked: the same file, of the
// same size, last changed at the same time. Lines appended meanwhile would otherwise be lost, or
// end up as plain text after the ciphertext.
FileInfo CheckUnchanged(const EncryptPlan::File& file) {
  FileInfo info;
  if (const int error = CurrentFileSystem().Stat(file.path, &info); error != 0) {
    throw EFOpenError(file.path, SystemReason(error));
  }
  if (IdentityOf(info) != Identity{file.device, file.inode} || info.size != file.size ||
      info.mtime_ns != file.mtime_ns) {
    throw EFileChanged(file.path);
  }
  return info;
}

// Reads one item and stages its enciphered or deciphered text as files()[index] of the commit.
// A NUL found late, a header that no longer matches, or a file that grew or shrank meanwhile
// fails the batch before anything is replaced. The item's backup is staged by the commit, as a
// copy of the file it replaces.
void StageOneFile(EncryptPort& port, const TCrypt& crypt, const EncryptPlan::File& file,
                  PlanCommit& commit, std::size_t index) {
  port.SetStatus(std::string(WorkingPrefix(crypt.Mode())) + ShowPath(file.item));
  const fs::path& path = file.path;
  CheckUnchanged(file);
  FileReader reader(path);
  CryptTextStream stream(crypt);
  const std::size_t keep = crypt.HeaderLine().size() + 1;
  std::string start;
  // Pieces small enough to stay in the cache, large enough to make few calls; the two buffers are
  // reused, so a large file costs no large buffer; the piece is not filled first, so a small
  // file touches only its start.
  const std::unique_ptr<char[]> piece(new char[kPieceSize]);
  std::string out;
  std::uint64_t total = 0;
  for (std::size_t n = kPieceSize; n == kPieceSize;) {
    n = reader.Read(piece.get(), kPieceSize);  // short only at the end
    total += n;
    const std::string_view bytes(piece.get(), n);
    if (bytes.find('\0') != std::string_view::npos) throw EFileHasNul(path);
    if (start.size() < keep) start.append(bytes.substr(0, keep - start.size()));
    out.clear();
    stream.Feed(bytes, out);
    commit.Write(index, out);
  }
  if (total != file.size) throw EFileChanged(path);
  if (!HeaderProblem(crypt, file.item, crypt.MatchHeader(start)).empty()) throw EFileChanged(path);
  out.clear();
  stream.Finish(out);
  commit.Write(index, out);
}

// The plan of writes of a batch whose own checks passed: each item as the user named it (a link
// there leads to its file), its ".bak" beside that name, never through a link. Problems the
// engine finds that the batch's checks did not (a folder that cannot be opened, say) go into
// `problems`.
WritePlan PlanWrites(const EncryptPlan& plan, std::vector<PlanProblem>& problems) {
  WritePlan writes(FolderOf(plan.files.front().path));
  for (const EncryptPlan::File& file : plan.files) {
    FileRequest request;
    request.backup_name = file.backup.filename().string();
    writes.AddNamedFile(file.path, request);
  }
  problems.insert(problems.end(), writes.problems().begin(), writes.problems().end());
  return writes;
}

// The final step: every item still as checked, then the commit puts each item's backup and the
// item in place. Nothing here waits for a stop: it is short, and stopping inside it would leave
// the batch half done.
void CommitAll(const EncryptPlan& plan, PlanCommit& commit) {
  // Every item is looked at before the first is replaced, so that a change found costs nothing.
  for (const EncryptPlan::File& file : plan.files) CheckUnchanged(file);
  try {
    commit.Commit();
  } catch (const ECommitIncomplete& e) {
    std::vector<std::string> done, left;
    for (const EncryptPlan::File& file : plan.files) {
      const bool replaced =
          std::find(e.replaced().begin(), e.replaced().end(), file.path) != e.replaced().end();
      (replaced ? done : left).push_back(file.item);
    }
    if (done.empty()) throw EFileError(e.failure());  // nothing changed: the failure alone says it
    throw EBatchIncomplete(e.failure(), std::move(done), std::move(left));
  }
}

}  // namespace

std::string EncryptCancelledPrefix() {
  return Msg("中止しました: 変換済み ", "stopped: converted ");
}

std::string BatchRefusedText() {
  return Msg("次の問題があるため、どのファイルも変換していません:",
             "no file was converted, for these problems:");
}

std::string NotConvertedText() { return Msg("変換していません", "nothing was converted"); }

EFileHasNul::EFileHasNul(const fs::path& path)
    : EFileError(Msg("ファイル " + ShowPath(path) + " は NUL バイトを含むため変換できません",
                     "the file " + ShowPath(path) + " holds a NUL byte and is not converted")) {}

EBackupIsItem::EBackupIsItem(const fs::path& path)
    : EFileError(Msg("ファイル " + ShowPath(path) +
                         " はバックアップ先 (.bak) と同じファイルのため変換できません",
                     "the file " + ShowPath(path) + " is its own backup (.bak)")) {}

EFileChanged::EFileChanged(const fs::path& path)
    : EFileError(
          Msg("ファイル " + ShowPath(path) + " は確認のあとで変更されたため変換を中止しました",
              "the file " + ShowPath(path) + " changed after it was checked; the batch stopped")) {}

EListHasNul::EListHasNul(const fs::path& path)
    : EFileError(Msg("ファイルリスト " + ShowPath(path) + " は NUL バイトを含むため読み込めません",
                     "the list file " + ShowPath(path) + " holds a NUL byte and is not read")) {}

EListTooLarge::EListTooLarge(const fs::path& path)
    : EFileError(Msg("ファイルリスト " + ShowPath(path) + " は大きすぎます (上限 64 MiB)",
                     "the list file " + ShowPath(path) + " is too large (at most 64 MiB)")) {}

namespace {

std::string IncompleteText(const std::string& failure, const std::vector<std::string>& replaced,
                           const std::vector<std::string>& not_replaced) {
  std::string text = failure + Msg("\n置き換え済み (" + std::to_string(replaced.size()) + " 件):",
                                   "\nreplaced (" + std::to_string(replaced.size()) + "):");
  for (const std::string& item : replaced) text += "\n" + ShowPath(item);
  text += Msg("\n置き換えていません (" + std::to_string(not_replaced.size()) + " 件):",
              "\nnot replaced (" + std::to_string(not_replaced.size()) + "):");
  for (const std::string& item : not_replaced) text += "\n" + ShowPath(item);
  return text;
}

}  // namespace

EBatchIncomplete::EBatchIncomplete(const std::string& failure, std::vector<std::string> replaced,
                                   std::vector<std::string> not_replaced)
    : EFileError(IncompleteText(failure, replaced, not_replaced)),
      replaced_(std::move(replaced)),
      not_replaced_(std::move(not_replaced)) {}

EEmptyKey::EEmptyKey()
    : EKormoError(Msg("暗号化するにはキーを入れてください (空のキーでは暗号化できません)",
                      "enter a key to encipher (the empty key enciphers nothing)")) {}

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
    port.SetStatus(NotConvertedText());
    throw;
  }
}

std::string RefusedStatusText(std::size_t problems) {
  return NotConvertedText() +
         Msg(" (問題 " + std::to_string(problems) + " 件)",
             " (" + std::to_string(problems) + (problems == 1 ? " problem)" : " problems)"));
}

EncryptPlan PlanEncryptBatch(const EncryptRequest& request) {
  if (request.items.empty()) return {};
  CheckEncryptKey(request);
  TCrypt crypt(request.mode, request.header_key);
  crypt.SetKey(request.key);
  return Plan(request, crypt);
}

// A batch checked and ready to be written: the batch's own plan and the plan of its writes.
struct ReadyBatch {
  EncryptPlan plan;
  WritePlan writes;
};

// The first steps of every batch, its dry run too: the empty list, the key, the plan and its
// refusal. Returns nothing for an empty list.
std::optional<ReadyBatch> PlanOrRefuse(EncryptPort& port, const EncryptRequest& request) {
  if (request.items.empty()) {
    port.SetStatus(kNoItemsText);
    return std::nullopt;
  }
  CheckEncryptKey(port, request);
  EncryptPlan plan = PlanEncryptBatch(request);
  if (plan.problems.empty()) {
    WritePlan writes = PlanWrites(plan, plan.problems);
    if (plan.problems.empty()) return ReadyBatch{std::move(plan), std::move(writes)};
  }
  port.SetStatus(RefusedStatusText(plan.problems.size()));
  throw EPlanRefused(std::move(plan.problems), BatchRefusedText());
}

bool RunEncryptBatch(EncryptPort& port, const EncryptRequest& request) {
  const std::optional<ReadyBatch> ready = PlanOrRefuse(port, request);
  if (!ready) return false;
  const EncryptPlan& plan = ready->plan;
  if (request.dry_run) {
    // The plan printed: what the run below would write, in its order.
    for (const EncryptPlan::File& file : plan.files) {
      port.WouldWrite(file.backup);
      port.WouldWrite(file.path);
    }
    return true;
  }
  TCrypt crypt(request.mode, request.header_key);
  crypt.SetKey(request.key);
  const std::size_t count = plan.files.size();
  // Until the final step, a failure or a stop leaves every file as it was: the commit takes its
  // temporary files away when it goes.
  PlanCommit commit(ready->writes);
  for (std::size_t done = 0; done < count; ++done) {
    if (port.CancelRequested()) {
      port.SetStatus(EncryptCancelledPrefix() + "0 / " + std::to_string(count));
      return false;
    }
    ThrowIfStopRequested();
    StageOneFile(port, crypt, plan.files[done], commit, done);
    port.Progress(done + 1, count);
  }
  CommitAll(plan, commit);
  port.SetStatus(DoneText(request.mode));
  port.ShowMessage(DoneText(request.mode));
  return true;
}

std::vector<std::string> FileListFromBytes(std::string_view bytes, ListSeparator separator,
                                           const fs::path& list_file) {
  if (bytes.size() > kMaxListFileSize) throw EListTooLarge(list_file);
  if (separator == ListSeparator::kLineBreak) {
    if (bytes.find('\0') != std::string_view::npos) throw EListHasNul(list_file);
    return SplitLines(bytes);
  }
  std::vector<std::string> items;
  while (!bytes.empty()) {
    const std::size_t end = std::min(bytes.find('\0'), bytes.size());
    items.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  return items;
}

std::vector<std::string> ReadFileList(const fs::path& list_file, ListSeparator separator) {
  // Read in pieces up to the limit, so that a huge file is refused without being held.
  FileReader reader(list_file);
  std::string bytes;
  for (std::size_t n = 1; n != 0;) {
    const std::size_t old_size = bytes.size();
    bytes.resize(old_size + kPieceSize);
    n = reader.Read(bytes.data() + old_size, kPieceSize);
    bytes.resize(old_size + n);
    if (bytes.size() > kMaxListFileSize) throw EListTooLarge(list_file);
  }
  return FileListFromBytes(bytes, separator, list_file);
}

void SaveFileList(const fs::path& list_file, const std::vector<std::string>& items) {
  LineList(items).SaveToFile(list_file);
}

}  // namespace kormo
