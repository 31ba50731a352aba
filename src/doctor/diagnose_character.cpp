/*
 * Diagnoses a character from its base file and returns the findings in reading order. The base
 * file is read first and its layout is judged from its lines; the check for that layout records
 * the folder and data file names, which the data file step then looks up on disk and checks line
 * by line. A 2.00 base file with enough lines also goes through a dry run of Convert, after the
 * other checks because it asks whether they found errors. Findings from all steps pass through one
 * method that merges repeats and caps the number per file. Trouble opening the base file is thrown
 * to the caller, while trouble with a data file becomes a finding and the other files are still
 * checked.
 */
#include "doctor/diagnose_character.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <set>
#include <tuple>

#include "character/base_file.h"
#include "character/data_files.h"
#include "converter/convert_command.h"
#include "converter/gif_rule.h"
#include "core/crypt.h"
#include "doctor/whole_file.h"
#include "text/ascii.h"
#include "text/cp932.h"
#include "text/file_error.h"
#include "text/file_io.h"
#include "text/file_name.h"
#include "text/file_system.h"
#include "text/line_list.h"
#include "text/message_language.h"
#include "text/name_lookup.h"
#include "text/show_path.h"
#include "text/trim.h"
#include "text/write_plan.h"
#include "text/utf8.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

// A relative path as findings show it: "/" between its parts, a run of them written once. Spelt
// out here because standard libraries differ on whether a path's generic form does that.
std::string SlashedOnce(const fs::path& path) {
  // "a//b" comes out as "a/b": the second slash is dropped because the output already ends in one.
  // A leading slash is kept, and testing for an empty output first keeps back() off an empty
  // string.
  std::string out;
  for (const char c : path.native()) {
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  }
  return out;
}

// Takes cp932 bytes, as the base file holds them, not UTF-8. The ASCII key names passed in read
// the same in both.
std::string Quoted(std::string_view cp932) {
  return Msg("「" + Cp932ToUtf8(cp932) + "」", "'" + Cp932ToUtf8(cp932) + "'");
}

// Relies on DecodeCp932 leaving a unit from 0xDC00 to 0xDCFF for a byte it cannot decode. No cp932
// character lies outside the basic plane, so a proper surrogate pair cannot be mistaken for one.
bool HasNoCharacter(std::string_view cp932) {
  const std::u16string wide = DecodeCp932(cp932);
  return std::any_of(wide.begin(), wide.end(),
                     [](char16_t c) { return c >= 0xDC00 && c <= 0xDCFF; });
}

// Counts UTF-16 units of the decoded text, not bytes: a kana of two bytes followed by ".bmp" is 5
// columns, not 6. Callers add 1 to get the column just past the text.
std::size_t Columns(std::string_view cp932) { return DecodeCp932(cp932).size(); }

// Before a name in the base file that leads out of the character's folder.
std::string OutsideName() {
  return Msg("人格のフォルダの外を指す名前です: ",
             "a name leading out of the character's folder: ");
}

// Before a reason Convert gives for refusing a run, in its own words.
std::string ConvertRefuses() {
  return Msg("Convert (kormo-cli convert) はこう言って中止します: ",
             "Convert (kormo-cli convert) stops, saying: ");
}

// Convert's report is not wanted here, only the reasons it refuses a run.
class RefusalsOnly final : public ConvertPort {
 public:
  // Filled in the order Convert reports them. The list lives in the port, so it is still there
  // after ConvertCharacter ends in an exception.
  std::vector<ConvertRefusal> refusals;

  void AppendReport(std::string_view) override {}
  void AppendFindings(std::span<const Finding>) override {}
  // Questions are answered with no, since nobody is there to ask during a diagnosis.
  bool Confirm(std::string_view) override { return false; }
  void ShowMessage(std::string_view) override {}
  void Refused(const ConvertRefusal& refusal) override { refusals.push_back(refusal); }
};

// Serves a single run: the members gather the state of one base file, and Run moves the result out
// at its end.
class Diagnoser {
 public:
  explicit Diagnoser(const DiagnosisProgress& progress) : progress_(progress) {}
  Diagnosis Run(const fs::path& base_file);

 private:
  // Left at its defaults it means the whole file. Line and columns count from 1, columns are
  // characters of the decoded line, and end_column lies one past the last marked character.
  struct Where {
    std::optional<std::size_t> line;
    std::size_t column = 0;
    std::size_t end_column = 0;
  };
  // Adds a finding; `text` is the line's cp932 text for a finding with a line. The same code and
  // message again in the same file merges into the first, which counts the lines.
  void Add(const fs::path& path, Where where, Severity severity, std::string_view code,
           std::string message, std::string_view text = {});
  // Reports what concerns a whole file (a BOM, a NUL, UTF-8, line breaks); the facts' text is
  // what to diagnose line by line.
  WholeFileFacts CheckWholeFile(const fs::path& path, std::string_view bytes);
  // Both base checks leave folder_ and data_ behind for CheckDataFiles, so one of them has to run
  // before it.
  void CheckBase200(const fs::path& path, const std::vector<std::string>& lines);
  void CheckBase210(const fs::path& path, const std::vector<std::string>& lines);
  // A name value of the base file on `line` (1-based): not Shift_JIS, ending in blanks.
  void CheckNameValue(std::size_t line, bool file_name);
  void CheckDataFiles();
  // What Convert would refuse of this 2.00 character.
  void CheckConvertPlan();
  // The character's folder, found: empty when the data files cannot be looked for.
  std::optional<fs::path> FindFolder(const fs::path& base_dir);
  void CheckDataFile(const fs::path& path, std::string_view bytes);

