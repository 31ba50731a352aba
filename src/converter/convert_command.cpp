#include "converter/convert_command.h"

#include <algorithm>
#include <climits>
#include <array>
#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "character/data_files.h"
#include "converter/line_report.h"
#include "converter/migrate_line.h"
#include "core/report_format.h"
#include "text/cp932.h"
#include "text/file_error.h"
#include "text/file_io.h"
#include "text/file_name.h"
#include "text/file_system.h"
#include "text/line_list.h"
#include "text/name_lookup.h"
#include "text/show_path.h"
#include "text/write_plan.h"
#include "text/stop_request.h"
#include "text/trim.h"
#include "text/utf8.h"
#include "text/message_language.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBalloonNotice1 = "## Attention ##: 吹き出しの仕様は";
constexpr std::string_view kBalloonNotice2 = "リファレンスで確認してください";
constexpr std::string_view kConfirmText =
    "データファイルの解析が終わりました。\r\nOKボタンを押せばファイルを書き出します。";
constexpr std::string_view kDoneText =
    "書き込みが終了しました。後はReferenceを参考にして修正してください\r\n"
    "画像ファイルは自分で移してください(汗)";
std::string WrittenTo() { return Msg("書き出し先: ", "written to: "); }
std::string UnsafeName() {
  return Msg("書き出し先フォルダの外を指す名前なので、何も書き出さずに中止しました: ",
             "nothing was written: a name leads out of the destination folder: ");
}
std::string SourceOverwritten() {
  return Msg("読み込んだファイルを上書きすることになるので、何も書き出さずに中止しました: ",
             "nothing was written: an output would overwrite a file read: ");
}
std::string SameDestination() {
  return Msg(
      "二つのデータファイルが同じファイルに書き出されることになるので、何も書き出さずに中止し"
      "ました: ",
      "nothing was written: two data files would be written to one file: ");
}
std::string HasNul() {
  return Msg("NUL バイトを含むので、何も書き出さずに中止しました: ",
             "nothing was written: a NUL byte in ");
}
std::string Already210() {
  return Msg(
      "このファイルはすでに ver2.10 の人格基本ファイルなので変換しません。中身を確かめるには "
      "Dr.Pelmo (kormo-cli check) を使ってください: ",
      "already a ver2.10 base file, so it is not converted; Dr.Pelmo (kormo-cli check) "
      "checks it: ");
}
std::string LinkOutside() {
  return Msg("人格のフォルダの外を指すシンボリックリンクなので、何も書き出さずに中止しました: ",
             "nothing was written: a symbolic link leads out of the character's folder: ");
}
// The message of a run refused for reasons the report shows.
std::string RefusedHeading() {
  return Msg("変換できないため何も書き込んでいません (上の報告を見てください)",
             "conversion refused, nothing was written (see the report above)");
}
// "既存のファイル N 件を置き換えます (…): a, b, c ほか M 件".
std::string ReplacingHead(std::size_t count) {
  return Msg("既存のファイル " + std::to_string(count) +
                 " 件を置き換えます (元のファイルは名前の後に \"~\" を付けて残します): ",
             "replacing " + std::to_string(count) +
                 " existing files (each old one is kept under its name with \"~\" after it): ");
}
std::string AndMore(std::size_t count) {
  return Msg(" ほか " + std::to_string(count) + " 件", " and " + std::to_string(count) + " more");
}
// How many of the files to be replaced the confirmation names.
constexpr std::size_t kNamedReplaced = 3;
std::string OtherCase() {
  return Msg("大文字と小文字だけが違う名前のファイルを開きます: ",
             "opening a file whose name differs only in letter case: ");
}
std::string SeveralCases() {
  return Msg("大文字と小文字だけが違う名前のファイルが複数あるので、どれも開きません: ",
             "several files' names differ only in letter case, so none is opened: ");
}

// The index (from 0, as the report counts lines) of the line that holds text[offset], a byte that
// is no line break, at or before the first NUL: the number of lines that end before it.
std::size_t LineIndexAt(std::string_view text, std::size_t offset) {
  std::size_t ended = 0;
  const auto count = [&](LineBreak kind) {
    if (kind != LineBreak::kNone) ++ended;
  };
  LineSplitter lines;
  lines.Feed(
      text.substr(0, offset), [](std::string_view) {}, count);
  lines.Finish(count);
  return ended;
}

// The reasons found so far that refuse the run, about what it reads (names, data files) and
// what it would overwrite: each is told to the port and reported as it is found, and all go into
// the one refusal with the plan's own problems.
class Refusals {
 public:
  explicit Refusals(ConvertPort& port) : port_(port) {}

