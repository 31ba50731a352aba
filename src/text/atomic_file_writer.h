#pragma once
// The save of a file fed in pieces, by a temporary file beside the target that is put in its
// place at the end; WriteFileAtomic (text/file_io.h) is the save of a whole text by it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "text/file_system.h"

namespace kormo {

// A save fed in pieces: the pieces go to a temporary file, and Commit puts them in the target's
// place by the rules of a save (text/file_io.h). Until Commit the target is untouched; a writer
// destroyed without a successful Commit removes its temporary file. Every failure throws
// EFCreateError naming the target, and leaves a writer that refuses to go on. A stop requested
// (text/stop_request.h) is honoured before each piece and before the target is replaced: EStopped,
// the target untouched. A long file starts going to disk while it is written, so the sync at Commit
// has less to wait for.
class AtomicFileWriter {
 public:
  // Creates the temporary file, and removes one that a killed save of the same target left.
  // A link as target is written through. Throws EFCreateError (a target that may not be written,
  // a folder, a FIFO or a device included).
  explicit AtomicFileWriter(const std::filesystem::path& target);
  // A fresh file for a copy of the file `like` describes (a backup): before anything is written
  // to it, it gets like's permission bits and, where this process may set them, its owner and
  // group (where the group cannot be set, the group bits are left off), so it is never open to
  // more users than `like` is. Whatever stands at `target` is replaced by the rename, a link
  // included (never written through), and never rewritten in place. Throws EFCreateError.
  AtomicFileWriter(const std::filesystem::path& target, const FileInfo& like);
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  // Appends `bytes`.
  void Write(std::string_view bytes);
  // Makes the content durable beside the target (synced, its file closed), so that Commit has
  // only the rename (or the copy in place) left to do; the target is still untouched. A stop
  // requested is honoured here; a Commit after Stage no longer looks at one. Throws
  // EFCreateError or EStopped.
  void Stage();
  // Puts the content in the target's place and makes it durable (staging it first if needed).
  void Commit();
  // True once the content is in the target's place, even when a later step of Commit failed.
  bool committed() const { return committed_; }

 private:
  // Leaves the writer broken and throws EFCreateError with the reason for `error` and `more`.
  [[noreturn]] void Fail(int error, const std::string& more = "");
  // Throws EStopped, leaving the writer broken, when a stop was requested.
  void StopIfRequested();
  void TakeOver(bool exists, const FileInfo& info);
  void TakeOverCopy(const FileInfo& like);
  // Opens `folder` and makes the locked temporary file in it; 0 or the errno value.
  int OpenTemporary(const std::filesystem::path& folder);
  // Removes the temporary file unless it is the target now, and closes what is open.
  void Discard();
  void CommitInPlace();
  void StartWriteback();
  std::filesystem::path target_;  // as given: the name errors show
  std::filesystem::path path_;    // the file written: the target, or what its link points to
  FileSystem* fs_;
  FileHandle temp_dir_ = -1;  // the open folder of the temporary file
  std::string temp_;          // its name there
  FileHandle file_ = -1;
  bool in_place_ = false;  // the target is rewritten, not replaced
  bool renamed_ = false;   // the temporary file is the target now
  bool staged_ = false;
  bool committed_ = false;
  bool broken_ = false;
  int error_ = 0;               // the errno value of the failure that broke the writer
  bool writeback_hint_ = true;  // false where the system offers none
  std::uint64_t written_ = 0;   // bytes written so far
  std::uint64_t hinted_ = 0;    // bytes sent on their way to disk
};

}  // namespace kormo
