#pragma once
// Everything under a folder, as a map from relative name to what stands there: a file's mode and
// bytes, a link's target, a folder's mode, a FIFO. Links are never followed, so comparing two
// snapshots shows any change, a write through a link included.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "temp_dir.h"

namespace kormo::testing {

using Tree = std::map<std::string, std::string>;

inline void SnapshotInto(const std::filesystem::path& root, const std::filesystem::path& rel,
                         Tree* out) {
  const std::filesystem::path path = rel.empty() ? root : root / rel;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  std::string entry;
  if (S_ISLNK(st.st_mode)) {
    entry = "link -> " + std::filesystem::read_symlink(path).string();
  } else if (S_ISDIR(st.st_mode)) {
    entry = std::string("folder ") + mode;
    // A folder this test made unreadable is still looked into by root; otherwise its mode says it.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path, ec)) {
      SnapshotInto(root, rel / e.path().filename(), out);
    }
  } else if (S_ISREG(st.st_mode)) {
    std::ifstream f(path, std::ios::binary);
    entry = std::string("file ") + mode + " " + (f ? ReadAll(f) : std::string("<unreadable>"));
  } else {
    entry = std::string("special ") + mode;
  }
  (*out)[rel.string()] = entry;
}

inline Tree Snapshot(const std::filesystem::path& root) {
  Tree tree;
  SnapshotInto(root, {}, &tree);
  return tree;
}

}  // namespace kormo::testing
