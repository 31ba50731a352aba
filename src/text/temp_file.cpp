#include "text/temp_file.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace kormo {
namespace {

constexpr std::string_view kMark = "~kormo-";
constexpr std::size_t kMaxName = 255;
constexpr std::string_view kKeptKind = "old";

// FNV-1a: a stable short stand-in for a name too long to repeat.
std::uint64_t HashOf(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Removes the temporary file `name` when it is a leftover: a regular file (a link or anything
// else at the name is not ours) that no live run holds locked. The lock is taken on the file
// itself, and the name is removed only while it still leads to that very file, so a run that has
// just renamed its file into place, or has just made a new one under the name, keeps it.
// True when the name is free now.
bool RemoveIfLeftover(FileSystem& fs, FileHandle dir, const std::string& name) {
  FileInfo at_name;
  if (const int error = fs.LinkStatAt(dir, name, &at_name); error != 0) return error == ENOENT;
  if (at_name.type != FileType::kRegular) return false;
  FileHandle file = -1;
  if (fs.OpenAt(dir, name, false, &file) != 0) return false;
  bool removed = false;
  FileInfo opened;
  if (fs.Lock(file) == 0 && fs.StatOpen(file, &opened) == 0 &&
      fs.LinkStatAt(dir, name, &at_name) == 0 && opened.SameFileAs(at_name)) {
    removed = fs.RemoveAt(dir, name) == 0;
  }
  fs.Close(file);
  return removed;
}

}  // namespace

std::string TemporaryName(std::string_view target_name, std::string_view kind, int slot) {
  const char digit[2] = {static_cast<char>('0' + slot), '\0'};
  std::string name;
  name.reserve(target_name.size() + kMark.size() + kind.size() + 2);
  name.append(".").append(target_name).append(kMark).append(kind).append(digit);
  if (name.size() <= kMaxName) return name;
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(HashOf(target_name)));
  name.assign(".").append(hash).append(kMark).append(kind).append(digit);
  return name;
}

int CreateTemporaryAt(FileSystem& fs, FileHandle dir, std::string_view target_name,
                      std::string_view kind, TemporaryFile* out) {
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    const std::string name = TemporaryName(target_name, kind, slot);
    FileHandle file = -1;
    int error = fs.CreateNewAt(dir, name, 0600, &file);
    // A leftover copy of old content may be the only one left: it is never taken away.
    if (error == EEXIST && kind != kKeptKind && RemoveIfLeftover(fs, dir, name)) {
      error = fs.CreateNewAt(dir, name, 0600, &file);
    }
    if (error == EEXIST) continue;  // in use by a live run, or not ours
    if (error != 0) return error;
    // Between making the file and locking it another run may have taken it for a leftover and
    // removed it: the name must still lead to this file once it is locked.
    int error_now = fs.Lock(file);
    // Where the file system has no locks, no other run can take the file for a leftover either
    // (taking one needs its lock), so it is used unlocked.
    if (error_now == ENOLCK || error_now == EOPNOTSUPP || error_now == EINVAL) error_now = 0;
    if (error_now == EWOULDBLOCK) {  // another run is taking it for a leftover: it goes
      fs.Close(file);
      continue;
    }
    FileInfo opened;
    FileInfo at_name;
    if (error_now == 0) error_now = fs.StatOpen(file, &opened);
    if (error_now == 0) {
      const int look = fs.LinkStatAt(dir, name, &at_name);
      if ((look == 0 && !opened.SameFileAs(at_name)) || look == ENOENT) {
        fs.Close(file);  // taken away meanwhile: the name is another's now, or free
        continue;
      }
      error_now = look;
    }
    if (error_now == 0) {
      out->name = name;
      out->handle = file;
      return 0;
    }
    fs.RemoveAt(dir, name);
    fs.Close(file);
    return error_now;
  }
  return EEXIST;
}

void RaiseOpenFileLimit() {
  static const bool raised = [] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return true;
  }();
  (void)raised;
}

}  // namespace kormo