  // The total is the base file plus the named data files, so it holds once data_ is filled. With 3
  // data files the calls are (1, 4), (2, 4), (3, 4) and, at the end of Run, (4, 4).
  void Progress(std::size_t done) const {
    if (progress_) progress_(done, 1 + data_.size());
  }
  const std::string& BaseLine(std::size_t line) const {
    static const std::string none;
    return line >= 1 && line <= base_lines_.size() ? base_lines_[line - 1] : none;
  }

  // A reference to the caller's callback, which must outlive this object.
  const DiagnosisProgress& progress_;
  Diagnosis d_;
  fs::path base_path_;
  std::vector<std::string> base_lines_;
  bool base_utf8_ = false;  // the base file's text was UTF-8: its names are not looked at again
  bool base_cut_ = false;   // a NUL ended the base file early
  // What the base file names: the folder with its line, and each data file's name with its line.
  struct Named {
    // A view of a literal or of an entry of kDataKeys, so nothing here has to own it.
    std::string_view key;
    std::string name;
    std::size_t line = 0;  // 1-based
  };
  // Stays empty when the base file is too short or gives no folder value; the data files are then
  // not looked for.
  std::optional<Named> folder_;
  // In the order of kDataKeys, but a 2.10 key without a value line is left out. An index into this
  // list is therefore not an index into the keys, which is why each entry carries its key.
  std::vector<Named> data_;
  std::map<fs::path, std::size_t> file_order_;  // path -> index of the file's first finding
  // (path, code, message) -> the index in d_.findings of the finding the others merge into.
  std::map<std::tuple<fs::path, std::string, std::string>, std::size_t> merged_;
  // Findings of each file, merged ones once; a file in `capped_` gives no more.
  std::map<fs::path, std::size_t> file_findings_;
  std::set<fs::path> capped_;
};

// The checks run in a fixed order: merge a repeat, drop what a capped file still gives, apply the
// cap, then store. Merging first lets repeats of a stored finding go on gathering lines after the
// file has reached its cap.
void Diagnoser::Add(const fs::path& path, Where where, Severity severity, std::string_view code,
                    std::string message, std::string_view text) {
  // The entry is made before it is known whether the finding will be stored, and its index is
  // right only if the next push_back is this finding. Both early exits below therefore erase it
  // again. The key copies the message, which is moved away further down.
  const auto [it, added] =
      merged_.try_emplace({path, std::string(code), message}, d_.findings.size());
  if (!added) {
    Finding& first = d_.findings[it->second];
    if (where.line) first.more_lines.push_back(*where.line);
    return;
  }
  if (capped_.contains(path)) {
    merged_.erase(it);
    return;
  }
  // The first finding over the limit is replaced by the note that the file was cut off. The note
  // is pushed directly, since going through Add would meet the cap itself. Having no line, it
  // sorts ahead of the file's findings that have one.
  if (++file_findings_[path] > kMaxFindingsPerFile) {
    merged_.erase(it);
    capped_.insert(path);
    d_.findings.push_back(
        {path, std::nullopt, Severity::kNote, "too-many",
         Msg("指摘が多すぎるので、このファイルは " + std::to_string(kMaxFindingsPerFile) +
                 " 件で打ち切りました",
             "too many findings: this file's stop at " + std::to_string(kMaxFindingsPerFile))});
    return;
  }
  // A file takes its place when its first finding is stored, and later calls leave that place
  // alone. The sort in Run looks paths up with at(), so a path absent from this map would throw
  // there.
  file_order_.try_emplace(path, file_order_.size());
  // Several findings on one line share one text, stored as UTF-8 at the first of them.
  if (where.line) d_.line_texts.try_emplace({path, *where.line}, Cp932ToUtf8(text));
  Finding f{path, where.line, severity, std::string(code), std::move(message)};
  // A finding with a line marks at least one column, so an empty line still has something to show:
  // columns 1 to 1 become 1 to 2. Without a line both stay 0.
  f.column = where.line ? std::max<std::size_t>(where.column, 1) : 0;
  f.end_column = where.line ? std::max(where.end_column, f.column + 1) : 0;
  d_.findings.push_back(std::move(f));
}

