#pragma once
// One plan for every write. A command that writes first lists in a WritePlan every file it will
// create or replace and every folder it will create, and the plan looks at each: what stands at
// the name (after links and before), the permissions of the file and of its folder, the owner it
// can keep, where the old content goes. Every problem is listed at once and nothing is written;
// a dry run prints the plan. A PlanCommit then carries the plan out, all or nothing:
//
//  1. Staging. Every output is written in full beside its target as a locked temporary file
//     (text/temp_file.h) and synced; every backup likewise, as a copy of the old file. Folders
//     the plan creates are made now. A failure here (or a stop requested) removes the temporary
//     files and the folders made, and leaves every target and backup as it was.
//  2. The final step. Every input and every target is checked to be the file the plan saw (same
//     inode, size and modification time; a new target's name still free), else the commit stops
//     with EChangedAfterCheck before anything is replaced. Then each backup and each output is
//     moved into place, one rename each (a file that must be rewritten in place is copied into
//     from its staged copy here), and the folders are synced. A failure inside this step stops at
//     once and throws ECommitIncomplete, which says exactly which targets were replaced and which
//     were not.
//
// Links. Files planned with AddFile lie beneath the plan's root: every folder below the root and
// the name itself are opened relative to the folder above them without following a link
// (openat with O_NOFOLLOW | O_DIRECTORY), so a link there is refused by the plan, and a link
// planted between the plan and its commit cannot redirect a write either. The root itself may be
// a link: the user chose it. AddNamedFile is for a file the user named: a link there leads to its
// file, which is written; its backup is never written through a link (one at the backup's name
// is replaced).
//
// Metadata. A replaced file keeps its owner, group, mode, extended attributes and POSIX ACL: the
// new file is given them before it takes the name. Where that cannot be done (a file with several
// links, an owner this user cannot give away, an attribute the new file refuses, a sticky folder
// that would refuse the rename), the file is rewritten in place in the final step instead, from a
// staged copy. A backup gets the original's owner, mode and ACL where it can, and never more
// access than the original: where the ACL cannot be carried over, it keeps the owner's bits only.
// A file without any write bit is read-only and refused, for root too.
//
// Every call goes through CurrentFileSystem(). No absolute path is built, so folders deeper than
// PATH_MAX work as long as the root can be opened. Staged files stay open (and locked) until the
// commit ends: a plan of n files holds up to 2n open files, so PlanCommit raises the process's
// limit of open files as far as the system lets it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/file_error.h"
#include "text/file_system.h"

namespace kormo {

// One problem the plan found; `message` is the whole text the user sees ("ファイル … を作成でき
// ません: …").
struct PlanProblem {
  std::filesystem::path path;  // as shown to the user
  std::string message;
  bool operator==(const PlanProblem&) const = default;
};

// What a command asks of one file it writes.
struct FileRequest {
  // The most permission bits the file may have (its input's, for a converted file): a new file
  // gets these and 0666 less the umask, a replaced one its own less any bit not in here.
  // nullopt: 0666 less the umask for a new file, its own bits for a replaced one.
  std::optional<unsigned> mode_limit;
  // The old content of an existing target is kept under this name (one name, beside the target;
  // for AddNamedFile beside the name given). "": no backup.
  std::string backup_name;
};

// One file of the plan, as the plan found it.
struct PlannedFile {
  std::filesystem::path path;    // the target as shown to the user (root + relative, or as named)
  bool exists = false;           // an existing file is replaced (else a new one is created)
  FileInfo before;               // the existing target as the plan saw it
  std::filesystem::path backup;  // where the old content goes; empty: none is kept
  bool in_place = false;         // rewritten in place in the final step (several links, owner)
};

// Stops a commit before anything was replaced: an input or a target is no longer the file the
// plan saw. "ファイル <path> は確認のあとで変更されたため、何も書き換えずに中止しました"
class EChangedAfterCheck : public EFileError {
 public:
  explicit EChangedAfterCheck(const std::filesystem::path& path);
};

// The one form of "refused, nothing written": a command (Convert, Encrypt, a filter's -o, the
// fixes of Dr.Pelmo) or a commit whose plan found problems, thrown before anything is written, the
// dry run alike. It carries every problem at once (the command's own, about what it read, with
// the plan's), a heading that says what was refused, and whether the problems were shown already.
//
// The message (what()) is what a front end shows: the heading alone when the problems were
// reported (in a report the user sees, so that no front end shows them twice), else the heading
// and then the problems, one a line (the problems alone without a heading).
class EPlanRefused : public EFileError {
 public:
  explicit EPlanRefused(std::vector<PlanProblem> problems, std::string heading = {},
                        bool reported = false);
  const std::vector<PlanProblem>& problems() const { return problems_; }
  // What was refused: "次の問題があるため、どのファイルも変換していません:"; "" for a refusal whose
  // problems speak for themselves (a file that may not be written).
  const std::string& heading() const { return heading_; }
  // True when every problem was shown already (Convert's report).
  bool reported() const { return reported_; }