  void Add(ConvertRefusal::Kind kind, const fs::path& path, std::string text,
           std::optional<std::size_t> data_file = std::nullopt) {
    const ConvertRefusal refusal{kind, std::move(text), data_file};
    port_.Refused(refusal);
    port_.AppendReport(refusal.text);
    problems_.push_back({path, refusal.text});
  }
  bool empty() const { return problems_.empty(); }

  // Throws the run's one refusal: these reasons and the plan's problems (`plan_problems`, with
  // the data file each concerns). When the report holds a reason already, the plan's problems
  // are reported after it and the refusal says only that nothing was written; else its message
  // is the plan's problems, as a failed save's would be.
  [[noreturn]] void Throw(
      const std::vector<std::pair<PlanProblem, std::optional<std::size_t>>>& plan_problems) {
    for (const auto& [problem, data_file] : plan_problems) {
      port_.Refused({ConvertRefusal::Kind::kPlan, problem.message, data_file});
      if (!problems_.empty()) port_.AppendReport(problem.message);
    }
    const bool reported = !problems_.empty();
    for (const auto& entry : plan_problems) problems_.push_back(entry.first);
    if (reported) throw EPlanRefused(std::move(problems_), RefusedHeading(), true);
    throw EPlanRefused(std::move(problems_));
  }

 private:
  ConvertPort& port_;
  std::vector<PlanProblem> problems_;
};

// Which names of the base file may be used. A folder or data name that leads out of the
// destination is never opened nor written; of two different data names that would be written to
// one ".kmd" (names equal but for letter case are one file where characters are written) the
// second is not written. Each is a reason the run is refused.
struct UsableNames {
  bool folder = true;
  std::array<bool, kDataFileCount> read{};   // the data file may be looked for and read
  std::array<bool, kDataFileCount> write{};  // and its ".kmd" planned
};

UsableNames CheckNames(Refusals& refusals, const std::string& folder,
                       const std::array<std::string, kDataFileCount>& data_names) {
  UsableNames usable;
  usable.read.fill(true);
  if (EscapesFolder(folder)) {
    refusals.Add(ConvertRefusal::Kind::kUnsafeName, ToHostPath(folder),
                 UnsafeName() + EscapeControls(Cp932ToUtf8(folder)));
    usable.folder = false;
    usable.read.fill(false);
  }
  for (std::size_t i = 0; i < kDataFileCount; ++i) {
    if (EscapesFolder(data_names[i])) {
      refusals.Add(ConvertRefusal::Kind::kUnsafeName, ToHostPath(data_names[i]),
                   UnsafeName() + EscapeControls(Cp932ToUtf8(data_names[i])), i);
      usable.read[i] = false;
    }
  }
  usable.write = usable.read;
  for (std::size_t i = 0; i < kDataFileCount; ++i) {
    const std::string name_i = Cp932ToUtf8(data_names[i]);
    const std::string kmd_i = FoldNameCase(Cp932ToUtf8(ChangeExtension(data_names[i], ".kmd")));
    for (std::size_t j = i + 1; j < kDataFileCount; ++j) {
      const std::string name_j = Cp932ToUtf8(data_names[j]);
      if (FoldNameCase(name_i) != FoldNameCase(name_j) &&
          kmd_i == FoldNameCase(Cp932ToUtf8(ChangeExtension(data_names[j], ".kmd")))) {
        refusals.Add(ConvertRefusal::Kind::kSameDestination, ToHostPath(data_names[j]),
                     SameDestination() + EscapeControls(name_i) + ", " + EscapeControls(name_j), j);
        usable.write[j] = false;
      }
    }
  }
  return usable;
}

// How a path the program works with is shown: a relative one below the current folder. The
// program itself never makes a path absolute, so that a folder deeper than PATH_MAX still works;
// where even the current folder cannot be named, the path shows as it is.
class ShownPaths {
 public:
  ShownPaths() {
    std::error_code ec;
    current_ = fs::current_path(ec);
    if (ec) current_.clear();
  }
  fs::path operator()(const fs::path& p) const {
    if (p.is_absolute() || current_.empty()) return p;
    if (p.empty()) return current_;
    return current_ / p;
  }
  // The path to work with: the absolute one where it fits in PATH_MAX, else `p` as given.
  fs::path Usable(const fs::path& p) const {
    fs::path full = (*this)(p);
    return full.native().size() < PATH_MAX ? full : p;
  }

 private:
  fs::path current_;
};

// A host path made of the parts of a cp932 name, below nothing: a name that begins with a
// separator stays below the folder it is joined to.
fs::path Relative(std::string_view cp932_name) {
  std::string host = ToHostPath(cp932_name).native();
  const std::size_t start = host.find_first_not_of('/');
  return fs::path(start == std::string::npos ? std::string() : host.substr(start));
}

