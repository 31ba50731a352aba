// kormo-cli migrate: one 2.00 data file through MigrateLine and the ".gif" rule, streamed.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "converter/migrate_line.h"
#include "text/utf8.h"

namespace kormo::cli {
namespace {

constexpr std::string_view kUsage = "usage: kormo-cli migrate [--keep-gif] [FILE]\n";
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

}  // namespace

int RunMigrate(const Args& args) {
  const ParsedArgs parsed = ParseArgs(args, {{"--keep-gif", false}, {"--help", false}});
  if (parsed.Has("--help")) {
    WriteStdout(kUsage);
    return kExitOk;
  }
  if (parsed.positionals.size() > 1) throw EUsageError("migrate takes at most one FILE");
  std::optional<std::string> file;
  if (!parsed.positionals.empty()) file = parsed.positionals.front();
  const GifRule gif = parsed.Has("--keep-gif") ? GifRule::kKeep : GifRule::kToBmp;

  // The input is read in pieces and migrated as it comes, so that a large file never sits in
  // memory whole. A line that runs past the end of a piece waits for the next one.
  InputStream input(file);
  std::string buffer;
  std::string out;
  ReportPrinter printer;
  TextMigration migration(gif);
  bool at_end = false;  // the input is read whole, or its first NUL was found
  while (!at_end) {
    // A line longer than a piece is looked for again from its start each time more is read: the
    // pieces grow with the buffer, so that costs at most as much again as the line.
    at_end = !input.ReadMore(buffer, std::max(kPiece, buffer.size()));
    // The text ends at its first NUL.
    if (const std::size_t nul = buffer.find('\0'); nul != std::string::npos) {
      buffer.resize(nul);
      at_end = true;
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

}  // namespace kormo::cli