// Serves the base file and the data files alike. Line numbers here refer to facts.text, the same
// text the caller then splits into lines, so both sets of findings agree on their numbering.
WholeFileFacts Diagnoser::CheckWholeFile(const fs::path& path, std::string_view bytes) {
  WholeFileFacts facts = LookAtWholeFile(bytes);
  const auto line = [&facts](std::size_t n) { return LineOfText(facts.text, n); };
  if (facts.bom) {
    Add(path, {1, 1, 2}, Severity::kError, "bom",
        Msg("先頭に UTF-8 の BOM (EF BB BF) があります",
            "the file starts with a UTF-8 byte-order mark (EF BB BF)"),
        line(1));
  }
  if (facts.nul) {
    Add(path, {facts.nul->line, facts.nul->column, facts.nul->column + 1}, Severity::kError, "nul",
        Msg("NUL 文字があります。エンジンはここから先を読みません",
            "a NUL character: the engine reads nothing after it"),
        line(facts.nul->line));
  }
  if (facts.utf8) {
    Add(path, {facts.utf8->line, facts.utf8->column, facts.utf8->column + 1}, Severity::kError,
        "utf8",
        Msg("UTF-8 で保存されています。エンジンが読むのは Shift_JIS (CP932) です",
            "saved as UTF-8; the engine reads Shift_JIS (CP932)"),
        line(facts.utf8->line));
  }
  // One finding covers the whole file instead of one per line. With 3 lone LFs and 2 lone CRs the
  // English message says "3 with LF alone, 2 with CR alone" and names the first such line.
  if (facts.lone_lf + facts.lone_cr > 0) {
    std::string which;
    if (facts.lone_lf > 0) {
      which += Msg("LF だけ " + std::to_string(facts.lone_lf) + " 行",
                   std::to_string(facts.lone_lf) + " with LF alone");
    }
    if (facts.lone_cr > 0) {
      // The separator is written only when the LF part is already there, so a file with lone CRs
      // alone does not start with a comma.
      which += (which.empty() ? "" : Msg("、", ", ")) +
               Msg("CR だけ " + std::to_string(facts.lone_cr) + " 行",
                   std::to_string(facts.lone_cr) + " with CR alone");
    }
    const std::string first = std::to_string(facts.first_odd_break);
    Add(path, {facts.first_odd_break, 1, 1}, Severity::kNote, "line-breaks",
        Msg("改行が CR LF でない行があります (" + which + "。最初は " + first + " 行目)",
            "lines not ended by CR LF (" + which + "; the first is line " + first + ")"),
        line(facts.first_odd_break));
  }
  return facts;
}

// Throws EFOpenError when the base file cannot be looked up or is no regular file, as there is
// nothing to diagnose without it. The order of the steps matters: the base check names the files,
// the data check reads them, and the Convert check looks at the errors so far.
Diagnosis Diagnoser::Run(const fs::path& base_file) {
  d_.base_file = base_file;
  base_path_ = base_file;
  file_order_.emplace(base_file, 0);  // the base file's findings come first
  // Only a regular file is read: a pipe or a device could block or never end.
  // The reason goes with the refusal: a missing name, a denied folder, a folder given as a file.
  FileInfo info;
  if (const int error = CurrentFileSystem().Stat(base_file, &info); error != 0) {
    throw EFOpenError(base_file, SystemReason(error));
  }
  if (info.type != FileType::kRegular) {
    throw EFOpenError(base_file,
                      info.type == FileType::kDirectory ? SystemReason(EISDIR) : NotARegularFile());
  }
  const WholeFileFacts facts = CheckWholeFile(base_file, ReadFileBytes(base_file));
  // These flags must be set before the layout checks, which use them to keep quiet about trouble
  // that the UTF-8 or NUL finding already explains.
  base_utf8_ = facts.utf8.has_value();
  base_cut_ = facts.nul.has_value();
  base_lines_ = SplitLines(facts.text);

  // Compared in lower case, so ".KMC" counts too.
  const bool kmc = AsciiLower(base_file.extension().native()) == ".kmc";
  // The content decides the layout, not the extension; a 2.00 file named .kmc is still checked as
  // 2.00 and gets a warning about its name.
  d_.layout = IsBase210(base_lines_) ? CharacterLayout::k210 : CharacterLayout::k200;
  if (d_.layout == CharacterLayout::k210) {
    CheckBase210(base_file, base_lines_);
  } else {
    if (kmc) {
      Add(base_file, {}, Severity::kWarning, "layout-200-kmc",
          Msg("拡張子は .kmc ですが、中身は 2.00 の人格基本ファイルです。拡張子を .txt に戻して "
              "Convert で 2.10 に変換してください",
              "named .kmc, but a 2.00 base file: rename it to .txt and convert it to 2.10 with "
              "Convert"));
    } else {
      Add(base_file, {}, Severity::kNote, "layout-200",
          Msg("2.00 の人格基本ファイルです。Convert (kormo-cli convert) で 2.10 "
              "に変換してください。データファイルは変換で人の目が要るところだけを診断します",
              "a 2.00 base file: convert it to 2.10 with Convert (kormo-cli convert); the data "
              "files are checked only where the conversion needs a person's eye"));
    }
    CheckBase200(base_file, base_lines_);
  }
  CheckDataFiles();
  // A shorter file already has its base-too-short error, and a dry run on it would add nothing.
  if (d_.layout == CharacterLayout::k200 && base_lines_.size() >= kMinBaseLines) {
    CheckConvertPlan();
  }
  // Reports the end even when CheckDataFiles returned early without reporting any step.
  Progress(1 + data_.size());

  std::stable_sort(d_.findings.begin(), d_.findings.end(),
                   [this](const Finding& a, const Finding& b) {
                     const std::size_t fa = file_order_.at(a.path);
                     const std::size_t fb = file_order_.at(b.path);
                     return std::tuple(fa, a.line.value_or(0), a.column) <
                            std::tuple(fb, b.line.value_or(0), b.column);
                   });
  // Leaves d_ moved from, so Run cannot be called a second time on the same object.
  return std::move(d_);
}

