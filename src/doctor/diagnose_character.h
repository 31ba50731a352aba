#pragma once
// The diagnosis of a whole character: its base file (2.10 as Convert writes it, or 2.00) and the
// data files it names, each line of them checked. Reads files, writes nothing, and reports every
// problem as a finding with its file and line.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/finding.h"
#include "doctor/line_checks.h"

namespace kormo {

// A data file gives at most this many findings; then one note says the rest were left out.
inline constexpr std::size_t kMaxFindingsPerFile = 1000;

// "問題は見つかりませんでした" / "no problems found".
std::string NoFindingsText();

struct Diagnosis {
  std::filesystem::path base_file;
  CharacterLayout layout = CharacterLayout::k210;
  // The base file's findings first, then each data file's in the order of their keys; within a
  // file, those about the whole file first, then by line.
  std::vector<Finding> findings;
  // The text (UTF-8) of every line that has a finding, by the finding's path and line.
  std::map<std::pair<std::filesystem::path, std::size_t>, std::string> line_texts;

  std::size_t Count(Severity severity) const;
  bool HasErrors() const { return Count(Severity::kError) > 0; }
};

// Told how far a diagnosis has come: `done` of `total` files (the base file, then each data file).
using DiagnosisProgress = std::function<void(std::size_t done, std::size_t total)>;

// Diagnoses the character whose base file is `base_file`. A base file whose extension is ".kmc"
// or whose first line is "version" is read as 2.10, any other as 2.00. Throws EFOpenError when
// the base file cannot be read (a missing file, a folder, a device); a data file that cannot be
// read is a finding.
Diagnosis DiagnoseCharacter(const std::filesystem::path& base_file,
                            const DiagnosisProgress& progress = {});

// "エラー N 件、警告 M 件、メモ K 件"
std::string SummaryText(const Diagnosis& diagnosis);

}  // namespace kormo
