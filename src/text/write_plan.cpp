#include "text/write_plan.h"

#include <cerrno>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "text/file_io_internal.h"
#include "text/show_path.h"
#include "text/stop_request.h"
#include "text/temp_file.h"
#include "text/message_language.h"

namespace kormo {

using file_io_internal::CopyAll;
using file_io_internal::kWritebackStep;
using file_io_internal::WriteAll;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::string_view kPosixAcl = "system.posix_acl_access";

std::string CreateText(const fs::path& path, const std::string& reason) {
  return EFCreateError(path, reason).what();
}

std::string LinkReason(FileSystem& fs, FileHandle dir, const std::string& name, bool folder) {
  std::string leads;
  fs.ReadLinkAt(dir, name, &leads);
  const std::string shown = ShowPath(fs::path(leads));
  if (folder) {
    return Msg(
        "フォルダの代わりにシンボリックリンクがあるので書き込みません (リンク先: " + shown + ")",
        "a symbolic link stands where a folder should, so nothing is written there (it leads "
        "to " +
            shown + ")");
  }
  return Msg("シンボリックリンクなので書き込みません (リンク先: " + shown + ")",
             "a symbolic link, so it is not written (it leads to " + shown + ")");
}

// 0 when new names may be made in the open folder `dir`, else the errno value. A folder without
// any write bit counts as read-only for root too.
int TakesNames(FileSystem& fs, FileHandle dir) {
  FileInfo info;
  if (const int error = fs.LinkStatAt(dir, ".", &info); error != 0) return error;
  if ((info.mode & 0222) == 0) return EACCES;
  return fs.CheckWritableAt(dir, ".");
}

// Copies the extended attributes (the ACL among them) of `from` to `to`. `acl_failed` tells
// whether the ACL was one that could not be set.
int CopyAttributes(FileSystem& fs, FileHandle from, FileHandle to, bool* acl_failed) {
  std::vector<std::string> names;
  if (const int error = fs.ListAttributes(from, &names); error != 0) return error;
  int failure = 0;
  for (const std::string& name : names) {
    std::string value;
    int error = fs.GetAttribute(from, name, &value);
    if (error == ENODATA) continue;  // gone meanwhile
    if (error == 0) error = fs.SetAttribute(to, name, value);
    if (error != 0) {
      if (name == kPosixAcl && acl_failed != nullptr) *acl_failed = true;
      if (failure == 0) failure = error;
    }
  }
  return failure;
}

bool Unchanged(const FileInfo& now, const FileInfo& then) {
  return now.type == then.type && now.SameFileAs(then) && now.size == then.size &&
         now.mtime_ns == then.mtime_ns;
}

std::string BothFileAndFolder() {
  return Msg("ファイルとフォルダの両方に同じ名前を使うことになります",
             "one name would be both a file and a folder");
}

std::string JoinShown(const std::vector<fs::path>& paths) {
  std::string out;
  for (const fs::path& p : paths) out += (out.empty() ? "" : ", ") + ShowPath(p);
  return out.empty() ? Msg("なし", "none") : out;
}

}  // namespace

struct WritePlan::Folder {
  fs::path path;  // reached by this path (links followed) when parent is kNone
  std::size_t parent = kNone;
  std::string name;  // else as this name in folders_[parent], no link followed
  fs::path shown;
  bool exists = false;                       // else the commit creates it
  FileHandle handle = -1;                    // open while the plan lives (existing folders)
  int takes_names = -1;                      // TakesNames, once asked; a new folder takes names
  std::map<std::string, std::size_t> below;  // planned folders in it, by name
};

struct WritePlan::Target {
  std::size_t folder = kNone;
  std::string name;
  std::size_t backup_folder = kNone;
  std::string backup_name;  // "": no backup
  unsigned mode = 0;        // the new file's permission bits (not for one rewritten in place)
};

EChangedAfterCheck::EChangedAfterCheck(const fs::path& path)
    : EFileError(Msg(
          "ファイル " + ShowPath(path) +
              " は確認のあとで変更されたため、何も書き換えずに中止しました",
          "the file " + ShowPath(path) + " changed after it was checked; nothing was replaced")) {}