void Diagnoser::CheckNameValue(std::size_t line, bool file_name) {
  const std::string& value = BaseLine(line);
  if (!base_utf8_ && HasNoCharacter(value)) {
    Add(base_path_, {line, 1, Columns(value) + 1}, Severity::kError, "name-encoding",
        Msg("Shift_JIS の文字でないバイトがあります (UTF-8 で書いた名前ではありませんか): ",
            "bytes that are no Shift_JIS character (a name written in UTF-8?): ") +
            Cp932ToUtf8(value),
        value);
  }
  // Set for values that name a file or folder. The character's own name may end in blanks without
  // a finding.
  if (file_name) {
    const std::string trimmed = TrimRight(value);
    // With "face.txt" and two blanks, the trimmed name has 8 columns and the value 10, so columns
    // 9 to 11 are marked and the message says 2 bytes. A value of blanks alone is passed over
    // here; for a data file CheckDataFiles reports it as an empty name.
    if (!trimmed.empty() && trimmed.size() < value.size()) {
      Add(base_path_, {line, Columns(trimmed) + 1, Columns(value) + 1}, Severity::kWarning,
          "name-trailing-blank",
          Msg("名前" + Quoted(trimmed) + "の後ろに空白があります (" +
                  std::to_string(value.size() - trimmed.size()) + " バイト)",
              "the name " + Quoted(trimmed) + " is followed by blanks (" +
                  std::to_string(value.size() - trimmed.size()) + " bytes)"),
          value);
    }
  }
}

void Diagnoser::CheckBase200(const fs::path& path, const std::vector<std::string>& lines) {
  const std::optional<Base200> base = ReadBase200(lines);
  // Returns before folder_ and data_ are set, so a base file that is too short gives no findings
  // about its data files.
  if (!base) {
    Add(path, {}, Severity::kError, "base-too-short",
        std::string(kTooShortText) +
            Msg(" (" + std::to_string(lines.size()) + " 行、" + std::to_string(kMinBaseLines) +
                    " 行以上必要)",
                " (" + std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines") +
                    ", at least " + std::to_string(kMinBaseLines) + " needed)"));
    return;
  }
  // Findings count lines from 1.
  CheckNameValue(kNameLine200 + 1, false);
  // The constants for 2.00 lines are indices from 0, while CheckNameValue and the findings count
  // from 1.
  CheckNameValue(kFolderLine200 + 1, true);
  // Windows opens a name without its trailing blanks; the blanks have a finding of their own.
  folder_ = Named{"folder", WithoutTrailingSeparator(TrimRight(lines[kFolderLine200])),
                  kFolderLine200 + 1};
  for (std::size_t i = 0; i < kDataFileCount; ++i) {
    CheckNameValue(kFirstDataLine200 + 1 + i, true);
    // The data file names stand on consecutive lines in the order of kDataKeys, so the same i
    // serves the key, the name and the line.
    data_.push_back({kDataKeys[i], base->data_names[i], kFirstDataLine200 + 1 + i});
  }
  // The image's name is checked for its spelling only; unlike the data files it is not looked up
  // on disk here.
  CheckNameValue(kBitmapLine200 + 1, true);
  if (base->balloon) {
    const std::string& first = lines[kFirstBalloonLine200];
    Add(path, {kFirstBalloonLine200 + 1, 1, Columns(first) + 1}, Severity::kNote, "balloon",
        Msg("吹き出しの設定 (12-14 行目) は 2.10 に引き継がれません。吹き出しの仕様は"
            "リファレンスで確認してください",
            "the balloon settings (lines 12-14) do not carry over to 2.10; see the reference for "
            "2.10's balloons"),
        first);
  }
}

