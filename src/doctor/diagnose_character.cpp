#include "doctor/diagnose_character.h"

#include <algorithm>
#include <array>
#include <optional>

#include "converter/convert_command.h"
#include "text/file_error.h"
#include "text/file_io.h"
#include "text/file_name.h"
#include "text/file_system.h"
#include "text/line_list.h"
#include "text/name_lookup.h"
#include "text/show_path.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBaseLines210 = 24;
// The keys of a 2.10 base file in their order: five, then those of the data files.
constexpr std::array<std::string_view, 5> kLeadingKeys = {"version", "name", "folder",
                                                          "defaultbitmap", "transparentbitmap"};
constexpr std::string_view kVersion210 = "210";

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Quoted(std::string_view cp932) { return "「" + Cp932ToUtf8(cp932) + "」"; }

enum class FileKind { kMissing, kRegular, kOther };

FileKind KindOf(const fs::path& path) {
  FileInfo info;
  if (CurrentFileSystem().Stat(path, &info) != 0) return FileKind::kMissing;
  return info.type == FileType::kRegular ? FileKind::kRegular : FileKind::kOther;
}

class Diagnoser {
 public:
  explicit Diagnoser(const DiagnosisProgress& progress) : progress_(progress) {}
  Diagnosis Run(const fs::path& base_file);

 private:
  // Adds a finding; `text` is the line's cp932 text for a finding with a line.
  void Add(const fs::path& path, std::optional<std::size_t> line, Severity severity,
           std::string_view code, std::string message, std::string_view text = {});
  void CheckBase200(const fs::path& path, const std::vector<std::string>& lines);
  void CheckBase210(const fs::path& path, const std::vector<std::string>& lines);
  void CheckDataFiles();
  void CheckDataFile(const fs::path& path, std::string_view bytes);

  void Progress(std::size_t done) const {
    if (progress_) progress_(done, 1 + data_.size());
  }

  const DiagnosisProgress& progress_;
  Diagnosis d_;
  fs::path base_path_;
  std::vector<std::string> base_lines_;
  // What the base file names: the folder with its line, and each data file's name with its line.
  struct Named {
    std::string_view key;
    std::string name;
    std::size_t line = 0;  // 1-based
  };
  std::optional<Named> folder_;
  std::vector<Named> data_;
  std::map<fs::path, std::size_t> file_order_;  // path -> index of the file's first finding
  std::size_t file_findings_ = 0;               // findings of the data file being checked
  bool file_capped_ = false;
};

void Diagnoser::Add(const fs::path& path, std::optional<std::size_t> line, Severity severity,
                    std::string_view code, std::string message, std::string_view text) {
  file_order_.try_emplace(path, file_order_.size());
  if (line) d_.line_texts.try_emplace({path, *line}, Cp932ToUtf8(text));
  d_.findings.push_back({path, line, severity, std::string(code), std::move(message)});
}

Diagnosis Diagnoser::Run(const fs::path& base_file) {
  d_.base_file = base_file;
  base_path_ = base_file;
  file_order_.emplace(base_file, 0);  // the base file's findings come first
  // Only a regular file is read: a pipe or a device could block or never end.
  if (KindOf(base_file) != FileKind::kRegular) throw EFOpenError(base_file);
  base_lines_ = SplitLines(ReadFileBytes(base_file));

  const bool kmc = AsciiLower(base_file.extension().native()) == ".kmc";
  const bool first_is_version =
      !base_lines_.empty() && AsciiLower(Trim(base_lines_[0])) == kLeadingKeys[0];
  d_.layout = kmc || first_is_version ? CharacterLayout::k210 : CharacterLayout::k200;
  if (d_.layout == CharacterLayout::k210) {
    CheckBase210(base_file, base_lines_);
  } else {
    CheckBase200(base_file, base_lines_);
  }
  CheckDataFiles();
  Progress(1 + data_.size());

  std::stable_sort(d_.findings.begin(), d_.findings.end(),
                   [this](const Finding& a, const Finding& b) {
                     const std::size_t fa = file_order_.at(a.path);
                     const std::size_t fb = file_order_.at(b.path);
                     if (fa != fb) return fa < fb;
                     return a.line.value_or(0) < b.line.value_or(0);
                   });
  return std::move(d_);
}

void Diagnoser::CheckBase200(const fs::path& path, const std::vector<std::string>& lines) {
  if (lines.size() < kMinBaseLines) {
    Add(path, std::nullopt, Severity::kError, "base-too-short",
        "人格基本ファイルの行数が足りません (" + std::to_string(lines.size()) + " 行、" +
            std::to_string(kMinBaseLines) + " 行以上必要)");
    return;
  }
  folder_ = Named{"folder", WithoutTrailingSeparator(lines[2]), 3};
  for (std::size_t i = 0; i < kDataKeys.size(); ++i) {
    data_.push_back({kDataKeys[i], lines[3 + i], 4 + i});
  }
}

