#include "converter/convert_command.h"

#include <array>
#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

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
#include "text/save_check.h"
#include "text/show_path.h"
#include "text/stop_request.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBalloonLines = 14;
constexpr std::size_t kDataFileCount = kDataKeys.size();

constexpr std::string_view kTooShort = "人格基本ファイルの行数が足りません";
constexpr std::string_view kBalloonNotice1 = "## Attention ##: 吹き出しの仕様は";
constexpr std::string_view kBalloonNotice2 = "リファレンスで確認してください";
constexpr std::string_view kConfirmText =
    "データファイルの解析が終わりました。\r\nOKボタンを押せばファイルを書き出します。";
constexpr std::string_view kDoneText =
    "書き込みが終了しました。後はReferenceを参考にして修正してください\r\n"
    "画像ファイルは自分で移してください(汗)";
constexpr std::string_view kWrittenTo = "書き出し先: ";
constexpr std::string_view kUnsafeName =
    "書き出し先フォルダの外を指す名前なので、何も書き出さずに中止しました: ";
constexpr std::string_view kSourceOverwritten =
    "読み込んだファイルを上書きすることになるので、何も書き出さずに中止しました: ";
constexpr std::string_view kSameDestination =
    "二つのデータファイルが同じファイルに書き出されることになるので、何も書き出さずに中止しました: ";
constexpr std::string_view kHasNul = "NUL バイトを含むので、何も書き出さずに中止しました: ";
constexpr std::string_view kOtherCase = "大文字と小文字だけが違う名前のファイルを開きます: ";
constexpr std::string_view kSeveralCases =
    "大文字と小文字だけが違う名前のファイルが複数あるので、どれも開きません: ";

// `dir` followed by the cp932 name as a host path, joined as text: a name that begins with a
// separator stays below `dir` (as the joined name did on the original platform), where
// fs::path's operator/ would replace `dir` by it.
fs::path Below(const fs::path& dir, std::string_view cp932_name) {
  std::string joined = dir.native();
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += ToHostPath(cp932_name).native();
  return fs::path(joined);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  FileSystem& fs = CurrentFileSystem();
  FileInfo info_a;
  FileInfo info_b;
  return fs.Stat(a, &info_a) == 0 && fs.Stat(b, &info_b) == 0 && info_a.SameFileAs(info_b);
}

// The index (from 0, as the report counts lines) of the line that holds text[offset], a byte that
// is no line break, at or before the first NUL: the number of lines that end before it.
std::size_t LineIndexAt(std::string_view text, std::size_t offset) {
  std::size_t ended = 0;
  const auto count = [&](LineBreak kind) {
    if (kind != LineBreak::kNone) ++ended;
  };
  LineSplitter lines;
  lines.Feed(text.substr(0, offset), [](std::string_view) {}, count);
  lines.Finish(count);
  return ended;
}

// Reports the names of the base file that must not be used: a folder or data name that leads
// out of the destination, and two different data names that would be written to one ".kmd"
// (names equal but for letter case are one file where characters are written). True when none.
bool NamesAreUsable(ConvertPort& port, const std::string& folder,
                    const std::array<std::string, kDataFileCount>& data_names) {
  bool usable = true;
  if (EscapesFolder(folder)) {
    port.AppendReport(std::string(kUnsafeName) + Cp932ToUtf8(folder));
    usable = false;
  }
  for (const std::string& data_name : data_names) {
    if (EscapesFolder(data_name)) {
      port.AppendReport(std::string(kUnsafeName) + Cp932ToUtf8(data_name));
      usable = false;
    }
  }
  for (std::size_t i = 0; i < kDataFileCount; ++i) {
    const std::string name_i = Cp932ToUtf8(data_names[i]);
    const std::string kmd_i = FoldNameCase(Cp932ToUtf8(ChangeExtension(data_names[i], ".kmd")));
    for (std::size_t j = i + 1; j < kDataFileCount; ++j) {
      const std::string name_j = Cp932ToUtf8(data_names[j]);
      if (FoldNameCase(name_i) != FoldNameCase(name_j) &&
          kmd_i == FoldNameCase(Cp932ToUtf8(ChangeExtension(data_names[j], ".kmd")))) {
        port.AppendReport(std::string(kSameDestination) + name_i + ", " + name_j);
        usable = false;
      }
    }
  }
  return usable;
}