// First pairs the lines into keys and values and reports what is wrong with that structure, then
// checks the values found. A key whose value line is still 0 after the first pass is skipped in
// the second, so a broken structure does not bring follow-up findings about empty values.
void Diagnoser::CheckBase210(const fs::path& path, const std::vector<std::string>& lines) {
  const auto& keys = kKeys210;
  bool structure_named = false;  // a finding already says why the line count is off
  // Key lines and value lines alternate. Each key's value line (1-based), 0 while not seen.
  std::vector<std::size_t> value_line(keys.size(), 0);
  std::vector<bool> key_seen(keys.size(), false);
  std::size_t last_order = 0;  // the highest place in the order of the keys seen so far
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    const std::string& key = lines[i];
    const Where where{i + 1, 1, Columns(key) + 1};
    const KeyOnLine found = FindKey210(key);
    const std::size_t k = found.index;
    // An index equal to the number of keys means no key matched. One stray line shifts the pairs
    // after it, so values are then read as keys; that is why an unknown key also silences the line
    // count finding.
    if (k == keys.size()) {
      Add(path, where, Severity::kError, "base-key-unknown",
          Msg("知らないキー" + Quoted(key) + "です", "unknown key " + Quoted(key)), key);
      structure_named = true;
      continue;
    }
    // The key was still recognised, so there is no continue: its value gets checked and the key is
    // not reported as missing as well.
    if (found.full_width) {
      Add(path, where, Severity::kError, "base-key-fullwidth",
          Msg("キー" + Quoted(key) + "が全角で書かれています (半角の「" + std::string(keys[k]) +
                  "」のはず)",
              "the key " + Quoted(key) + " is written in full-width letters (meant: '" +
                  std::string(keys[k]) + "')"),
          key);
    }
    // The first occurrence keeps its value and the second pair is ignored. value_line[k] cannot be
    // 0 here: a key without a value is on the last line, so no second one can follow it. The key's
    // own line is the one before its value.
    if (key_seen[k]) {
      Add(path, where, Severity::kError, "base-key-twice",
          Msg("キー" + Quoted(keys[k]) + "が 2 度あります (先は " +
                  std::to_string(value_line[k] - 1) + " 行目)",
              "the key " + Quoted(keys[k]) + " is given twice (first on line " +
                  std::to_string(value_line[k] - 1) + ")"),
          key);
      structure_named = true;
      continue;
    }
    // Set before the test for a value line, so that a key at the very end is reported for its
    // missing value and not also as a missing key.
    key_seen[k] = true;
    if (i + 1 >= lines.size()) {
      Add(path, where, Severity::kError, "base-value-missing",
          Msg("キー" + Quoted(keys[k]) + "の値の行がありません (ファイルがこの行で終わっています)",
              "the key " + Quoted(keys[k]) + " has no value line (the file ends on this line)"),
          key);
      structure_named = true;
      continue;
    }
    value_line[k] = i + 2;
    // Compared with the highest place so far, not with the key just before. For keys at places 0,
    // 3, 1, 2 both 1 and 2 are reported as belonging before 3, while 3 itself is not. Equal places
    // cannot occur, as a repeated key has already left the loop.
    if (k < last_order) {
      Add(path, where, Severity::kError, "base-key-order",
          Msg("キー" + Quoted(keys[k]) + "の順番が違います (" + Quoted(keys[last_order]) +
                  "より前のはず)",
              "the key " + Quoted(keys[k]) + " is out of order (it comes before " +
                  Quoted(keys[last_order]) + ")"),
          key);
    }
    last_order = std::max(last_order, k);
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    // Keys after a NUL are lost because of the NUL, which is named already.
    if (!key_seen[k] && !base_cut_) {
      Add(path, {}, Severity::kError, "base-key-missing",
          Msg("キー" + Quoted(keys[k]) + "がありません",
              "the key " + Quoted(keys[k]) + " is missing"));
      structure_named = true;
    }
  }
  if (lines.size() != kBaseLines210 && !structure_named && !base_cut_) {
    Add(path, {}, Severity::kError, "base-line-count",
        Msg("人格基本ファイルは " + std::to_string(kBaseLines210) + " 行のはずですが、" +
                std::to_string(lines.size()) + " 行あります",
            "a base file has " + std::to_string(kBaseLines210) + " lines; this one has " +
                std::to_string(lines.size())));
  }
  // A key without a value line would read as an empty string here, so the uses below test
  // value_line for 0 first and do not take an absent value for an empty one.
  const auto value = [&](std::size_t k) -> const std::string& { return BaseLine(value_line[k]); };
  if (value_line[kVersionKey] != 0 && value(kVersionKey) != kVersion210) {
    const std::string& version = value(kVersionKey);
    Add(path, {value_line[kVersionKey], 1, Columns(version) + 1}, Severity::kError, "base-version",
        Msg("バージョンが" + Quoted(kVersion210) + "ではありません (" + Quoted(version) + ")",
            "the version is not " + Quoted(kVersion210) + " (" + Quoted(version) + ")"),
        version);
  }
  if (value_line[kNameKey] != 0) CheckNameValue(value_line[kNameKey], false);
  if (value_line[kFolderKey] != 0) {
    CheckNameValue(value_line[kFolderKey], true);
    folder_ = Named{"folder", WithoutTrailingSeparator(TrimRight(value(kFolderKey))),
                    value_line[kFolderKey]};
  }
  if (const std::size_t line = value_line[kBitmapKey]; line != 0) {
    CheckNameValue(line, true);
    const std::string& bitmap = value(kBitmapKey);
    // Asks the converter's own rule whether it would change the name, so the diagnosis and the
    // conversion agree on what counts as a .gif image.
    if (ReplaceGifWithBmp(bitmap) != bitmap) {
      const std::size_t at = AsciiLower(bitmap).rfind(".gif");
      // at is a byte offset and has to be turned into a column. For a name of one two-byte kanji
      // and ".gif", at is 2, but the text before it is 1 column, so columns 2 to 6 are marked.
      const std::size_t column = Columns(std::string_view(bitmap).substr(0, at)) + 1;
      Add(path, {line, column, column + 4}, Severity::kWarning, "base-gif",
          Msg("defaultbitmap の画像" + Quoted(bitmap) + "が .gif のままです (2.10 は .bmp)",
              "the defaultbitmap image " + Quoted(bitmap) + " is still a .gif (2.10 reads .bmp)"),
          bitmap);
    }
  }
  if (const std::size_t line = value_line[kTransparentKey]; line != 0) {
    const std::string& v = value(kTransparentKey);
    // The comparison is exact, so "True" is reported too.
    if (v != "true" && v != "false") {
      Add(path, {line, 1, Columns(v) + 1}, Severity::kError, "base-transparent",
          Msg("transparentbitmap の値" + Quoted(v) + "が true でも false でもありません",
              "the transparentbitmap value " + Quoted(v) + " is neither true nor false"),
          v);
    }
  }
  for (std::size_t i = 0; i < kDataKeys.size(); ++i) {
    const std::size_t k = kFirstDataKey + i;
    // The missing key or value has its finding already, so the entry is left out instead of being
    // added with an empty name.
    if (value_line[k] == 0) continue;
    CheckNameValue(value_line[k], true);
    data_.push_back({kDataKeys[i], value(k), value_line[k]});
  }
}