namespace {
std::string RefusalText(const std::vector<PlanProblem>& problems, const std::string& heading,
                        bool reported) {
  std::string text = heading;
  if (reported) return text;
  for (const PlanProblem& p : problems) text += (text.empty() ? "" : "\n") + p.message;
  return text;
}
}  // namespace

EPlanRefused::EPlanRefused(std::vector<PlanProblem> problems, std::string heading, bool reported)
    : EFileError(RefusalText(problems, heading, reported)),
      problems_(std::move(problems)),
      heading_(std::move(heading)),
      reported_(reported) {}

ECommitIncomplete::ECommitIncomplete(const std::string& failure, std::vector<fs::path> replaced,
                                     std::vector<fs::path> not_replaced)
    : EFileError(failure + Msg("\n置き換えたファイル: ", "\nreplaced: ") + JoinShown(replaced) +
                 Msg("\n置き換えていないファイル: ", "\nnot replaced: ") + JoinShown(not_replaced)),
      failure_(failure),
      replaced_(std::move(replaced)),
      not_replaced_(std::move(not_replaced)) {}

WritePlan::WritePlan(fs::path root, fs::path shown_root)
    : root_(root.empty() ? fs::path(".") : std::move(root)),
      shown_root_(shown_root.empty() ? root_ : std::move(shown_root)) {
  FileSystem& fs = CurrentFileSystem();
  Folder folder;
  folder.path = root_;
  folder.shown = shown_root_;
  folder.exists = true;
  // The root is the user's choice: a link there is followed. A missing root is a problem, as a
  // mistyped destination should be, rather than a folder made in the wrong place.
  if (const int error = fs.OpenFolder(root_, &folder.handle); error != 0) {
    Problem(shown_root_, SystemReason(error));
    return;
  }
  folders_.push_back(std::move(folder));
}

WritePlan::WritePlan(NoRoot) : root_("."), shown_root_("."), named_only_(true) {}

WritePlan WritePlan::OfNamedFiles() { return WritePlan(NoRoot{}); }

WritePlan::WritePlan(WritePlan&&) noexcept = default;
WritePlan& WritePlan::operator=(WritePlan&&) noexcept = default;

WritePlan::~WritePlan() {
  for (Folder& folder : folders_) {
    if (folder.handle >= 0) CurrentFileSystem().Close(folder.handle);
  }
}

void WritePlan::Problem(const fs::path& path, const std::string& reason) {
  problems_.push_back({path, CreateText(path, reason)});
}

std::optional<std::vector<std::string>> WritePlan::PartsOf(const fs::path& relative) {
  std::vector<std::string> parts;
  const std::string& text = relative.native();
  bool bad = !text.empty() && text.front() == '/';
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('/', at);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(at, end - at);
    if (part == "..") bad = true;
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = end + 1;
  }
  if (bad) {
    Problem(shown_root_ / relative, Msg("書き出し先フォルダの外を指す名前です",
                                        "a name leading out of the destination folder"));
    return std::nullopt;
  }
  return parts;
}

std::optional<std::size_t> WritePlan::PlanFolder(const std::vector<std::string>& parts) {
  if (folders_.empty()) return std::nullopt;  // the root could not be opened
  FileSystem& fs = CurrentFileSystem();
  std::size_t at = root_index_;
  for (const std::string& part : parts) {
    if (auto it = folders_[at].below.find(part); it != folders_[at].below.end()) {
      at = it->second;
      continue;
    }
    for (const Target& target : targets_) {
      if (target.folder == at && target.name == part) {
        Problem(folders_[at].shown / part, BothFileAndFolder());
        return std::nullopt;
      }
    }
    Folder next;
    next.parent = at;
    next.name = part;
    next.shown = folders_[at].shown / part;
    if (folders_[at].exists) {
      FileInfo info;
      const int error = fs.LinkStatAt(folders_[at].handle, part, &info);
      if (error == 0 && info.type == FileType::kSymlink) {
        Problem(next.shown, LinkReason(fs, folders_[at].handle, part, true));
        return std::nullopt;
      }
      if (error == 0 && info.type != FileType::kDirectory) {
        Problem(next.shown, SystemReason(ENOTDIR));
        return std::nullopt;
      }
      if (error != 0 && error != ENOENT) {
        Problem(next.shown, SystemReason(error));
        return std::nullopt;
      }
      if (error == 0) {
        if (const int open_error = fs.OpenFolderAt(folders_[at].handle, part, &next.handle);
            open_error != 0) {
          Problem(next.shown, SystemReason(open_error));
          return std::nullopt;
        }
        next.exists = true;
      } else {
        if (folders_[at].takes_names < 0) {
          folders_[at].takes_names = TakesNames(fs, folders_[at].handle);
        }
        if (folders_[at].takes_names != 0) {
          Problem(next.shown, SystemReason(folders_[at].takes_names));
          return std::nullopt;
        }
      }
    }
    if (!next.exists) next.takes_names = 0;
    const std::size_t index = folders_.size();
    folders_[at].below.emplace(part, index);
    folders_.push_back(std::move(next));
    at = index;
  }
  return at;
}