void Diagnoser::CheckBase210(const fs::path& path, const std::vector<std::string>& lines) {
  std::vector<std::string_view> keys(kLeadingKeys.begin(), kLeadingKeys.end());
  keys.insert(keys.end(), kDataKeys.begin(), kDataKeys.end());
  if (lines.size() != kBaseLines210) {
    Add(path, std::nullopt, Severity::kError, "base-line-count",
        "人格基本ファイルは " + std::to_string(kBaseLines210) + " 行のはずですが、" +
            std::to_string(lines.size()) + " 行あります");
  }
  // Key lines and value lines alternate. Each key's value line (1-based), 0 while not seen.
  std::vector<std::size_t> value_line(keys.size(), 0);
  std::size_t last_order = 0;  // the highest place in the order of the keys seen so far
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    const std::string& key = lines[i];
    const auto k =
        static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
    if (k == keys.size()) {
      Add(path, i + 1, Severity::kError, "base-key-unknown", "知らないキー" + Quoted(key) + "です",
          key);
      continue;
    }
    if (value_line[k] != 0) {
      Add(path, i + 1, Severity::kError, "base-key-twice",
          "キー" + Quoted(key) + "が 2 度あります (先は " + std::to_string(value_line[k] - 1) +
              " 行目)",
          key);
      continue;
    }
    value_line[k] = i + 2;
    if (k < last_order) {
      Add(path, i + 1, Severity::kError, "base-key-order",
          "キー" + Quoted(key) + "の順番が違います (" + Quoted(keys[last_order]) + "より前のはず)",
          key);
    }
    last_order = std::max(last_order, k);
  }
  const auto value = [&](std::size_t k) -> std::string {
    const std::size_t line = value_line[k];
    return line != 0 && line <= lines.size() ? lines[line - 1] : std::string();
  };
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (value_line[k] == 0) {
      Add(path, std::nullopt, Severity::kError, "base-key-missing",
          "キー" + Quoted(keys[k]) + "がありません");
    }
  }
  if (value_line[0] != 0 && value(0) != kVersion210) {
    Add(path, value_line[0], Severity::kError, "base-version",
        "バージョンが" + Quoted(kVersion210) + "ではありません (" + Quoted(value(0)) + ")",
        value(0));
  }
  const std::size_t folder_key = 2;
  if (value_line[folder_key] != 0) {
    folder_ = Named{"folder", WithoutTrailingSeparator(value(folder_key)), value_line[folder_key]};
  }
  for (std::size_t i = 0; i < kDataKeys.size(); ++i) {
    const std::size_t k = kLeadingKeys.size() + i;
    if (value_line[k] != 0) data_.push_back({kDataKeys[i], value(k), value_line[k]});
  }
}

void Diagnoser::CheckDataFiles() {
  if (!folder_) return;
  const fs::path& base = base_path_;
  const std::string& base_line = [&]() -> const std::string& {
    static const std::string none;
    return folder_->line <= base_lines_.size() ? base_lines_[folder_->line - 1] : none;
  }();
  if (EscapesFolder(folder_->name)) {
    Add(base, folder_->line, Severity::kError, "name-escapes",
        "人格のフォルダの外を指す名前です: " + Cp932ToUtf8(folder_->name), base_line);
    return;
  }
  const fs::path base_dir = base.parent_path();
  const fs::path folder = ToHostPath(folder_->name);
  std::map<std::string, std::string_view> named;  // a folded name -> the first key naming it
  for (std::size_t k = 0; k < data_.size(); ++k) {
    Progress(1 + k);
    const Named& data = data_[k];
    const std::string& line_text =
        data.line <= base_lines_.size() ? base_lines_[data.line - 1] : data.name;
    if (data.name.empty()) {
      Add(base, data.line, Severity::kError, "data-name-empty",
          "データファイル" + std::string(data.key) + "の名前が空です", line_text);
      continue;
    }
    if (EscapesFolder(data.name)) {
      Add(base, data.line, Severity::kError, "name-escapes",
          "人格のフォルダの外を指す名前です: " + Cp932ToUtf8(data.name), line_text);
      continue;
    }
    // Compared as Windows compares names, on the decoded name: a cp932 trail byte is no letter.
    const fs::path relative = folder / ToHostPath(data.name);
    if (auto [it, added] =
            named.try_emplace(FoldNameCase(relative.lexically_normal().native()), data.key);
        !added) {
      Add(base, data.line, Severity::kWarning, "data-shared",
          std::string(it->second) + "と同じファイルを指しています", line_text);
      continue;
    }
    fs::path path = base_dir / relative;
    FileKind kind = KindOf(path);
    if (kind == FileKind::kMissing) {
      // A base file named without a folder lies in the current one, which a listing needs.
      const fs::path look_in = base_dir.empty() ? fs::path(".") : base_dir;
      const NameLookup lookup = LookUpName(look_in, relative.generic_string());
      if (!lookup.candidates.empty()) {
        std::string shown;
        for (const fs::path& candidate : lookup.candidates) {
          shown += (shown.empty() ? "" : ", ") +
                   ShowPath(candidate.lexically_relative(look_in).generic_string());
        }
        Add(base, data.line, Severity::kError, "name-case-several",
            "大文字と小文字だけが違うファイルが複数あるので、どれとも決められません: " + shown,
            line_text);
        continue;
      }
      if (lookup.found.empty()) {
        Add(base, data.line, Severity::kError, "data-missing",
            "データファイルが見つかりません: " + ShowPath(relative.generic_string()), line_text);
        continue;
      }
      path = base_dir.empty() ? lookup.found.lexically_normal() : lookup.found;
      kind = KindOf(path);
      Add(base, data.line, Severity::kWarning, "name-case",
          "大文字と小文字の違う " + ShowPath(path.filename()) +
              " しかありません (Windows では読めますが、Linux では読めません)",
          line_text);
    }
    if (kind != FileKind::kRegular) {
      Add(base, data.line, Severity::kError, "data-not-regular",
          "通常のファイルではありません: " +
              ShowPath(path.lexically_relative(base_dir).generic_string()),
          line_text);
      continue;
    }
    std::string bytes;
    try {
      bytes = ReadFileBytes(path);
    } catch (const EFileError& e) {
      Add(path, std::nullopt, Severity::kError, "data-unreadable", e.what());
      continue;
    }
    CheckDataFile(path, bytes);
  }
}