 private:
  std::vector<PlanProblem> problems_;
  std::string heading_;
  bool reported_ = false;
};

// A failure inside the final step: some targets were replaced, the others not. The message is
// the failure's (an EFCreateError's text), then one line naming the targets replaced and one
// naming those left as they were.
class ECommitIncomplete : public EFileError {
 public:
  ECommitIncomplete(const std::string& failure, std::vector<std::filesystem::path> replaced,
                    std::vector<std::filesystem::path> not_replaced);
  const std::vector<std::filesystem::path>& replaced() const { return replaced_; }
  const std::vector<std::filesystem::path>& not_replaced() const { return not_replaced_; }
  // The failure alone, without the lines that name the targets.
  const std::string& failure() const { return failure_; }

 private:
  std::string failure_;
  std::vector<std::filesystem::path> replaced_;
  std::vector<std::filesystem::path> not_replaced_;
};

class WritePlan {
 public:
  // A plan whose AddFile and AddFolder names lie beneath `root` (empty: the current folder).
  // `shown_root` is how the root is shown to the user (empty: `root` itself); a caller that shows
  // absolute paths passes the absolute form here and keeps `root` short. A root that cannot be
  // opened as a folder (a missing one too) is a problem of the plan.
  explicit WritePlan(std::filesystem::path root = {}, std::filesystem::path shown_root = {});
  // A plan of files the user named (AddNamedFile) only: it opens no root folder, so it needs
  // neither the current folder nor any other to be readable.
  // AddFile and AddFolder on it throw std::logic_error.
  static WritePlan OfNamedFiles();
  WritePlan(WritePlan&&) noexcept;
  WritePlan& operator=(WritePlan&&) noexcept;
  ~WritePlan();

  // Plans the folder `relative` below the root, and each missing folder on the way. `relative`
  // is a host path of name parts ("a/b"); an absolute one, or one with a ".." part, is a
  // problem. Folders that exist already are only checked.
  void AddFolder(const std::filesystem::path& relative);
  // Plans the file `relative` below the root (its folders as AddFolder plans them). Returns its
  // index in files(). The same target twice is a problem.
  std::size_t AddFile(const std::filesystem::path& relative, const FileRequest& request = {});
  // Plans the file the user named by `path`: a link there leads to the file written. Returns its
  // index in files().
  std::size_t AddNamedFile(const std::filesystem::path& path, const FileRequest& request = {});
  // Notes an input of the run as it was read: at the final step `path` must still lead to the
  // file `as_read` describes (same inode, size and modification time).
  void AddInput(const std::filesystem::path& path, const FileInfo& as_read);

  bool ok() const { return problems_.empty(); }
  const std::vector<PlanProblem>& problems() const { return problems_; }
  const std::vector<PlannedFile>& files() const { return files_; }
  // The folders the plan creates, outermost first, as shown to the user.
  std::vector<std::filesystem::path> NewFolders() const;
  // The existing files the plan replaces, in the plan's order.
  std::vector<std::filesystem::path> Replaced() const;

