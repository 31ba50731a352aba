/*
 * Calls here share one frame: Begin records the call, runs what was planned for it and returns the
 * fault to apply; the inner file system then does the work, and End stores the result in the
 * newest record while returning it. A planned errno value ends a method before the inner call,
 * leaving its out parameters untouched; Close alone goes on. names_ and reading_ are filled by
 * successful opens and emptied by Close, so calls that take only a handle can still be recorded
 * and matched by path.
 */
#include "text/faulty_file_system.h"

#include <cstring>

#include "text/stop_request.h"

namespace kormo {

namespace fs = std::filesystem;

// Rules are tried in the order they were added and the first match decides, so a narrow rule must
// come before a broad one for the same op. Rule keeps the path part ahead of the error, unlike
// these parameters.
void FaultyFileSystem::FailEvery(std::string op, int error, std::string path_part) {
  rules_.push_back({std::move(op), std::move(path_part), error});
}

// Several actions for one op queue up, and a single call takes only the first: two added for
// "Write" run before the next Write and before the one after it.
void FaultyFileSystem::DoBefore(std::string op, std::function<void()> action) {
  before_.emplace_back(std::move(op), std::move(action));
}

bool FaultyFileSystem::Ran(std::string_view op) const {
  for (const Call& call : calls_) {
    if (call.op == op) return true;
  }
  return false;
}

// Numbering starts again from 0, because a call's number is the size of calls_ when it begins.
// names_ and reading_ stay, so handles still open keep their names in later records; skip_syncs_
// stays as set too.
void FaultyFileSystem::Reset() {
  before_.clear();
  calls_.clear();
  faults_.clear();
  stops_.clear();
  actions_.clear();
  rules_.clear();
}

// The leading number is the index FailCall takes. A fifth call that fails with ENOSPC reads like
// "4: Write a.txt -> No space left on device"; a write made short shows no sign of it.
std::string FaultyFileSystem::Describe() const {
  std::string out;
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    out += std::to_string(i) + ": " + calls_[i].op + " " + calls_[i].path;
    if (calls_[i].error != 0) out += std::string(" -> ") + std::strerror(calls_[i].error);
    out += '\n';
  }
  return out;
}

// The record comes first, then actions and stop, and the fault last, so one call can have both an
// action and a failure. End writes into the last record, so an action must not call this object
// itself, or the outer result lands in the nested call's entry.
int FaultyFileSystem::Begin(const char* op, const std::string& path) {
  const std::size_t index = calls_.size();
  calls_.push_back({op, path, 0});
  for (auto it = before_.begin(); it != before_.end(); ++it) {
    if (it->first == op) {
      // Moved out and erased before it runs, so the action may call DoBefore and grow before_
      // without moving the function being executed. The break is needed because erase invalidates
      // the iterator.
      const std::function<void()> action = std::move(it->second);
      before_.erase(it);
      action();
      break;
    }
  }
  if (auto it = stops_.find(index); it != stops_.end()) RequestStop(it->second);
  if (auto it = actions_.find(index); it != actions_.end()) it->second();
  // A fault set for this number wins over the rules. Even a stored 0 does, so FailCall(3, 0)
  // spares call 3 from a matching FailEvery.
  if (auto it = faults_.find(index); it != faults_.end()) return it->second;
  for (const Rule& rule : rules_) {
    if (rule.op == op && path.find(rule.path_part) != std::string::npos) return rule.error;
  }
  return 0;
}

// A handle that was not opened through this object, or is already closed, shows as its number,
// such as "#7".
std::string FaultyFileSystem::NameOf(FileHandle file) const {
  auto it = names_.find(file);
  return it != names_.end() ? it->second : "#" + std::to_string(file);
}

int FaultyFileSystem::OpenForReading(const fs::path& path, FileHandle* out) {
  // kShort is -1, so the test for a positive fault lets it pass: outside Write, a planned short
  // write changes nothing.
  if (int fault = Begin("OpenForReading", path.string()); fault > 0) return End(fault);
  const int error = inner_.OpenForReading(path, out);
  if (error == 0) {
    names_[*out] = path.string();
    reading_[*out] = true;
  }
  return End(error);
}

int FaultyFileSystem::Read(FileHandle file, char* buf, std::size_t size, std::size_t* got) {
  const int fault = Begin("Read", NameOf(file));
  calls_.back().reading = true;
  if (fault > 0) return End(fault);
  return End(inner_.Read(file, buf, size, got));
}

int FaultyFileSystem::CreateNew(const fs::path& path, unsigned mode, FileHandle* out) {
  if (int fault = Begin("CreateNew", path.string()); fault > 0) return End(fault);
  const int error = inner_.CreateNew(path, mode, out);
  if (error == 0) names_[*out] = path.string();
  return End(error);
}

int FaultyFileSystem::OpenForWriting(const fs::path& path, FileHandle* out) {
  if (int fault = Begin("OpenForWriting", path.string()); fault > 0) return End(fault);
  const int error = inner_.OpenForWriting(path, out);
  if (error == 0) names_[*out] = path.string();
  return End(error);
}