void WritePlan::AddFolder(const fs::path& relative) {
  if (named_only_) throw std::logic_error("a plan of named files has no root to add a folder to");
  if (const auto parts = PartsOf(relative)) PlanFolder(*parts);
}

std::size_t WritePlan::AddFile(const fs::path& relative, const FileRequest& request) {
  if (named_only_) throw std::logic_error("a plan of named files has no root to add a file to");
  std::optional<std::size_t> folder;
  std::string name;
  if (auto parts = PartsOf(relative); parts && !parts->empty()) {
    name = parts->back();
    parts->pop_back();
    folder = PlanFolder(*parts);
  } else if (parts) {
    Problem(shown_root_ / relative, SystemReason(EISDIR));
  }
  if (!folder) {
    PlannedFile file;
    file.path = shown_root_ / relative;
    files_.push_back(std::move(file));
    targets_.emplace_back();
    return files_.size() - 1;
  }
  return PlanTarget(*folder, name, folders_[*folder].shown / name, request, *folder);
}

std::size_t WritePlan::AddNamedFile(const fs::path& path, const FileRequest& request) {
  FileSystem& fs = CurrentFileSystem();
  // The folder a name is in, opened by its path (links on the way are the user's).
  auto folder_of = [&](const fs::path& file) -> std::optional<std::size_t> {
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      if (folders_[i].parent == kNone && folders_[i].path == dir) return i;
    }
    Folder folder;
    folder.path = dir;
    folder.shown = dir;
    folder.exists = true;
    if (const int error = fs.OpenFolder(dir, &folder.handle); error != 0) {
      Problem(file, SystemReason(error));
      return std::nullopt;
    }
    folders_.push_back(std::move(folder));
    return folders_.size() - 1;
  };
  fs::path written = path;
  FileInfo link;
  const int link_error = fs.LinkStat(path, &link);
  if (link_error == 0 && link.type == FileType::kSymlink) {
    if (const int error = fs.ResolveLinks(path, &written); error != 0) {
      Problem(path, SystemReason(error));
      written.clear();
    }
  }
  std::optional<std::size_t> backup_folder;
  std::optional<std::size_t> folder;
  if (!written.empty()) {
    backup_folder = folder_of(path);
    folder = written == path ? backup_folder : folder_of(written);
  }
  if (!folder || !backup_folder) {
    PlannedFile file;
    file.path = path;
    files_.push_back(std::move(file));
    targets_.emplace_back();
    return files_.size() - 1;
  }
  return PlanTarget(*folder, written.filename().string(), path, request, *backup_folder);
}

