#pragma once
// Temporary files beside the file they will become, named in a form only this program makes:
// "." + the target's name + "~kormo-" + a kind + one digit, e.g. ".talk.kmd~kormo-new0". A
// temporary file is locked (flock) for as long as it is in use, so a run takes away the leftover
// of a killed run (unlocked) but never another run's live file, and never a file of another form.
// Finding leftovers looks at the few names a target can have (kTemporarySlots), never lists the
// folder, so a save costs the same next to ten files or ten thousand.

#include <string>
#include <string_view>

#include "text/file_system.h"

namespace kormo {

// How many temporary files of one kind one target may have at once (saves running side by side).
inline constexpr int kTemporarySlots = 8;

// The temporary name of `target_name` for `kind` ("new", "bak", "old") in slot 0..7. A target
// name too long for the form gets a shorter one made from its hash.
// Example: TemporaryName("talk.kmd", "new", 0) == ".talk.kmd~kormo-new0"
std::string TemporaryName(std::string_view target_name, std::string_view kind, int slot);

// An open, locked temporary file.
struct TemporaryFile {
  std::string name;        // in the folder it was made in
  FileHandle handle = -1;  // holds the lock; closing it lets a later run take the file away
};

// Makes a new, empty temporary file for `target_name` in the open folder `dir`, with permission
// bits 0600, and locks it. A leftover in a slot on the way (a regular file of the exact form that
// no one holds locked) is removed first, except for the kind "old": a copy of old content that a
// killed run left may be the only one, and stays. Returns 0, or the errno value of the failure
// (EEXIST when every slot is in use by a live run).
int CreateTemporaryAt(FileSystem& fs, FileHandle dir, std::string_view target_name,
                      std::string_view kind, TemporaryFile* out);

// Raises this process's limit of open files as far as the system lets it (once): staged
// temporary files stay open, and locked, until they have their final names.
void RaiseOpenFileLimit();

}  // namespace kormo
