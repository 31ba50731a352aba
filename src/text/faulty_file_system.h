#pragma once
// A file system for tests: passes every call on to another one (the host's by default), records
// it, and fails the calls it is told to fail, with any errno value, or makes a write short. A
// test runs a command once to learn its calls, then once per call with that call failing.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "text/file_system.h"

namespace kormo {

class FaultyFileSystem final : public FileSystem {
 public:
  struct Call {
    std::string op;        // the method's name: "Write", "Rename", ...
    std::string path;      // the name; for a call on an open file, the name it was opened by;
                           // relative to an open folder, "<folder's name>/<name>"
    int error = 0;         // what the call returned
    bool reading = false;  // a call on a file opened for reading only
  };

  explicit FaultyFileSystem(FileSystem& inner = HostFileSystem()) : inner_(inner) {}

  // The call with number `index` (counted from 0 over all calls since the last Reset) fails with
  // `error` without being made. A failing Close still closes: the handle is gone either way.
  void FailCall(std::size_t index, int error) { faults_[index] = error; }
  // The Write with number `index` writes half of its bytes (a one-byte write stays whole) and
  // reports that as its success, as a write cut short by a full disk or a signal does.
  void ShortWriteAt(std::size_t index) { faults_[index] = kShort; }
  // Just before the call with number `index` is made, a stop is requested by `signal`
  // (text/stop_request.h), as a signal arriving then would; the call itself goes through.
  void RequestStopAt(std::size_t index, int signal) { stops_[index] = signal; }
  // Just before the first later call of `op`, runs `action` (once), as another program acting
  // at that moment would; the call itself goes through.
  void DoBefore(std::string op, std::function<void()> action);
  // True when a call of `op` was made since the last Reset.
  bool Ran(std::string_view op) const;
  // Just before the call with number `index` is made, `action` runs (another program changing a
  // file, say); the call itself goes through.
  void ActAt(std::size_t index, std::function<void()> action) {
    actions_[index] = std::move(action);
  }
  // Sync, SyncFolder and StartWriteback are recorded (and fail when told to) but not passed on,
  // for tests that check content, not durability, and should not wait for the disk.
  void SkipSyncs() { skip_syncs_ = true; }
  // Every later call of `op` whose name contains `path_part` fails with `error`.
  void FailEvery(std::string op, int error, std::string path_part = "");
  // Forgets the calls and the faults.
  void Reset();

  const std::vector<Call>& calls() const { return calls_; }
  // The calls one per line, "op path -> error", for a test's failure message.
  std::string Describe() const;

  int OpenForReading(const std::filesystem::path& path, FileHandle* out) override;
  int Read(FileHandle file, char* buf, std::size_t size, std::size_t* got) override;
  int CreateNew(const std::filesystem::path& path, unsigned mode, FileHandle* out) override;
  int OpenForWriting(const std::filesystem::path& path, FileHandle* out) override;
  int Write(FileHandle file, const char* data, std::size_t size, std::size_t* written) override;
  int Truncate(FileHandle file, std::uint64_t size) override;
  int Sync(FileHandle file) override;
  int StartWriteback(FileHandle file, std::uint64_t offset, std::uint64_t size) override;
  int SetMode(FileHandle file, unsigned mode) override;
  int SetOwner(FileHandle file, unsigned uid, unsigned gid) override;
  int StatOpen(FileHandle file, FileInfo* out) override;
  int Close(FileHandle file) override;
  int Stat(const std::filesystem::path& path, FileInfo* out) override;
  int LinkStat(const std::filesystem::path& path, FileInfo* out) override;
  int ResolveLinks(const std::filesystem::path& path, std::filesystem::path* out) override;
  int CheckWritable(const std::filesystem::path& path) override;
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int Remove(const std::filesystem::path& path) override;
  int CreateFolder(const std::filesystem::path& path) override;
  int SyncFolder(const std::filesystem::path& path) override;
  int List(const std::filesystem::path& folder, std::vector<std::string>* names) override;
  int OpenFolder(const std::filesystem::path& path, FileHandle* out) override;
  int OpenFolderAt(FileHandle dir, const std::string& name, FileHandle* out) override;
  int LinkStatAt(FileHandle dir, const std::string& name, FileInfo* out) override;
  int ReadLinkAt(FileHandle dir, const std::string& name, std::string* out) override;
  int CreateNewAt(FileHandle dir, const std::string& name, unsigned mode, FileHandle* out) override;
  int OpenAt(FileHandle dir, const std::string& name, bool write, FileHandle* out) override;
  int RenameAt(FileHandle from_dir, const std::string& from, FileHandle to_dir,
               const std::string& to, bool no_replace) override;
  int RemoveAt(FileHandle dir, const std::string& name) override;
  int RemoveFolderAt(FileHandle dir, const std::string& name) override;
  int CreateFolderAt(FileHandle dir, const std::string& name, unsigned mode) override;
  int CheckWritableAt(FileHandle dir, const std::string& name) override;
  int Lock(FileHandle file) override;
  int ListAttributes(FileHandle file, std::vector<std::string>* names) override;
  int GetAttribute(FileHandle file, const std::string& name, std::string* value) override;
  int SetAttribute(FileHandle file, const std::string& name, const std::string& value) override;
  unsigned EffectiveUser() override { return inner_.EffectiveUser(); }
  unsigned CreationMask() override { return inner_.CreationMask(); }

 private:
  static constexpr int kShort = -1;
  struct Rule {
    std::string op;
    std::string path_part;
    int error;
  };
  // Records the call; returns the fault planned for it (0: none, kShort, or an errno value).
  int Begin(const char* op, const std::string& path);
  int End(int error) { return calls_.back().error = error; }
  std::string NameOf(FileHandle file) const;
  // "<folder's name>/<name>" for a call relative to an open folder.
  std::string NameAt(FileHandle dir, const std::string& name) const;

  FileSystem& inner_;
  std::vector<Call> calls_;
  std::map<std::size_t, int> faults_;
  std::map<std::size_t, int> stops_;
  std::map<std::size_t, std::function<void()>> actions_;
  bool skip_syncs_ = false;
  std::vector<Rule> rules_;
  std::vector<std::pair<std::string, std::function<void()>>> before_;
  std::map<FileHandle, std::string> names_;
  std::map<FileHandle, bool> reading_;
};

}  // namespace kormo