std::size_t WritePlan::PlanTarget(std::size_t folder_index, const std::string& name, fs::path shown,
                                  const FileRequest& request, std::size_t backup_folder) {
  FileSystem& fs = CurrentFileSystem();
  PlannedFile file;
  file.path = std::move(shown);
  Target target;
  target.folder = folder_index;
  target.name = name;
  const std::size_t index = files_.size();
  auto refuse = [&](const std::string& reason) {
    Problem(file.path, reason);
    files_.push_back(std::move(file));
    targets_.push_back(Target{});
    return index;
  };
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (targets_[i].folder == folder_index && targets_[i].name == name) {
      return refuse(
          Msg("同じファイルに二度書き出すことになります", "the same file would be written twice"));
    }
  }
  if (folders_[folder_index].below.count(name) != 0) {
    return refuse(BothFileAndFolder());
  }
  Folder& folder = folders_[folder_index];
  if (folder.takes_names < 0) folder.takes_names = TakesNames(fs, folder.handle);
  const unsigned umask = fs.CreationMask();
  const unsigned limit = request.mode_limit.value_or(0666) & 07777;
  if (folder.exists) {
    FileInfo info;
    const int error = fs.LinkStatAt(folder.handle, name, &info);
    if (error != 0 && error != ENOENT) return refuse(SystemReason(error));
    if (error == 0) {
      if (info.type == FileType::kSymlink)
        return refuse(LinkReason(fs, folder.handle, name, false));
      if (info.type == FileType::kDirectory) return refuse(SystemReason(EISDIR));
      if (info.type != FileType::kRegular) return refuse(NotARegularFile());
      if ((info.mode & 0222) == 0) return refuse(SystemReason(EACCES));
      // Flags beside the mode that forbid replacing the file, for root too.
      if (info.immutable || info.append_only) return refuse(SystemReason(EPERM));
      if (const int w = fs.CheckWritableAt(folder.handle, name); w != 0) {
        return refuse(SystemReason(w));
      }
      file.exists = true;
      file.before = info;
      const unsigned me = fs.EffectiveUser();
      // A rename would part the file from its other names, or give it to this user.
      file.in_place = info.links > 1 || (me != 0 && info.uid != me);
      target.mode = info.mode & (limit | ~0777u);
    }
  }
  if (!file.exists) target.mode = limit & 0666 & ~umask;
  // Staging beside the target needs a new name in its folder, replacing in place too.
  if (folder.takes_names != 0) return refuse(SystemReason(folder.takes_names));
  if (file.exists && !request.backup_name.empty()) {
    Folder& bfolder = folders_[backup_folder];
    if (bfolder.takes_names < 0) bfolder.takes_names = TakesNames(fs, bfolder.handle);
    const fs::path backup_shown = file.path.has_parent_path()
                                      ? file.path.parent_path() / request.backup_name
                                      : fs::path(request.backup_name);
    FileInfo info;
    const int error = fs.LinkStatAt(bfolder.handle, request.backup_name, &info);
    std::string reason;
    if (error != 0 && error != ENOENT) reason = SystemReason(error);
    if (error == 0 && info.type == FileType::kDirectory) reason = SystemReason(EISDIR);
    if (error == 0 && info.type != FileType::kRegular && info.type != FileType::kSymlink &&
        info.type != FileType::kDirectory) {
      reason = NotARegularFile();
    }
    if (reason.empty() && bfolder.takes_names != 0) reason = SystemReason(bfolder.takes_names);
    if (!reason.empty()) {
      Problem(backup_shown, reason);
      files_.push_back(std::move(file));
      targets_.push_back(Target{});
      return index;
    }
    target.backup_folder = backup_folder;
    target.backup_name = request.backup_name;
    file.backup = backup_shown;
  }
  files_.push_back(std::move(file));
  targets_.push_back(std::move(target));
  return index;
}

void WritePlan::AddInput(const fs::path& path, const FileInfo& as_read) {
  inputs_.push_back({path, as_read});
}

std::vector<fs::path> WritePlan::NewFolders() const {
  std::vector<fs::path> out;
  for (const Folder& folder : folders_) {
    if (!folder.exists) out.push_back(folder.shown);
  }
  return out;
}

