#pragma once
// `check --fix` and the page's fix: the fixes of a diagnosis (doctor/fixes.h) written through the
// one plan for every write: every file they change planned together beneath the base file's
// folder (no link followed there; the base file itself as the author named it), then committed
// all or nothing.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "doctor/diagnose_character.h"
#include "text/file_system.h"

namespace kormo {

struct FixedFile {
  std::filesystem::path path;
  FileInfo as_read;  // the file as it was when read
  std::string old_bytes;
  std::string new_bytes;
};

// The files the fixes of `diagnosis` whose code `wanted` accepts would change, with their old and
// new bytes, in the diagnosis's order; files the fixes leave as they are are not listed. Throws
// EFOpenError when a file cannot be read.
std::vector<FixedFile> PlanFixes(const Diagnosis& diagnosis, const std::set<std::string>& wanted);

// Writes `files` all or nothing. Throws EPlanRefused (nothing written) when a file may not be
// written (a link below the base file's folder, a read-only file), EChangedAfterCheck when one
// changed since it was read, ECommitIncomplete, EStopped.
void WriteFixes(const Diagnosis& diagnosis, const std::vector<FixedFile>& files);

}  // namespace kormo