// When a name on the way from the character's folder to `source` (both as the program works
// with them) is a symbolic link, where `source` really is; "" when no link is on the way, or the
// real file lies in the character's folder.
std::string LinkLeadingOut(const fs::path& character_folder, const fs::path& source) {
  FileSystem& fs = CurrentFileSystem();
  const fs::path rel = source.lexically_relative(character_folder);
  fs::path at = character_folder;
  bool linked = false;
  for (const fs::path& part : rel) {
    at /= part;
    FileInfo info;
    if (fs.LinkStat(at, &info) == 0 && info.type == FileType::kSymlink) linked = true;
  }
  if (!linked) return "";
  fs::path real_folder;
  fs::path real_source;
  if (fs.ResolveLinks(character_folder, &real_folder) != 0 ||
      fs.ResolveLinks(source, &real_source) != 0) {
    return ShowPath(source);
  }
  const fs::path inside = real_source.lexically_relative(real_folder);
  if (!inside.empty() && *inside.begin() != "..") return "";
  return ShowPath(real_source);
}

// The paths a conversion writes, below the destination, as a plan of writes.
struct Outputs {
  WritePlan plan;
  fs::path shown_root;  // the destination as the final message names it
  // Index in plan.files() of each data file's ".kmd"; kNotPlanned for a name that is not used.
  std::array<std::size_t, kDataFileCount> data{};
  std::size_t base = 0;
  static constexpr std::size_t kNotPlanned = static_cast<std::size_t>(-1);

  // The data file (0 to 6) a problem of the plan concerns, if one.
  std::optional<std::size_t> DataFileOf(const PlanProblem& problem) const {
    for (std::size_t i = 0; i < kDataFileCount; ++i) {
      if (data[i] != kNotPlanned && plan.files()[data[i]].path == problem.path) return i;
    }
    return std::nullopt;
  }
};

// The plan of a conversion into `root`: the seven data files below the data folder (those whose
// names may be written) and the base file, each replaced one kept beside it as "<name>~". A
// target that is a file this run read is a reason to refuse; the plan's own problems stay in the
// plan.
Outputs PlanOutputs(Refusals& refusals, const fs::path& root, const fs::path& shown_root,
                    const fs::path& base_path, const std::string& folder,
                    const std::array<std::string, kDataFileCount>& names, const UsableNames& usable,
                    const std::vector<std::pair<fs::path, FileInfo>>& sources_read,
                    const std::array<std::optional<unsigned>, kDataFileCount>& modes,
                    unsigned base_mode) {
  Outputs out{WritePlan(root, shown_root), shown_root};
  out.data.fill(Outputs::kNotPlanned);
  const fs::path data_folder = Relative(folder);
  auto request = [](const fs::path& relative, std::optional<unsigned> mode) {
    return FileRequest{mode, relative.filename().string() + "~"};
  };
  for (std::size_t i = 0; i < kDataFileCount; ++i) {
    if (!usable.write[i]) continue;
    const fs::path relative = data_folder / Relative(ChangeExtension(names[i], ".kmd"));
    out.data[i] = out.plan.AddFile(relative, request(relative, modes[i]));
  }
  const fs::path base_name = ChangeHostExtension(base_path.filename(), ".kmc");
  out.base = out.plan.AddFile(base_name, request(base_name, base_mode));
  for (std::size_t f = 0; f < out.plan.files().size(); ++f) {
    const PlannedFile& file = out.plan.files()[f];
    if (!file.exists) continue;
    const auto data_file = std::find(out.data.begin(), out.data.end(), f);
    for (const auto& [source, info] : sources_read) {
      if (file.before.SameFileAs(info)) {
        refusals.Add(ConvertRefusal::Kind::kSourceOverwritten, file.path,
                     SourceOverwritten() + ShowPath(file.path),
                     data_file == out.data.end()
                         ? std::nullopt
                         : std::optional<std::size_t>(data_file - out.data.begin()));
        break;
      }
    }
  }
  for (const auto& [source, info] : sources_read) out.plan.AddInput(source, info);
  return out;
}

// The confirmation's words on the files a run replaces; "" when it replaces none.
std::string ReplaceNotice(const WritePlan& plan) {
  const std::vector<fs::path> replaced = plan.Replaced();
  if (replaced.empty()) return "";
  std::string text = ReplacingHead(replaced.size());
  for (std::size_t i = 0; i < replaced.size() && i < kNamedReplaced; ++i) {
    text += (i == 0 ? "" : ", ") + ShowPath(replaced[i]);
  }
  if (replaced.size() > kNamedReplaced) {
    text += AndMore(replaced.size() - kNamedReplaced);
  }
  return text;
}

