/*
 * Carries fixes to disk in two steps: PlanFixes patches the affected files in memory, and
 * WriteFixes puts the results into one WritePlan and commits them together. The FileInfo taken
 * before reading travels in FixedFile as `as_read` and links the two steps.
 */
#include "doctor/apply_fixes.h"

#include "doctor/fixes.h"
#include "text/file_io.h"
#include "text/file_system.h"
#include "text/write_plan.h"

namespace kormo {

namespace fs = std::filesystem;

std::vector<FixedFile> PlanFixes(const Diagnosis& diagnosis, const std::set<std::string>& wanted) {
  std::vector<FixedFile> out;
  for (const auto& [path, fixes] : FixesOf(diagnosis, wanted)) {
    FileInfo info;
    CurrentFileSystem().Stat(path, &info);  // before reading: the commit checks it is still so
    std::string old_bytes = ReadFileBytes(path);
    std::string new_bytes = FixText(old_bytes, fixes);
    if (new_bytes != old_bytes) {
      out.push_back({path, info, std::move(old_bytes), std::move(new_bytes)});
    }
  }
  return out;
}

void WriteFixes(const Diagnosis& diagnosis, const std::vector<FixedFile>& files) {
  if (files.empty()) return;
  const fs::path root = diagnosis.base_file.parent_path();
  WritePlan plan(root);
  std::vector<std::size_t> index;
  for (const FixedFile& f : files) {
    plan.AddInput(f.path, f.as_read);
    // Files other than the base file are planned relative to `root`: `root/hinata/word.kmd`
    // becomes `hinata/word.kmd`.
    index.push_back(f.path == diagnosis.base_file ? plan.AddNamedFile(f.path)
                                                  : plan.AddFile(f.path.lexically_relative(root)));
  }
  PlanCommit commit(plan);
  // `index[i]` belongs to `files[i]`, since the loop above filled it in the same order.
  for (std::size_t i = 0; i < files.size(); ++i) commit.Write(index[i], files[i].new_bytes);
  commit.Commit();
}

}  // namespace kormo
