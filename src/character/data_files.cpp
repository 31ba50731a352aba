#include "character/data_files.h"

#include <cerrno>

#include "text/file_error.h"
#include "text/name_lookup.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

// The type of what `path` leads to; false when nothing is there.
bool TypeOf(const fs::path& path, FileType* type) {
  FileInfo info;
  const int error = CurrentFileSystem().Stat(path, &info);
  if (error == ENOENT || error == ENOTDIR) return false;
  if (error != 0) throw EFOpenError(path, SystemReason(error));
  *type = info.type;
  return true;
}

}  // namespace

FoundName FindName(const fs::path& folder, const fs::path& relative) {
  FoundName out;
  out.spelt = folder.empty() ? relative : folder / relative;
  if (TypeOf(out.spelt, &out.type)) {
    out.path = out.spelt;
    return out;
  }
  NameLookup lookup =
      LookUpName(folder.empty() ? fs::path(".") : folder, relative.generic_string());
  out.candidates = std::move(lookup.candidates);
  if (lookup.found.empty()) return out;
  // A name below the current folder is found as "./name": shown as the caller spelt it.
  if (folder.empty()) lookup.found = lookup.found.lexically_relative(".");
  if (!TypeOf(lookup.found, &out.type)) return out;
  out.path = std::move(lookup.found);
  out.other_spelling = true;
  return out;
}

}  // namespace kormo