std::vector<fs::path> WritePlan::Replaced() const {
  std::vector<fs::path> out;
  for (const PlannedFile& file : files_) {
    if (file.exists) out.push_back(file.path);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

struct PlanCommit::Staged {
  TemporaryFile content;  // the new content, beside the target
  TemporaryFile backup;   // the old content, beside the backup's name
  TemporaryFile undo;     // the old content of a file rewritten in place without a backup
  bool in_place = false;
  bool replaced = false;
  bool staged = false;  // content synced and given its metadata
  // Early writeback of a long content: how much was written, and how much the disk was asked to
  // start writing already.
  std::uint64_t written = 0;
  std::uint64_t hinted = 0;
};

struct PlanCommit::State {
  const WritePlan& plan;
  FileSystem& fs;
  std::vector<FileHandle> folders;  // per plan folder: its open handle (-1: not made yet)
  std::vector<std::size_t> made;    // folders this commit made, in the order made
  std::vector<Staged> staged;
  bool final_step = false;
  bool done = false;
  bool writeback = true;  // the system takes early writeback hints

  State(const WritePlan& p) : plan(p), fs(CurrentFileSystem()) {}

  const WritePlan::Target& TargetOf(std::size_t i) const { return plan.targets_[i]; }
  const PlannedFile& FileOf(std::size_t i) const { return plan.files_[i]; }

  [[noreturn]] void Fail(std::size_t file, int error) {
    throw EFCreateError(FileOf(file).path, SystemReason(error));
  }

  // The open folder, made first (with the folders above it) when the plan creates it.
  FileHandle FolderHandle(std::size_t index, std::size_t file) {
    if (folders[index] >= 0) return folders[index];
    const WritePlan::Folder& folder = plan.folders_[index];
    const FileHandle parent = FolderHandle(folder.parent, file);
    int error = fs.CreateFolderAt(parent, folder.name, 0777);
    if (error == 0) {
      made.push_back(index);
      error = fs.OpenFolderAt(parent, folder.name, &folders[index]);
    }
    if (error != 0) throw EFCreateError(folder.shown, SystemReason(error));
    return folders[index];
  }

  Staged& Stage(std::size_t i) {
    Staged& s = staged[i];
    if (s.content.handle < 0) {
      const WritePlan::Target& t = TargetOf(i);
      const FileHandle dir = FolderHandle(t.folder, i);
      if (const int error = CreateTemporaryAt(fs, dir, t.name, "new", &s.content); error != 0) {
        Fail(i, error);
      }
    }
    return s;
  }

  // A copy of the target's present content, staged as `kind` beside `name` in `dir`, with the
  // target's owner, mode and attributes where they can be given, never more access.
  void StageCopy(std::size_t i, FileHandle dir, const std::string& name, const char* kind,
                 TemporaryFile* out) {
    const WritePlan::Target& t = TargetOf(i);
    const PlannedFile& f = FileOf(i);
    // A failure names the file being made: the backup, or the target a copy is made of.
    const fs::path& made = f.backup.empty() ? f.path : f.backup;
    auto fail = [&](int error) { throw EFCreateError(made, SystemReason(error)); };
    if (const int error = CreateTemporaryAt(fs, dir, name, kind, out); error != 0) fail(error);
    FileHandle original = -1;
    int error = fs.OpenAt(folders[t.folder], t.name, false, &original);
    if (error == ELOOP) error = EEXIST;  // a link took the file's place
    if (error != 0) fail(error);
    file_io_internal::OpenFile in(fs, original);
    FileInfo now;
    if (const int stat_error = fs.StatOpen(original, &now); stat_error != 0) fail(stat_error);
    if (!Unchanged(now, f.before)) throw EChangedAfterCheck(f.path);
    bool read_failed = false;
    if (const int copy_error = CopyAll(fs, original, out->handle, &read_failed); copy_error != 0) {
      // The target that could not be read is what the user must look at.
      if (read_failed) throw EFOpenError(f.path, SystemReason(copy_error));
      fail(copy_error);
    }
    unsigned mode = f.before.mode & 07777;
    FileInfo mine;
    if (const int stat_error = fs.StatOpen(out->handle, &mine); stat_error != 0) {
      fail(stat_error);
    }
    if ((mine.uid != f.before.uid || mine.gid != f.before.gid) &&
        fs.SetOwner(out->handle, f.before.uid, f.before.gid) != 0) {
      // Not allowed to give the copy away: it stays this user's, and where its group cannot be
      // the original's, the group's bits are left off.
      if (mine.gid != f.before.gid && fs.SetOwner(out->handle, mine.uid, f.before.gid) != 0) {
        mode &= ~0070u;
      }
    }
    if (const int mode_error = fs.SetMode(out->handle, mode & 0777); mode_error != 0) {
      fail(mode_error);
    }
    bool acl_failed = false;
    CopyAttributes(fs, original, out->handle, &acl_failed);
    // Without the original's ACL the mode bits alone could open the copy to users the ACL kept
    // out: only the owner keeps access.
    if (acl_failed) {
      if (const int mode_error = fs.SetMode(out->handle, mode & 0700); mode_error != 0) {
        fail(mode_error);
      }
    }
    if (const int sync_error = fs.Sync(out->handle); sync_error != 0) fail(sync_error);
  }

  // Syncs the staged content and gives it what the target must keep; where it cannot, the target
  // is rewritten in place instead.
  void Finish(std::size_t i) {
    Staged& s = Stage(i);
    const WritePlan::Target& t = TargetOf(i);
    const PlannedFile& f = FileOf(i);
    s.in_place = f.in_place;
    if (const int error = fs.Sync(s.content.handle); error != 0) Fail(i, error);
    if (f.exists && !s.in_place) {
      FileInfo mine;
      int error = fs.StatOpen(s.content.handle, &mine);
      if (error == 0 && (mine.uid != f.before.uid || mine.gid != f.before.gid)) {
        error = fs.SetOwner(s.content.handle, f.before.uid, f.before.gid);
        if (error == EPERM) {
          s.in_place = true;
          error = 0;
        }
      }
      if (error == 0 && !s.in_place) error = fs.SetMode(s.content.handle, t.mode);
      if (error != 0) Fail(i, error);
      if (!s.in_place) {
        FileHandle original = -1;
        error = fs.OpenAt(folders[t.folder], t.name, false, &original);
        if (error != 0) Fail(i, error == ELOOP ? EEXIST : error);
        file_io_internal::OpenFile in(fs, original);
        if (CopyAttributes(fs, original, s.content.handle, nullptr) != 0) s.in_place = true;
      }
    } else if (!f.exists) {
      if (const int error = fs.SetMode(s.content.handle, t.mode); error != 0) Fail(i, error);
    }
    if (!t.backup_name.empty()) {
      StageCopy(i, FolderHandle(t.backup_folder, i), t.backup_name, "bak", &s.backup);
    } else if (s.in_place) {
      StageCopy(i, folders[t.folder], t.name, "old", &s.undo);
    }
    s.staged = true;
  }

  void Verify() {
    for (const WritePlan::Input& input : plan.inputs_) {
      FileInfo now;
      if (fs.Stat(input.path, &now) != 0 || !Unchanged(now, input.as_read)) {
        throw EChangedAfterCheck(input.path);
      }
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
      const WritePlan::Target& t = TargetOf(i);
      const PlannedFile& f = FileOf(i);
      FileInfo now;
      const int error = fs.LinkStatAt(folders[t.folder], t.name, &now);
      const bool same = f.exists ? error == 0 && Unchanged(now, f.before) : error == ENOENT;
      if (!same) throw EChangedAfterCheck(f.path);
    }
  }

  // Rewrites the target in place from the file `from` in the open folder `from_dir`. 0 or the
  // errno value.
  int RewriteInPlace(std::size_t i, FileHandle from_dir, const std::string& from) {
    const WritePlan::Target& t = TargetOf(i);
    FileHandle in = -1;
    if (const int error = fs.OpenAt(from_dir, from, false, &in); error != 0) return error;
    file_io_internal::OpenFile in_file(fs, in);
    FileHandle out = -1;
    if (const int error = fs.OpenAt(folders[t.folder], t.name, true, &out); error != 0) {
      return error;
    }
    file_io_internal::OpenFile out_file(fs, out);
    if (const int error = CopyAll(fs, in, out); error != 0) return error;
    return out_file.Close();
  }

  // The final step: one rename (or one rewrite) per target, backups first.
  void Replace() {
    final_step = true;
    for (std::size_t i = 0; i < staged.size(); ++i) {
      Staged& s = staged[i];
      const WritePlan::Target& t = TargetOf(i);
      const PlannedFile& f = FileOf(i);
      int error = 0;
      fs::path failed = f.path;
      if (s.backup.handle >= 0) {
        error = fs.RenameAt(folders[t.backup_folder], s.backup.name, folders[t.backup_folder],
                            t.backup_name, false);
        if (error == 0) s.backup.name.clear();
        failed = f.backup;
      }
      if (error == 0) {
        failed = f.path;
        if (s.in_place) {
          error = RewriteInPlace(i, folders[t.folder], s.content.name);
          // A rewrite cut short is undone from the copy of the old content: the backup, or the
          // copy staged for that.
          const bool undone =
              error == 0 || (s.undo.handle >= 0
                                 ? RewriteInPlace(i, folders[t.folder], s.undo.name)
                                 : RewriteInPlace(i, folders[t.backup_folder], t.backup_name)) == 0;
          if (!undone) {
            std::vector<fs::path> replaced;
            std::vector<fs::path> not_replaced;
            for (std::size_t j = 0; j < staged.size(); ++j) {
              (j < i ? replaced : not_replaced).push_back(FileOf(j).path);
            }
            const fs::path kept =
                s.undo.handle >= 0 ? f.path.parent_path() / s.undo.name : f.backup;
            if (s.undo.handle >= 0) s.undo.name.clear();  // the only copy left: it stays
            const std::string reason =
                SystemReason(error) +
                Msg(" (書きかけです。元の内容は " + ShowPath(kept) + " にあります)",
                    " (written in part; the old content is in " + ShowPath(kept) + ")");
            throw ECommitIncomplete(CreateText(f.path, reason), std::move(replaced),
                                    std::move(not_replaced));
          }
        } else {
          error =
              fs.RenameAt(folders[t.folder], s.content.name, folders[t.folder], t.name, !f.exists);
          if (error == 0) s.content.name.clear();
        }
      }
      if (error != 0) {
        std::vector<fs::path> replaced;
        std::vector<fs::path> not_replaced;
        for (std::size_t j = 0; j < staged.size(); ++j) {
          (j < i ? replaced : not_replaced).push_back(FileOf(j).path);
        }
        throw ECommitIncomplete(CreateText(failed, SystemReason(error)), std::move(replaced),
                                std::move(not_replaced));
      }
      s.replaced = true;
    }
    done = true;
  }

  // After Replace every target is in place: a folder that fails to sync says so, naming them all
  // as replaced, since they are.
  [[noreturn]] void SyncFailed(const fs::path& folder, int error) {
    std::vector<fs::path> replaced;
    for (std::size_t j = 0; j < staged.size(); ++j) replaced.push_back(FileOf(j).path);
    throw ECommitIncomplete(CreateText(folder, SystemReason(error)), std::move(replaced), {});
  }

  void SyncFolders() {
    std::vector<bool> synced(folders.size(), false);
    for (std::size_t i = 0; i < staged.size(); ++i) {
      const WritePlan::Target& t = TargetOf(i);
      for (const std::size_t index : {t.folder, t.backup_folder}) {
        if (index == kNone || synced[index]) continue;
        synced[index] = true;
        if (const int error = fs.Sync(folders[index]); error != 0) {
          SyncFailed(plan.folders_[index].shown, error);
        }
      }
    }
    // A folder made by this commit is only durable once the folder above it is synced.
    for (const std::size_t index : made) {
      const std::size_t parent = plan.folders_[index].parent;
      if (synced[parent]) continue;
      synced[parent] = true;
      if (const int error = fs.Sync(folders[parent]); error != 0) {
        SyncFailed(plan.folders_[parent].shown, error);
      }
    }
  }

  void Remove(FileHandle dir, TemporaryFile& temp) {
    // Removed while still open, so its lock keeps the name from another run meanwhile.
    if (temp.handle >= 0 && !temp.name.empty()) fs.RemoveAt(dir, temp.name);
    if (temp.handle >= 0) fs.Close(temp.handle);
    temp.handle = -1;
  }

  ~State() { Cleanup(); }

  // Removes what a commit that did not finish left: every temporary file, and the folders it
  // made unless anything was moved into place. Closes what it opened. Safe to call twice.
  void Cleanup() {
    for (std::size_t i = 0; i < staged.size(); ++i) {
      const WritePlan::Target& t = TargetOf(i);
      if (t.folder == kNone) continue;
      Remove(folders[t.folder], staged[i].content);
      Remove(folders[t.folder], staged[i].undo);
      if (t.backup_folder != kNone) Remove(folders[t.backup_folder], staged[i].backup);
    }
    // Folders made for a commit that did not reach its final step go again (they hold nothing
    // now); once anything was moved into place they stay.
    if (!final_step) {
      for (auto it = made.rbegin(); it != made.rend(); ++it) {
        const WritePlan::Folder& folder = plan.folders_[*it];
        fs.Close(folders[*it]);
        folders[*it] = -1;
        fs.RemoveFolderAt(folders[folder.parent], folder.name);
      }
    }
    for (std::size_t index = 0; index < folders.size(); ++index) {
      if (folders[index] >= 0 && plan.folders_[index].handle != folders[index]) {
        fs.Close(folders[index]);
      }
      folders[index] = -1;
    }
    made.clear();
  }
};

PlanCommit::PlanCommit(const WritePlan& plan) {
  if (!plan.ok()) throw EPlanRefused(plan.problems());
  RaiseOpenFileLimit();
  state_ = std::make_unique<State>(plan);
  state_->folders.resize(plan.folders_.size(), -1);
  for (std::size_t i = 0; i < plan.folders_.size(); ++i) {
    if (plan.folders_[i].exists) state_->folders[i] = plan.folders_[i].handle;
  }
  state_->staged.resize(plan.files_.size());
}

PlanCommit::~PlanCommit() = default;

void PlanCommit::Write(std::size_t file, std::string_view bytes) {
  try {
    if (const int signal = StopRequested(); signal != 0) throw EStopped(signal);
    Staged& s = state_->Stage(file);
    if (s.staged) throw EFCreateError(state_->FileOf(file).path, SystemReason(EBADF));
    if (const int error = WriteAll(state_->fs, s.content.handle, bytes); error != 0) {
      state_->Fail(file, error);
    }
    s.written += bytes.size();
    if (s.written - s.hinted >= kWritebackStep) {
      // Only starts the writing, so that the final sync has little left to do; the sync still
      // decides whether the content is durable. A write error the disk reports already fails.
      if (state_->writeback) {
        const int error =
            state_->fs.StartWriteback(s.content.handle, s.hinted, s.written - s.hinted);
        if (error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ESPIPE) {
          state_->writeback = false;  // no such hint here
        } else if (error != 0 && error != EINTR) {
          state_->Fail(file, error);
        }
      }
      s.hinted = s.written;
    }
  } catch (...) {
    state_->Cleanup();
    throw;
  }
}

void PlanCommit::Commit() {
  State& st = *state_;
  // A commit is taken once.
  if (st.done || st.final_step) throw EFCreateError(fs::path(), SystemReason(EBADF));
  try {
    for (std::size_t i = 0; i < st.folders.size(); ++i) {
      if (st.folders[i] < 0) st.FolderHandle(i, 0);  // a folder planned with no file in it
    }
    for (std::size_t i = 0; i < st.staged.size(); ++i) {
      if (!st.staged[i].staged) st.Finish(i);
    }
    if (const int signal = StopRequested(); signal != 0) throw EStopped(signal);
    st.Verify();
    st.Replace();
    st.SyncFolders();
  } catch (...) {
    st.Cleanup();
    throw;
  }
  st.Cleanup();
}

// ---------------------------------------------------------------------------------------------

NamedFileWriter::NamedFileWriter(const fs::path& target)
    : plan_(std::make_unique<WritePlan>(WritePlan::OfNamedFiles())) {
  plan_->AddNamedFile(target);
  if (!plan_->ok()) throw EPlanRefused(plan_->problems());
}

NamedFileWriter::~NamedFileWriter() = default;

void NamedFileWriter::NoteInput(const fs::path& path, const FileInfo& as_read) {
  plan_->AddInput(path, as_read);
}

PlanCommit& NamedFileWriter::Started() {
  if (!commit_) commit_ = std::make_unique<PlanCommit>(*plan_);
  return *commit_;
}

void NamedFileWriter::Write(std::string_view bytes) { Started().Write(0, bytes); }

void NamedFileWriter::Commit() { Started().Commit(); }

}  // namespace kormo