int FaultyFileSystem::Write(FileHandle file, const char* data, std::size_t size,
                            std::size_t* written) {
  const int fault = Begin("Write", NameOf(file));
  if (fault > 0) return End(fault);
  // Halving rounds down, so 9 bytes become 4. A size of 1 is left alone, since half of it would be
  // 0.
  if (fault == kShort && size > 1) size /= 2;
  return End(inner_.Write(file, data, size, written));
}

int FaultyFileSystem::Truncate(FileHandle file, std::uint64_t size) {
  if (int fault = Begin("Truncate", NameOf(file)); fault > 0) return End(fault);
  return End(inner_.Truncate(file, size));
}

int FaultyFileSystem::Sync(FileHandle file) {
  if (int fault = Begin("Sync", NameOf(file)); fault > 0) return End(fault);
  return End(skip_syncs_ ? 0 : inner_.Sync(file));
}

int FaultyFileSystem::StartWriteback(FileHandle file, std::uint64_t offset, std::uint64_t size) {
  if (int fault = Begin("StartWriteback", NameOf(file)); fault > 0) return End(fault);
  return End(skip_syncs_ ? 0 : inner_.StartWriteback(file, offset, size));
}

int FaultyFileSystem::SetMode(FileHandle file, unsigned mode) {
  if (int fault = Begin("SetMode", NameOf(file)); fault > 0) return End(fault);
  return End(inner_.SetMode(file, mode));
}

int FaultyFileSystem::SetOwner(FileHandle file, unsigned uid, unsigned gid) {
  if (int fault = Begin("SetOwner", NameOf(file)); fault > 0) return End(fault);
  return End(inner_.SetOwner(file, uid, gid));
}

int FaultyFileSystem::StatOpen(FileHandle file, FileInfo* out) {
  if (int fault = Begin("StatOpen", NameOf(file)); fault > 0) return End(fault);
  return End(inner_.StatOpen(file, out));
}

int FaultyFileSystem::Close(FileHandle file) {
  const int fault = Begin("Close", NameOf(file));
  // The flag is read before its entry goes, as the name was in Begin. Both entries must go,
  // because the system may give the same number to the next open, which would then inherit a stale
  // name or flag.
  calls_.back().reading = reading_[file];
  names_.erase(file);
  reading_.erase(file);
  const int error = inner_.Close(file);
  return End(fault > 0 ? fault : error);
}

int FaultyFileSystem::Stat(const fs::path& path, FileInfo* out) {
  if (int fault = Begin("Stat", path.string()); fault > 0) return End(fault);
  return End(inner_.Stat(path, out));
}

int FaultyFileSystem::LinkStat(const fs::path& path, FileInfo* out) {
  if (int fault = Begin("LinkStat", path.string()); fault > 0) return End(fault);
  return End(inner_.LinkStat(path, out));
}

int FaultyFileSystem::ResolveLinks(const fs::path& path, fs::path* out) {
  if (int fault = Begin("ResolveLinks", path.string()); fault > 0) return End(fault);
  return End(inner_.ResolveLinks(path, out));
}

int FaultyFileSystem::CheckWritable(const fs::path& path) {
  if (int fault = Begin("CheckWritable", path.string()); fault > 0) return End(fault);
  return End(inner_.CheckWritable(path));
}

int FaultyFileSystem::Rename(const fs::path& from, const fs::path& to) {
  // Both names go into one string, so a path part given to FailEvery can match the source or the
  // target; "-> /a/b" picks renames whose target starts with "/a/b".
  if (int fault = Begin("Rename", from.string() + " -> " + to.string()); fault > 0) {
    return End(fault);
  }
  return End(inner_.Rename(from, to));
}

int FaultyFileSystem::Remove(const fs::path& path) {
  if (int fault = Begin("Remove", path.string()); fault > 0) return End(fault);
  return End(inner_.Remove(path));
}

int FaultyFileSystem::CreateFolder(const fs::path& path) {
  if (int fault = Begin("CreateFolder", path.string()); fault > 0) return End(fault);
  return End(inner_.CreateFolder(path));
}

int FaultyFileSystem::SyncFolder(const fs::path& path) {
  if (int fault = Begin("SyncFolder", path.string()); fault > 0) return End(fault);
  return End(skip_syncs_ ? 0 : inner_.SyncFolder(path));
}

int FaultyFileSystem::List(const fs::path& folder, std::vector<std::string>* names) {
  if (int fault = Begin("List", folder.string()); fault > 0) return End(fault);
  return End(inner_.List(folder, names));
}

// Names chain through nested folders: with a folder opened as "/a", opening "b" in it names that
// handle "/a/b", and a file "c" there becomes "/a/b/c".
std::string FaultyFileSystem::NameAt(FileHandle dir, const std::string& name) const {
  return NameOf(dir) + "/" + name;
}