void Diagnoser::CheckDataFile(const fs::path& path, std::string_view bytes) {
  file_findings_ = 0;
  file_capped_ = false;
  const auto add_line = [&](std::size_t line, Problem&& p, std::string_view text) {
    if (file_capped_) return;
    if (++file_findings_ > kMaxFindingsPerFile) {
      file_capped_ = true;
      Add(path, std::nullopt, Severity::kNote, "too-many",
          "指摘が多すぎるので、このファイルは " + std::to_string(kMaxFindingsPerFile) +
              " 件で打ち切りました");
      return;
    }
    Add(path, line, p.severity, p.code, std::move(p.message), text);
  };

  if (bytes.empty()) {
    Add(path, std::nullopt, Severity::kWarning, "data-empty", "データファイルが空です");
    return;
  }
  const std::size_t nul = bytes.find('\0');
  const std::string_view text = bytes.substr(0, nul);
  if (text.substr(0, 9) == "encrypted") {
    Add(path, std::nullopt, Severity::kNote, "encrypted", "暗号化されているので、行は診断しません");
    return;
  }
  std::vector<Problem> problems;
  std::size_t line_no = 1;
  // The line the text ends in without a break: a NUL after it stands on that line.
  std::optional<std::string_view> open_line;
  std::size_t lone_lf = 0;
  std::size_t lone_cr = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const std::size_t end = FindLineBreak(text, i);
    const std::string_view line = text.substr(i, end - i);
    problems.clear();
    CheckDataLine(line, d_.layout, problems);
    for (Problem& p : problems) add_line(line_no, std::move(p), line);
    i = end;
    if (i < n && text[i] == '\r') {
      if (i + 1 < n && text[i + 1] == '\n') {
        i += 2;
      } else {
        ++lone_cr;
        ++i;
      }
    } else if (i < n) {
      ++lone_lf;
      ++i;
    } else {
      open_line = line;
    }
    ++line_no;
  }
  if (nul != std::string_view::npos) {
    // Otherwise the NUL begins a line of its own.
    const std::string_view line = open_line.value_or(std::string_view());
    add_line(open_line ? line_no - 1 : line_no,
             {Severity::kError, "nul",
              "NUL 文字があります (" + std::to_string(line.size() + 1) +
                  " バイト目)。エンジンはここから先を読みません"},
             line);
  }
  if (lone_cr + lone_lf > 0) {
    std::string which;
    if (lone_lf > 0) which += "LF だけ " + std::to_string(lone_lf) + " 行";
    if (lone_cr > 0)
      which +=
          (which.empty() ? "" : "、") + std::string("CR だけ ") + std::to_string(lone_cr) + " 行";
    Add(path, std::nullopt, Severity::kNote, "line-breaks",
        "改行が CR LF でない行があります (" + which + ")");
  }
}

}  // namespace

std::size_t Diagnosis::Count(Severity severity) const {
  return static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(),
                    [severity](const Finding& f) { return f.severity == severity; }));
}

Diagnosis DiagnoseCharacter(const fs::path& base_file, const DiagnosisProgress& progress) {
  return Diagnoser(progress).Run(base_file);
}

std::string SummaryText(const Diagnosis& diagnosis) {
  return "エラー " + std::to_string(diagnosis.Count(Severity::kError)) + " 件、警告 " +
         std::to_string(diagnosis.Count(Severity::kWarning)) + " 件、メモ " +
         std::to_string(diagnosis.Count(Severity::kNote)) + " 件";
}

}  // namespace kormo