// Needs folder_ to be set. Whenever it returns nothing it has added the finding that says why, so
// the caller can simply stop.
std::optional<fs::path> Diagnoser::FindFolder(const fs::path& base_dir) {
  const std::string& line_text = BaseLine(folder_->line);
  const Where where{folder_->line, 1, Columns(line_text) + 1};
  // Tested before the disk is touched, so a name leading out of the folder is not even looked up.
  if (EscapesFolder(folder_->name)) {
    Add(base_path_, where, Severity::kError, "name-escapes",
        OutsideName() + Cp932ToUtf8(folder_->name), line_text);
    return std::nullopt;
  }
  // An empty name stands for the base file's own folder, which is itself an empty path when the
  // base file was given without one.
  if (folder_->name.empty()) return base_dir;
  const fs::path relative = ToHostPath(folder_->name);
  FoundName found;
  try {
    found = FindName(base_dir, relative);
  } catch (const EFileError& e) {
    Add(base_path_, where, Severity::kError, "folder-missing", e.what(), line_text);
    return std::nullopt;
  }
  // Has to come before the general test below, which would call the folder missing although
  // something of that exact name is there.
  if (!found.path.empty() && !found.other_spelling && found.type != FileType::kDirectory) {
    Add(base_path_, where, Severity::kError, "folder-missing",
        Msg("人格のフォルダ " + ShowPath(SlashedOnce(relative)) + " がフォルダではありません",
            "the character's folder " + ShowPath(SlashedOnce(relative)) + " is no folder"),
        line_text);
    return std::nullopt;
  }
  // A base file named without a folder lies in the current one.
  const fs::path look_in = base_dir.empty() ? fs::path(".") : base_dir;
  if (!found.candidates.empty()) {
    std::string shown;
    for (const fs::path& candidate : found.candidates) {
      shown += (shown.empty() ? "" : ", ") +
               ShowPath(SlashedOnce(candidate.lexically_relative(look_in)));
    }
    Add(base_path_, where, Severity::kError, "name-case-several",
        Msg("大文字と小文字だけが違うフォルダが複数あるので、どれとも決められません: ",
            "several folders differ only in letter case, so none is chosen: ") +
            shown,
        line_text);
    return std::nullopt;
  }
  // Also reached by a file whose name differs from the folder's in letter case: what is there is
  // no folder, so the folder counts as missing.
  if (found.path.empty() || found.type != FileType::kDirectory) {
    Add(base_path_, where, Severity::kError, "folder-missing",
        Msg("人格のフォルダ " + ShowPath(SlashedOnce(relative)) +
                " がありません。データファイルは 1 つも読めません",
            "the character's folder " + ShowPath(SlashedOnce(relative)) +
                " is missing: no data file can be read"),
        line_text);
    return std::nullopt;
  }
  // Only a warning: the folder found is still used, so its data files get their diagnosis on a
  // system that tells letter case apart.
  if (found.other_spelling) {
    Add(base_path_, where, Severity::kWarning, "folder-case",
        Msg("大文字と小文字の違うフォルダ " +
                ShowPath(SlashedOnce(found.path.lexically_relative(look_in))) +
                " しかありません (Windows では読めますが、Linux では読めません)",
            "only the folder " + ShowPath(SlashedOnce(found.path.lexically_relative(look_in))) +
                " differs in letter case (Windows reads it, Linux does not)"),
        line_text);
  }
  return found.path;
}