int FaultyFileSystem::OpenFolder(const fs::path& path, FileHandle* out) {
  if (int fault = Begin("OpenFolder", path.string()); fault > 0) return End(fault);
  const int error = inner_.OpenFolder(path, out);
  if (error == 0) {
    names_[*out] = path.string();
    reading_[*out] = true;
  }
  return End(error);
}

int FaultyFileSystem::OpenFolderAt(FileHandle dir, const std::string& name, FileHandle* out) {
  const std::string path = NameAt(dir, name);
  if (int fault = Begin("OpenFolderAt", path); fault > 0) return End(fault);
  const int error = inner_.OpenFolderAt(dir, name, out);
  if (error == 0) {
    names_[*out] = path;
    reading_[*out] = true;
  }
  return End(error);
}

int FaultyFileSystem::LinkStatAt(FileHandle dir, const std::string& name, FileInfo* out) {
  if (int fault = Begin("LinkStatAt", NameAt(dir, name)); fault > 0) return End(fault);
  return End(inner_.LinkStatAt(dir, name, out));
}

int FaultyFileSystem::ReadLinkAt(FileHandle dir, const std::string& name, std::string* out) {
  if (int fault = Begin("ReadLinkAt", NameAt(dir, name)); fault > 0) return End(fault);
  return End(inner_.ReadLinkAt(dir, name, out));
}

int FaultyFileSystem::CreateNewAt(FileHandle dir, const std::string& name, unsigned mode,
                                  FileHandle* out) {
  const std::string path = NameAt(dir, name);
  if (int fault = Begin("CreateNewAt", path); fault > 0) return End(fault);
  const int error = inner_.CreateNewAt(dir, name, mode, out);
  // The name stays with the handle until Close, so after a RenameAt, calls on this file still show
  // the name it was created by.
  if (error == 0) names_[*out] = path;
  return End(error);
}

int FaultyFileSystem::OpenAt(FileHandle dir, const std::string& name, bool write, FileHandle* out) {
  const std::string path = NameAt(dir, name);
  if (int fault = Begin("OpenAt", path); fault > 0) return End(fault);
  calls_.back().reading = !write;
  const int error = inner_.OpenAt(dir, name, write, out);
  if (error == 0) {
    names_[*out] = path;
    reading_[*out] = !write;
  }
  return End(error);
}

// The record leaves no_replace out, so a rule cannot tell a replacing rename from one that must
// not replace.
int FaultyFileSystem::RenameAt(FileHandle from_dir, const std::string& from, FileHandle to_dir,
                               const std::string& to, bool no_replace) {
  if (int fault = Begin("RenameAt", NameAt(from_dir, from) + " -> " + NameAt(to_dir, to));
      fault > 0) {
    return End(fault);
  }
  return End(inner_.RenameAt(from_dir, from, to_dir, to, no_replace));
}

int FaultyFileSystem::RemoveAt(FileHandle dir, const std::string& name) {
  if (int fault = Begin("RemoveAt", NameAt(dir, name)); fault > 0) return End(fault);
  return End(inner_.RemoveAt(dir, name));
}

int FaultyFileSystem::RemoveFolderAt(FileHandle dir, const std::string& name) {
  if (int fault = Begin("RemoveFolderAt", NameAt(dir, name)); fault > 0) return End(fault);
  return End(inner_.RemoveFolderAt(dir, name));
}

int FaultyFileSystem::CreateFolderAt(FileHandle dir, const std::string& name, unsigned mode) {
  if (int fault = Begin("CreateFolderAt", NameAt(dir, name)); fault > 0) return End(fault);
  return End(inner_.CreateFolderAt(dir, name, mode));
}

int FaultyFileSystem::CheckWritableAt(FileHandle dir, const std::string& name) {
  if (int fault = Begin("CheckWritableAt", NameAt(dir, name)); fault > 0) return End(fault);
  return End(inner_.CheckWritableAt(dir, name));
}

int FaultyFileSystem::Lock(FileHandle file) {
  if (int fault = Begin("Lock", NameOf(file)); fault > 0) return End(fault);
  return End(inner_.Lock(file));
}

int FaultyFileSystem::ListAttributes(FileHandle file, std::vector<std::string>* names) {
  if (int fault = Begin("ListAttributes", NameOf(file)); fault > 0) return End(fault);
  return End(inner_.ListAttributes(file, names));
}

int FaultyFileSystem::GetAttribute(FileHandle file, const std::string& name, std::string* value) {
  // The attribute's name follows the file's after a space, as in "/a/f user.x", so a rule can fail
  // one attribute and let others through.
  if (int fault = Begin("GetAttribute", NameOf(file) + " " + name); fault > 0) return End(fault);
  return End(inner_.GetAttribute(file, name, value));
}

int FaultyFileSystem::SetAttribute(FileHandle file, const std::string& name,
                                   const std::string& value) {
  if (int fault = Begin("SetAttribute", NameOf(file) + " " + name); fault > 0) return End(fault);
  return End(inner_.SetAttribute(file, name, value));
}

}  // namespace kormo
