#include "converter/convert_command.h"

#include <array>
#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "converter/migrate_line.h"
#include "text/cp932.h"
#include "text/file_error.h"
#include "text/file_io.h"
#include "text/file_name.h"
#include "text/line_list.h"
#include "text/show_path.h"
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
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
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

// Each line's findings as the report area shows them: "Line" + its index + ": " + the findings.
class ReportLines : public MigrationReport {
 public:
  explicit ReportLines(ConvertPort& port) : port_(port) {}

  void LineReport(std::size_t index, std::string_view report) override {
    // Findings repeat from line to line: each shown form is made once.
    if (report != last_report_) {
      last_report_ = report;
      last_shown_ = Cp932ToUtf8(report);
    }
    port_.AppendReport("Line" + std::to_string(index) + ": " + last_shown_);
  }

 private:
  ConvertPort& port_;
  std::string last_report_;
  std::string last_shown_;
};

// The lines of a data file's bytes (a line list's rules: the text ends at its first NUL; CR LF,
// a lone CR and a lone LF each end a line) migrated and joined as a line list saves them, every
// line followed by CR LF, without a list of lines in between.
std::string MigrateDataText(ConvertPort& port, std::string_view bytes, GifRule gif) {
  const std::string_view text = bytes.substr(0, bytes.find('\0'));
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  ReportLines report(port);
  TextMigration(gif).Migrate(text, true, out, report);
  return out;
}

}  // namespace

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

  const fs::path source_folder = Below(base_path.parent_path(), folder);
  std::vector<fs::path> sources_read = {base_path};
  // Each data file's migrated text, as its line list saves it; a missing file's stays empty.
  std::array<std::string, kDataFileCount> data;
  const GifRule gif = options.replace_gif ? GifRule::kToBmp : GifRule::kKeep;
  for (std::size_t i = 0; i < kDataFileCount; ++i) {
    const fs::path source = Below(source_folder, data_names[i]);
    if (!FileExists(source)) {
      port.AppendReport("NotFound: " + ShowPath(source));
      continue;
    }
    const std::string bytes = ReadFileBytes(source);
    sources_read.push_back(source);
    port.AppendReport("Open: " + ShowPath(source) + " ...");
    data[i] = MigrateDataText(port, bytes, gif);
  }

  if (balloon) {
    port.AppendReport(kBalloonNotice1);
    port.AppendReport(kBalloonNotice2);
  }

  // The names come from a file that may have been downloaded: none of them may lead the writing
  // out of the destination folder, and no file read above may be overwritten by it.
  bool refused = false;
  if (EscapesFolder(folder)) {
    port.AppendReport(std::string(kUnsafeName) + Cp932ToUtf8(folder));
    refused = true;
  }
  for (const std::string& data_name : data_names) {
    if (EscapesFolder(data_name)) {
      port.AppendReport(std::string(kUnsafeName) + Cp932ToUtf8(data_name));
      refused = true;
    }
  }
  if (refused) return ConvertOutcome::kRefused;

  // The window asks for the folder only once the user has confirmed; a folder named by the
  // caller is checked before the question, so that a refusal never follows a "yes".
  std::optional<Destinations> out;
  if (options.destination_root) {
    out = PlanDestinations(port, AbsoluteOrCurrent(*options.destination_root), base_path, folder,
                           data_names, sources_read);
    if (!out) return ConvertOutcome::kRefused;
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
  for (std::size_t i = 0; i < kDataFileCount; ++i) {
    base.Add(std::string(kDataKeys[i]));
    base.Add(ChangeExtension(data_names[i], ".kmd"));
    WriteFileAtomic(out->data[i], data[i]);
  }
  base.SaveToFile(out->base);

  port.ShowMessage(std::string(kDoneText) + "\r\n" + std::string(kWrittenTo) + ShowPath(out->root));
  return ConvertOutcome::kWritten;
}

}  // namespace kormo