fs::path AbsoluteOrCurrent(const fs::path& p) {
  return p.empty() ? fs::current_path() : fs::absolute(p);
}

// The paths a conversion writes below `root`.
struct Destinations {
  fs::path root;
  fs::path folder;
  std::array<fs::path, kDataFileCount> data;
  fs::path base;
};

// The destinations below `root`, or nullopt after reporting each one that is a file this run read.
std::optional<Destinations> PlanDestinations(ConvertPort& port, const fs::path& root,
                                             const fs::path& base_path, const std::string& folder,
                                             const std::array<std::string, kDataFileCount>& names,
                                             const std::vector<fs::path>& sources_read) {
  Destinations out;
  out.root = root;
  out.folder = Below(root, folder);
  for (std::size_t i = 0; i < kDataFileCount; ++i) {
    out.data[i] = Below(out.folder, ChangeExtension(names[i], ".kmd"));
  }
  out.base = ChangeHostExtension(root / base_path.filename(), ".kmc");
  std::vector<fs::path> all(out.data.begin(), out.data.end());
  all.push_back(out.base);
  bool refused = false;
  for (const fs::path& destination : all) {
    for (const fs::path& source : sources_read) {
      if (SameFile(destination, source)) {
        port.AppendReport(std::string(kSourceOverwritten) + ShowPath(destination));
        refused = true;
        break;
      }
    }
  }
  if (refused) return std::nullopt;
  return out;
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

ConvertOutcome BtnConvClick(ConvertPort& port, const ConvertOptions& options) {
  const std::optional<fs::path> chosen = port.ChooseBaseFile();
  if (!chosen) return ConvertOutcome::kChooseCancelled;
  return ConvertCharacter(port, options, *chosen);
}

ConvertOutcome ConvertCharacter(ConvertPort& port, const ConvertOptions& options,
                                const fs::path& base_file) {
  if (base_file.empty()) throw EFOpenError(base_file);
  const fs::path base_path = fs::absolute(base_file);

  LineList base;
  base.LoadFromFile(base_path);
  if (base.Count() < kMinBaseLines) {
    port.AppendReport(kTooShort);
    return ConvertOutcome::kTooShort;
  }

  const std::string name = Trim(base.Get(1));
  const std::string folder = WithoutTrailingSeparator(base.Get(2));
  std::array<std::string, kDataFileCount> data_names;
  for (std::size_t i = 0; i < kDataFileCount; ++i) data_names[i] = base.Get(3 + i);
  const std::string bitmap = base.Get(10);
  const bool balloon = base.Count() >= kBalloonLines && !base.Get(11).empty() &&
                       !base.Get(12).empty() && !base.Get(13).empty();

  // The names come from a file that may have been downloaded: all of them are checked before
  // any data file is opened.
  if (!NamesAreUsable(port, folder, data_names)) return ConvertOutcome::kRefused;

  const fs::path base_folder = base_path.parent_path();
  const fs::path source_folder = Below(base_folder, folder);
  std::vector<fs::path> sources_read = {base_path};
  bool has_nul = false;
  // Each data file's migrated text, as its line list saves it; a missing file's stays empty.
  std::array<std::string, kDataFileCount> data;
  const GifRule gif = options.replace_gif ? GifRule::kToBmp : GifRule::kKeep;
  // Steps: each data file read, then each data file and the base file written.
  constexpr std::size_t kSteps = kDataFileCount * 2 + 1;
  for (std::size_t i = 0; i < kDataFileCount; ++i) {
    fs::path source = Below(source_folder, data_names[i]);
    if (!FileFound(source)) {
      // Written where names ignore letter case, the character may spell a name otherwise than
      // the disk does here.
      const NameLookup lookup = LookUpName(
          base_folder, std::string_view(source.native()).substr(base_folder.native().size()));
      if (lookup.found.empty() || !FileFound(lookup.found)) {
        port.AppendReport("NotFound: " + ShowPath(source));
        if (!lookup.candidates.empty()) {
          std::string shown;
          for (const fs::path& candidate : lookup.candidates) {
            shown += (shown.empty() ? "" : ", ") + ShowPath(candidate);
          }
          port.AppendReport(std::string(kSeveralCases) + shown);
        }
        port.Progress(i + 1, kSteps);
        continue;
      }
      port.AppendReport(std::string(kOtherCase) + ShowPath(source) + " -> " +
                        ShowPath(lookup.found));
      source = lookup.found;
    }
    const std::string bytes = ReadFileBytes(source);
    sources_read.push_back(source);
    port.AppendReport("Open: " + ShowPath(source) + " ...");
    // A NUL would end the text there and drop the rest without a word: refused instead.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
      port.AppendReport(std::string(kHasNul) + ShowPath(source) + " Line" +
                        std::to_string(LineIndexAt(bytes, nul)));
      has_nul = true;
      continue;
    }
    data[i] = MigrateDataText(port, source, bytes, gif);
    port.Progress(i + 1, kSteps);
  }

  if (balloon) {
    port.AppendReport(kBalloonNotice1);
    port.AppendReport(kBalloonNotice2);
  }

  if (has_nul) return ConvertOutcome::kRefused;

  // The window asks for the folder only once the user has confirmed; a folder named by the
  // caller is checked before the question, so that a refusal never follows a "yes".
  std::optional<Destinations> out;
  if (options.destination_root) {
    out = PlanDestinations(port, AbsoluteOrCurrent(*options.destination_root), base_path, folder,
                           data_names, sources_read);
    if (!out) return ConvertOutcome::kRefused;
  }
  if (options.dry_run) {
    if (out) {
      // What would stop the run at a write stops the dry run.
      // A folder the run makes holds nothing yet: its files are new.
      if (!CheckCreateFolder(out->folder)) {
        for (const fs::path& data_path : out->data) CheckSave(data_path);
      }
      CheckSave(out->base);
      for (const fs::path& data_path : out->data) port.WouldWrite(data_path);
      port.WouldWrite(out->base);
    }
    return ConvertOutcome::kChecked;
  }
  if (!port.Confirm(kConfirmText)) return ConvertOutcome::kCancelled;
  if (!out) {
    const std::optional<fs::path> chosen = port.ChooseDestinationFolder(base_path.parent_path());
    if (!chosen) return ConvertOutcome::kCancelled;
    out = PlanDestinations(port, AbsoluteOrCurrent(*chosen), base_path, folder, data_names,
                           sources_read);
    if (!out) return ConvertOutcome::kRefused;
  }

  base.Clear();
  base.Add("version");
  base.Add("210");
  base.Add("name");
  base.Add(name);
  base.Add("folder");
  base.Add(folder);
  CreateFolder(out->folder);  // an existing folder is fine; a failure shows at the first save
  base.Add("defaultbitmap");
  base.Add(bitmap);
  base.Add("transparentbitmap");
  base.Add("false");
  std::vector<std::string> written;  // named when a signal stops the run
  try {
    for (std::size_t i = 0; i < kDataFileCount; ++i) {
      base.Add(std::string(kDataKeys[i]));
      base.Add(ChangeExtension(data_names[i], ".kmd"));
      WriteFileAtomic(out->data[i], data[i]);
      written.push_back(ShowPath(out->data[i]));
      port.Progress(kDataFileCount + i + 1, kSteps);
    }
    base.SaveToFile(out->base);
  } catch (EStopped& stopped) {
    stopped.set_done(std::move(written));
    throw;
  }
  port.Progress(kSteps, kSteps);

  port.ShowMessage(std::string(kDoneText) + "\r\n" + std::string(kWrittenTo) + ShowPath(out->root));
  return ConvertOutcome::kWritten;
}

}  // namespace kormo