 private:
  friend class PlanCommit;
  struct Folder;  // a folder the plan writes in: how to reach it, what was there
  struct Target;  // how a planned file is reached and written
  struct Input {
    std::filesystem::path path;
    FileInfo as_read;
  };

  // The index in folders_ of the folder below the root reached by `parts`, planning missing
  // ones; nullopt after a problem.
  struct NoRoot {};
  explicit WritePlan(NoRoot);
  std::optional<std::size_t> PlanFolder(const std::vector<std::string>& parts);
  std::size_t PlanTarget(std::size_t folder, const std::string& name, std::filesystem::path shown,
                         const FileRequest& request, std::size_t backup_folder);
  void Problem(const std::filesystem::path& path, const std::string& reason);
  std::optional<std::vector<std::string>> PartsOf(const std::filesystem::path& relative);

  std::filesystem::path root_;
  std::filesystem::path shown_root_;
  bool named_only_ = false;      // OfNamedFiles: no root, AddNamedFile only
  std::vector<Folder> folders_;  // [0] is the root, when it could be opened
  std::size_t root_index_ = 0;   // the root's index in folders_
  std::vector<Target> targets_;  // one per file, same order as files_
  std::vector<PlannedFile> files_;
  std::vector<Input> inputs_;
  std::vector<PlanProblem> problems_;
};

// Carries out a plan without problems (see the top of this file). Stage each file's content with
// Write, in pieces, in any order of files; a file never written is staged empty. Commit then
// stages what is left (backups, copies for in-place rewrites) and takes the final step. Destroyed
// before a successful Commit, or after a failure before the final step, it removes every
// temporary file and every folder it made. A stop requested (text/stop_request.h) is honoured
// before each piece and before the final step (EStopped, nothing replaced), never inside it.
class PlanCommit {
 public:
  // Throws EPlanRefused when the plan has problems. The plan must outlive the commit.
  explicit PlanCommit(const WritePlan& plan);
  PlanCommit(const PlanCommit&) = delete;
  PlanCommit& operator=(const PlanCommit&) = delete;
  ~PlanCommit();

  // Appends `bytes` to the staged content of files()[file]. Throws EFCreateError naming the
  // target (nothing replaced), EStopped.
  void Write(std::size_t file, std::string_view bytes);
  // Stages the rest and takes the final step. Throws EFCreateError or EChangedAfterCheck with
  // nothing replaced, EStopped, or ECommitIncomplete.
  void Commit();

 private:
  struct Staged;
  struct State;
  std::unique_ptr<State> state_;
};

// The save of one file the user named, fed in pieces, by a plan of that one file (a filter's
// -o): what AddNamedFile plans (a link named leads to its file; a folder, a read-only file or a
// folder that takes no new name is refused before anything is read), staged beside it and put in
// place by Commit only while every input noted is still the file it was when read. Until Commit
// the target is untouched, and a writer destroyed before it leaves no temporary file.
class NamedFileWriter {
 public:
  // Plans the save. Throws EPlanRefused, whose message is the plan's problem.
  explicit NamedFileWriter(const std::filesystem::path& target);
  NamedFileWriter(const NamedFileWriter&) = delete;
  NamedFileWriter& operator=(const NamedFileWriter&) = delete;
  ~NamedFileWriter();

  // An input the content is made from, as it was when opened: Commit refuses with
  // EChangedAfterCheck once it is no longer that file, of that size and time. Before Write.
  void NoteInput(const std::filesystem::path& path, const FileInfo& as_read);
  // Appends `bytes`. Throws as PlanCommit::Write.
  void Write(std::string_view bytes);
  // Puts the content in place. Throws as PlanCommit::Commit.
  void Commit();

 private:
  PlanCommit& Started();
  std::unique_ptr<WritePlan> plan_;
  std::unique_ptr<PlanCommit> commit_;
};

}  // namespace kormo