// Takes the names one at a time through a chain of tests; the first one that fails adds its
// finding and moves on to the next name. Trouble with a name goes to its line in the base file,
// trouble with reading goes to the data file itself.
void Diagnoser::CheckDataFiles() {
  if (!folder_) return;
  const fs::path base_dir = base_path_.parent_path();
  const std::optional<fs::path> folder = FindFolder(base_dir);
  if (!folder) return;
  std::map<std::string, std::string_view> named;  // a folded name -> the first key naming it
  for (std::size_t k = 0; k < data_.size(); ++k) {
    Progress(1 + k);
    const Named& data = data_[k];
    const std::string& line_text = BaseLine(data.line);
    const Where where{data.line, 1, Columns(line_text) + 1};
    // Windows opens a name without its trailing blanks; the blanks have a finding of their own.
    const std::string name = TrimRight(data.name);
    if (name.empty()) {
      Add(base_path_, where, Severity::kError, "data-name-empty",
          Msg("データファイル" + std::string(data.key) + "の名前が空です",
              "the data file " + std::string(data.key) + " has an empty name"),
          line_text);
      continue;
    }
    if (EscapesFolder(name)) {
      Add(base_path_, where, Severity::kError, "name-escapes", OutsideName() + Cp932ToUtf8(name),
          line_text);
      continue;
    }
    // Compared as Windows compares names, on the decoded name: a cp932 trail byte is no letter.
    const fs::path relative = ToHostPath(name);
    // "Face.txt" and "./face.txt" give the same key here. The second one gets a warning and is
    // skipped, so the file's lines are not diagnosed twice. The name is recorded before the file
    // is looked for, so a missing file named twice is reported as missing once.
    if (auto [it, added] =
            named.try_emplace(FoldNameCase(relative.lexically_normal().native()), data.key);
        !added) {
      Add(base_path_, where, Severity::kWarning, "data-shared",
          Msg(std::string(it->second) + "と同じファイルを指しています",
              "the same file as " + std::string(it->second)),
          line_text);
      continue;
    }
    // The path as seen from the base file's folder, for messages: with the base file in /c and the
    // data in /c/mini, face.txt is shown as mini/face.txt. The lookup itself uses folder and
    // relative.
    const fs::path shown_relative = folder->lexically_relative(base_dir) / relative;
    FoundName found;
    try {
      found = FindName(*folder, relative);
    } catch (const EFileError& e) {
      // Nothing was found that could give a path, so the finding goes to the path the file should
      // have had.
      Add(*folder / relative, {}, Severity::kError, "data-unreadable", e.what());
      continue;
    }
    if (!found.candidates.empty()) {
      std::string shown;
      for (const fs::path& candidate : found.candidates) {
        shown += (shown.empty() ? "" : ", ") +
                 ShowPath(SlashedOnce(candidate.lexically_relative(*folder)));
      }
      Add(base_path_, where, Severity::kError, "name-case-several",
          Msg("大文字と小文字だけが違うファイルが複数あるので、どれとも決められません: ",
              "several files differ only in letter case, so none is chosen: ") +
              shown,
          line_text);
      continue;
    }
    if (found.path.empty()) {
      Add(base_path_, where, Severity::kError, "data-missing",
          Msg("データファイルが見つかりません: ", "the data file is missing: ") +
              ShowPath(SlashedOnce(shown_relative)),
          line_text);
      continue;
    }
    const fs::path& path = found.path;
    // The file that was found is still read and checked after this warning.
    if (found.other_spelling) {
      Add(base_path_, where, Severity::kWarning, "name-case",
          Msg("大文字と小文字の違う " + ShowPath(path.filename()) +
                  " しかありません (Windows では読めますが、Linux では読めません)",
              "only " + ShowPath(path.filename()) +
                  " differs in letter case (Windows reads it, Linux does not)"),
          line_text);
    }
    // Tested before reading, because reading a pipe or a device could block or never end.
    if (found.type != FileType::kRegular) {
      Add(base_path_, where, Severity::kError, "data-not-regular",
          NotARegularFile() + ": " + ShowPath(SlashedOnce(shown_relative)), line_text);
      continue;
    }
    std::string bytes;
    try {
      bytes = ReadFileBytes(path);
    } catch (const EFileError& e) {
      // Unlike with the base file, a failed read is a finding here, so the other data files are
      // still checked.
      Add(path, {}, Severity::kError, "data-unreadable", e.what());
      continue;
    }
    CheckDataFile(path, bytes);
  }
}