// Tells the port about one file a run would write.
void WouldWrite(ConvertPort& port, const PlannedFile& file) {
  if (file.exists) {
    port.WouldReplace(file.path, file.backup);
  } else {
    port.WouldWrite(file.path);
  }
}

// Each line's findings to the port.
class ReportLines : public MigrationReport {
 public:
  ReportLines(ConvertPort& port, const fs::path& source) : port_(port), findings_(source) {}

  void LineReport(std::size_t index, LineFindings findings) override {
    port_.AppendFindings(findings_.Of(index, findings));
  }

 private:
  ConvertPort& port_;
  LineFindingList findings_;
};

// The lines of the data file `source`, read as `bytes` (a line list's rules: CR LF, a lone CR and
// a lone LF each end a line; the caller has refused a NUL), migrated and joined as a line list
// saves them, every line followed by CR LF, without a list of lines in between.
std::string MigrateDataText(ConvertPort& port, const fs::path& source, std::string_view bytes,
                            GifRule gif) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8 + 2);
  ReportLines report(port, source);
  TextMigration(gif).Migrate(bytes, true, out, report);
  return out;
}

}  // namespace

void ConvertPort::AppendFindings(std::span<const Finding> findings) {
  AppendReport(ReportEntry(findings));
}

ConvertOutcome ConvertCharacter(ConvertPort& port, const ConvertOptions& options,
                                const fs::path& base_file) {
  if (base_file.empty()) throw EFOpenError(base_file);
  const ShownPaths shown;
  // The paths below are the ones the program opens: absolute as the report shows them, except
  // where that would pass PATH_MAX (then relative, as the user gave them).
  const fs::path base_path = shown.Usable(base_file);

  LineList base;
  base.LoadFromFile(base_path);
  // Its extension does not decide: a 2.00 base file may be named ".kmc" too.
  if (IsBase210(base.lines())) {
    port.AppendReport(Already210() + ShowPath(shown(base_path)));
    return ConvertOutcome::kAlready210;
  }
  const std::optional<Base200> character = ReadBase200(base.lines());
  if (!character) {
    port.AppendReport(kTooShortText);
    return ConvertOutcome::kTooShort;
  }
  FileInfo base_info;
  if (const int error = CurrentFileSystem().Stat(base_path, &base_info); error != 0) {
    throw EFOpenError(shown(base_path), SystemReason(error));
  }

  const std::string& folder = character->folder;
  const std::array<std::string, kDataFileCount>& data_names = character->data_names;

  // Every reason to refuse is found before anything is asked or written, and all are listed at
  // once: the names, the data files, then the outputs. The names come from a file that may have
  // been downloaded: a name that leads out of the destination is never opened.
  Refusals refusals(port);
  const UsableNames usable = CheckNames(refusals, folder, data_names);

  const fs::path base_folder = base_path.parent_path();  // empty: the current folder
  const fs::path look_in = base_folder.empty() ? fs::path(".") : base_folder;
  const fs::path data_folder = Relative(folder);
  std::vector<std::pair<fs::path, FileInfo>> sources_read = {{base_path, base_info}};
  // A converted file is never more open than the file it comes from.
  std::array<std::optional<unsigned>, kDataFileCount> modes;
  // Each data file's migrated text, as its line list saves it; a missing file's stays empty.
  std::array<std::string, kDataFileCount> data;
  const GifRule gif = options.replace_gif ? GifRule::kToBmp : GifRule::kKeep;
  // Steps: each data file read, then each data file and the base file written.
  constexpr std::size_t kSteps = kDataFileCount * 2 + 1;
  for (std::size_t i = 0; i < kDataFileCount; ++i) {
    if (!usable.read[i]) {
      port.Progress(i + 1, kSteps);
      continue;
    }
    // Written where names ignore letter case, or copied from where names are stored
    // decomposed, the character may spell a name otherwise than the disk does here.
    const FoundName found = FindName(base_folder, data_folder / Relative(data_names[i]));
    if (found.path.empty() || found.type == FileType::kDirectory) {
      port.AppendReport("NotFound: " + ShowPath(shown(found.spelt)));
      if (!found.candidates.empty()) {
        std::string listed;
        for (const fs::path& candidate : found.candidates) {
          listed += (listed.empty() ? "" : ", ") + ShowPath(shown(candidate));
        }
        port.AppendReport(SeveralCases() + listed);
      }
      port.Progress(i + 1, kSteps);
      continue;
    }
    if (found.other_spelling) {
      port.AppendReport(OtherCase() + ShowPath(shown(found.spelt)) + " -> " +
                        ShowPath(shown(found.path)));
    }
    const fs::path& source = found.path;
    // A character downloaded with a link to a file elsewhere (a key, a password file) would
    // copy that file into its output.
    if (const std::string leads = LinkLeadingOut(look_in, source); !leads.empty()) {
      refusals.Add(ConvertRefusal::Kind::kLinkOutside, shown(source),
                   LinkOutside() + ShowPath(shown(source)) + " -> " + leads, i);
      continue;
    }
    FileInfo info;
    if (const int error = CurrentFileSystem().Stat(source, &info); error != 0) {
      throw EFOpenError(shown(source), SystemReason(error));
    }
    const std::string bytes = ReadFileBytes(source);
    sources_read.emplace_back(source, info);
    modes[i] = info.mode & 0777;
    port.AppendReport("Open: " + ShowPath(shown(source)) + " ...");
    // A NUL would end the text there and drop the rest without a word: refused instead.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
      refusals.Add(
          ConvertRefusal::Kind::kHasNul, shown(source),
          HasNul() + ShowPath(shown(source)) + " Line" + std::to_string(LineIndexAt(bytes, nul)),
          i);
      continue;
    }
    if (options.migrate_lines || !options.dry_run) {
      data[i] = MigrateDataText(port, shown(source), bytes, gif);
    }
    port.Progress(i + 1, kSteps);
  }

  if (character->balloon) {
    port.AppendReport(kBalloonNotice1);
    port.AppendReport(kBalloonNotice2);
  }

  // The window asks for the folder only once the user has confirmed; a folder named by the
  // caller is planned before the question, so that a refusal never follows a "yes", and its
  // problems are listed with those of what was read. The dry run is that same plan, printed.
  auto plan_into = [&](const fs::path& root) {
    Outputs out = PlanOutputs(refusals, root, shown(root), base_path, folder, data_names, usable,
                              sources_read, modes, base_info.mode & 0777);
    if (refusals.empty() && out.plan.ok()) return out;
    std::vector<std::pair<PlanProblem, std::optional<std::size_t>>> problems;
    for (const PlanProblem& problem : out.plan.problems()) {
      problems.emplace_back(problem, out.DataFileOf(problem));
    }
    refusals.Throw(problems);
  };
  std::optional<Outputs> out;
  if (options.destination_root) {
    out = plan_into(shown.Usable(*options.destination_root));
  } else if (!refusals.empty()) {
    // No folder to plan yet: what was read refuses the run before any question.
    refusals.Throw({});
  }
  if (options.dry_run) {
    if (out) {
      for (const std::size_t i : out->data) WouldWrite(port, out->plan.files()[i]);
      WouldWrite(port, out->plan.files()[out->base]);
    }
    return ConvertOutcome::kChecked;
  }
  std::string question(kConfirmText);
  if (out) {
    if (const std::string notice = ReplaceNotice(out->plan); !notice.empty()) {
      question += "\r\n\r\n" + notice;
    }
  }
  if (!port.Confirm(question)) return ConvertOutcome::kCancelled;
  if (!out) {
    const std::optional<fs::path> chosen = port.ChooseDestinationFolder(shown(look_in));
    if (!chosen) return ConvertOutcome::kCancelled;
    out = plan_into(shown.Usable(*chosen));
    // The folder was chosen after the question: replacing files there is asked about anew.
    if (const std::string notice = ReplaceNotice(out->plan);
        !notice.empty() && !port.Confirm(notice)) {
      return ConvertOutcome::kCancelled;
    }
  }

  const LineList base210(Base210Lines(*character));
  {
    // Every file is staged in full first and all are put in place at the end: a failure or a
    // stop before that leaves every target as it was.
    PlanCommit commit(out->plan);
    for (std::size_t i = 0; i < kDataFileCount; ++i) {
      commit.Write(out->data[i], data[i]);
      port.Progress(kDataFileCount + i + 1, kSteps);
    }
    commit.Write(out->base, base210.Text());
    commit.Commit();
  }
  port.Progress(kSteps, kSteps);

  port.ShowMessage(std::string(kDoneText) + "\r\n" + WrittenTo() + ShowPath(out->shown_root));
  return ConvertOutcome::kWritten;
}

std::string_view ReplaceNoticeOf(std::string_view question) {
  if (question.size() <= kConfirmText.size() + 4 ||
      question.substr(0, kConfirmText.size()) != kConfirmText) {
    return {};
  }
  return question.substr(kConfirmText.size() + 4);
}

}  // namespace kormo
