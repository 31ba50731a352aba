// kormo-cli migrate: one 2.00 data file through MigrateLine and the ".gif" rule, streamed.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "converter/migrate_line.h"
#include "text/utf8.h"

namespace kormo::cli {
namespace {

constexpr std::size_t kFlushAt = 1 << 20;
constexpr std::size_t kPiece = 1 << 20;

// Prints the report area's entry for one line ("Line" + index + ": " + report) as terminal lines:
// the entry split at its CR LFs, each piece in UTF-8 ending with LF. A report is one of a few
// combinations of the same findings, so each distinct one is converted once.
class ReportPrinter : public MigrationReport {
 public:
  void LineReport(std::size_t index, std::string_view report) override {
    Append(index, report, err_);
  }

  // Writes what is held to stderr once it is `at_least` bytes.
  void Flush(std::size_t at_least) {
    if (err_.size() < at_least || err_.empty()) return;
    WriteStderr(err_);
    err_.clear();
  }

  void Append(std::size_t index, std::string_view report, std::string& out) {
    char digits[24];
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), index);
    (void)ec;  // 24 digits hold any std::size_t
    out += "Line";
    out.append(digits, end);
    out += ": ";
    for (const auto& [cp932, shown] : cache_) {
      if (cp932 == report) {
        out += shown;
        return;
      }
    }
    std::string shown = TerminalLines(report);
    out += shown;
    if (cache_.size() < kCacheSize) cache_.emplace_back(std::string(report), std::move(shown));
  }

 private:
  static constexpr std::size_t kCacheSize = 64;

  static std::string TerminalLines(std::string_view report) {
    std::string shown;
    for (;;) {
      const std::size_t brk = report.find("\r\n");
      shown += Cp932ToUtf8(report.substr(0, brk));
      shown += '\n';
      if (brk == std::string_view::npos) return shown;
      report.remove_prefix(brk + 2);
    }
  }

  std::vector<std::pair<std::string, std::string>> cache_;
  std::string err_;
};

struct MigrateOptions {
  std::string file;
  bool keep_gif = false;
};

int Migrate(const MigrateOptions& options) {
  const GifRule gif = options.keep_gif ? GifRule::kKeep : GifRule::kToBmp;

  // The input is read in pieces and migrated as it comes, so that a large file never sits in
  // memory whole. A line that runs past the end of a piece waits for the next one.
  InputStream input(options.file);
  std::string buffer;
  std::string out;
  ReportPrinter printer;
  TextMigration migration(gif);
  bool at_end = false;     // the input is read whole
  std::size_t breaks = 0;  // line breaks read so far, for the line of a NUL
  bool after_cr = false;
  while (!at_end) {
    // A line longer than a piece is looked for again from its start each time more is read: the
    // pieces grow with the buffer, so that costs at most as much again as the line.
    const std::size_t old_size = buffer.size();
    at_end = !input.ReadMore(buffer, std::max(kPiece, buffer.size()));
    // A NUL would end the text there and drop the rest without a word: refused instead, before
    // what is held is written.
    for (std::size_t i = old_size; i < buffer.size(); ++i) {
      const char c = buffer[i];
      if (c == '\0') {
        const std::string what = options.file.empty() || options.file == "-"
                                     ? std::string("標準入力")
                                     : "ファイル " + options.file;
        throw EFailure(what + " は NUL バイトを含むため変換できません (Line" +
                       std::to_string(breaks) + ")");
      }
      if (c == '\n' && !after_cr) ++breaks;
      if (c == '\r') ++breaks;
      after_cr = c == '\r';
    }
    buffer.erase(0, migration.Migrate(buffer, at_end, out, printer));
    if (out.size() >= kFlushAt) {
      WriteStdout(out);
      out.clear();
    }
    printer.Flush(kFlushAt);
  }
  WriteStdout(out);
  printer.Flush(0);
  return kExitOk;
}

}  // namespace

CommandRun DeclareMigrate(CLI::App& parent) {
  auto options = std::make_shared<MigrateOptions>();
  CLI::App* command = AddCommand(
      parent, "migrate", "migrate one 2.00 data file (or stdin) to stdout",
      "The migrated text goes to stdout (cp932, CR LF after each line), the report lines for it\n"
      "to stderr.",
      {"kormo-cli migrate talk.txt > talk-2.10.txt",
       "kormo-cli migrate --keep-gif < menu.txt > menu-2.10.txt"});
  AddKeepGif(*command, options->keep_gif);
  AddInputFile(*command, options->file);
  return [options] { return Migrate(*options); };
}

}  // namespace kormo::cli