// Convert's own dry run into the base file's folder (where the window's folder dialog opens), so
// that Dr.Pelmo names exactly what Convert's plan refuses. Names leading out of the folder and
// NUL bytes have findings of their own already.
void Diagnoser::CheckConvertPlan() {
  // Used below to drop the one refusal that layout-200-kmc already explains.
  const bool kmc = AsciiLower(base_path_.extension().native()) == ".kmc";
  RefusalsOnly port;
  ConvertOptions options;
  options.destination_root = base_path_.parent_path();
  options.dry_run = true;
  options.migrate_lines = false;  // the lines have findings of their own
  try {
    ConvertCharacter(port, options, base_path_);
  } catch (const EPlanRefused&) {
    // Every reason, in what it read and in its outputs, came to the port one by one.
  } catch (const EFileError& e) {
    // A file Convert could not read, which the findings above name, unless they name nothing.
    if (!d_.HasErrors()) {
      Add(base_path_, {}, Severity::kWarning, "convert-refused", ConvertRefuses() + e.what());
    }
  }
  for (const ConvertRefusal& refusal : port.refusals) {
    using Kind = ConvertRefusal::Kind;
    if (refusal.kind == Kind::kUnsafeName || refusal.kind == Kind::kHasNul) continue;
    // A 2.00 base file named ".kmc" is the ".kmc" Convert writes: layout-200-kmc names that.
    if (refusal.kind == Kind::kSourceOverwritten && !refusal.data_file && kmc) continue;
    Where where;
    std::string_view line_text;
    if (refusal.data_file) {
      // data_file counts the data files from 0, so index 2 is on line kFirstDataLine200 + 3. A
      // refusal without it concerns no single name and becomes a finding for the whole base file.
      const std::size_t line = kFirstDataLine200 + 1 + *refusal.data_file;
      line_text = BaseLine(line);
      where = {line, 1, Columns(line_text) + 1};
    }
    // A link that leads outside gets a code of its own and counts as an error; the other refusals
    // share one warning code. Two refusals with the same text merge into one finding in Add.
    if (refusal.kind == Kind::kLinkOutside) {
      Add(base_path_, where, Severity::kError, "data-link-outside", ConvertRefuses() + refusal.text,
          line_text);
    } else {
      Add(base_path_, where, Severity::kWarning, "convert-refused", ConvertRefuses() + refusal.text,
          line_text);
    }
  }
}

// Tests for an empty file and for encipherment come before the whole-file checks. Enciphered bytes
// are not text, and looking for NULs or line breaks in them would give findings that mean nothing.
void Diagnoser::CheckDataFile(const fs::path& path, std::string_view bytes) {
  if (bytes.empty()) {
    Add(path, {}, Severity::kWarning, "data-empty",
        Msg("データファイルが空です", "the data file is empty"));
    return;
  }
  bool lookalike = false;
  if (bytes.starts_with(kEncryptedMarker)) {
    if (IsEncipheredText(bytes)) {
      Add(path, {}, Severity::kNote, "encrypted",
          Msg("暗号化されているので、行は診断しません", "enciphered: its lines are not checked"));
      return;
    }
    // Only remembered for now, because the finding needs the line's text, which CheckWholeFile
    // provides below.
    lookalike = true;
  }
  const std::string text = CheckWholeFile(path, bytes).text;
  if (lookalike) {
    const std::string_view first = std::string_view(text).substr(0, FindLineBreak(text, 0));
    // Columns 1 to 10 mark the nine letters of "encrypted".
    Add(path, {1, 1, 10}, Severity::kWarning, "encrypted-lookalike",
        Msg("1 行目が「encrypted」で始まっていますが、暗号化のヘッダーではありません。"
            "暗号化されたファイルと取り違えられないよう、書き出しを変えてください",
            "line 1 starts with 'encrypted' but is no cipher header: change its start, so that "
            "the file is not taken for an enciphered one"),
        first);
  }
  std::vector<Problem> problems;
  std::size_t line_no = 1;
  ForEachLine(text, [&](std::string_view line) {
    // The list is reused from line to line; without clearing it, the problems of earlier lines
    // would be reported again on this one.
    problems.clear();
    // The layout is passed on because a 2.00 character's lines are checked only where the
    // conversion needs a person's eye.
    CheckDataLine(line, d_.layout, problems);
    for (Problem& p : problems) {
      Add(path, {line_no, p.column, p.end_column}, p.severity, p.code, std::move(p.message), line);
    }
    // Counts lines without problems too, so the numbers match the positions in the file.
    ++line_no;
  });
}

}  // namespace

std::size_t Diagnosis::Count(Severity severity) const {
  std::size_t n = 0;
  for (const Finding& f : findings) {
    if (f.severity == severity) n += 1 + f.more_lines.size();
  }
  return n;
}

// Builds a new Diagnoser for each call, so nothing carries over between characters. The callback
// is used only until this returns.
Diagnosis DiagnoseCharacter(const fs::path& base_file, const DiagnosisProgress& progress) {
  return Diagnoser(progress).Run(base_file);
}

std::string NoFindingsText() { return Msg("問題は見つかりませんでした", "no problems found"); }

std::string SummaryText(const Diagnosis& diagnosis) {
  if (CurrentMessageLanguage() == MessageLanguage::kEnglish) {
    // One error and no warnings read "1 error, 0 warnings": the plural is used for everything but
    // 1. The Japanese text below needs no such choice.
    const auto count = [&](Severity s, const char* word) {
      const std::size_t n = diagnosis.Count(s);
      return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    return count(Severity::kError, "error") + ", " + count(Severity::kWarning, "warning") + ", " +
           count(Severity::kNote, "note");
  }
  return "エラー " + std::to_string(diagnosis.Count(Severity::kError)) + " 件、警告 " +
         std::to_string(diagnosis.Count(Severity::kWarning)) + " 件、メモ " +
         std::to_string(diagnosis.Count(Severity::kNote)) + " 件";
}

}  // namespace kormo
