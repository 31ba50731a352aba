// kormo-cli migrate: one 2.00 data file through MigrateLine and the ".gif" rule, streamed.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/encoding.h"
#include "converter/line_report.h"
#include "converter/migrate_line.h"
#include "core/report_format.h"
#include "text/line_splitter.h"
#include "text/show_path.h"
#include "text/utf8.h"

namespace kormo::cli {
namespace {

constexpr std::size_t kFlushAt = 1 << 20;
constexpr std::size_t kPiece = 1 << 20;

// Prints each line's findings in `form` (the report area's by default) as terminal lines in
// UTF-8, held until Flush. Quiet, it prints nothing.
class ReportPrinter : public MigrationReport {
 public:
  ReportPrinter(const std::filesystem::path& file, ReportForm form, bool quiet)
      : findings_(file), form_(form), quiet_(quiet) {}

  void LineReport(std::size_t index, LineFindings findings) override {
    const auto found = findings_.Of(index, findings);
    for (const Finding& f : found) {
      if (!worst_ || f.severity < *worst_) worst_ = f.severity;
    }
    if (!quiet_) AppendFindings(form_, found, "\n", err_);
  }

  // The gravest severity found so far, none before a finding.
  std::optional<Severity> worst() const { return worst_; }

  // Writes what is held to stderr once it is `at_least` bytes.
  void Flush(std::size_t at_least) {
    if (err_.size() < at_least || err_.empty()) return;
    WriteStderr(err_);
    err_.clear();
  }

 private:
  LineFindingList findings_;
  ReportForm form_;
  bool quiet_;
  std::string err_;
  std::optional<Severity> worst_;
};

struct MigrateArgs {
  std::string file;
  std::string output;
  std::string encoding;
  std::string diagnostics;
  std::string fail_on;
  bool keep_gif = false;
  bool quiet = false;
};

int Migrate(const MigrateArgs& args) {
  const GifRule gif = args.keep_gif ? GifRule::kKeep : GifRule::kToBmp;
  // The input is read in pieces and migrated as it comes, so that a large file never sits in
  // memory whole. A line that runs past the end of a piece waits for the next one.
  InputStream input(args.file);
  TextOutput output(args.output, &input);
  const TextEncodings encodings = ChooseEncodings(args.encoding, output.ToTerminal());
  const bool utf8_in = encodings.in == Encoding::kUtf8;
  auto emit = [&](std::string& out) {
    output.Write(encodings.out == Encoding::kUtf8 ? Cp932ToUtf8(out) : out);
    out.clear();
  };
  std::string raw;     // UTF-8 not yet taken (utf8_in only)
  std::string buffer;  // cp932 not yet migrated
  std::string out;
  Utf8Reader utf8;
  const bool from_stdin = args.file.empty() || args.file == "-";
  ReportPrinter printer(from_stdin ? std::filesystem::path() : std::filesystem::path(args.file),
                        DiagnosticsForm(args.diagnostics), args.quiet);
  TextMigration migration(gif);
  bool first = true;
  bool at_end = false;     // the input is read whole
  std::size_t breaks = 0;  // line breaks read so far, for the line of a NUL
  LineSplitter lines;      // counts the breaks and finds a NUL in what is read
  while (!at_end) {
    // A line longer than a piece is looked for again from its start each time more is read: the
    // pieces grow with the buffer, so that costs at most as much again as the line.
    const std::size_t old_size = buffer.size();
    at_end = !input.ReadMore(utf8_in ? raw : buffer, std::max(kPiece, buffer.size()));
    // With --diagnostics stderr holds the findings alone, for the tool that reads them.
    if (first && !encodings.given && args.diagnostics.empty()) HintIfUtf8(buffer);
    first = false;
    if (utf8_in) buffer += utf8.Take(raw, at_end);
    // A NUL would end the text there and drop the rest without a word: refused instead, before
    // what is held is written.
    lines.Feed(
        std::string_view(buffer).substr(old_size), [](std::string_view) {},
        [&](LineBreak) { ++breaks; });
    if (lines.ended()) {
      const std::string what = InputName(from_stdin ? std::string() : args.file);
      throw EFailure(
          Tr(what + " holds a NUL byte and is not migrated (Line" + std::to_string(breaks) + ")",
             what + " は NUL バイトを含むため変換できません (Line" + std::to_string(breaks) + ")"));
    }
    buffer.erase(0, migration.Migrate(buffer, at_end, out, printer));
    // What is left is the start of one line: held whole until it ends, so it is bounded.
    if (buffer.size() > kMaxFilterText) {
      const std::string where = " (Line" + std::to_string(breaks) + ")";
      throw EFailure(
          Tr(InputName(args.file) + " holds a line over the limit of 64 MiB and is not migrated" +
                 where,
             InputName(args.file) + " は上限の 64 MiB を超える行を含むため変換できません" + where));
    }
    if (out.size() >= kFlushAt) emit(out);
    printer.Flush(kFlushAt);
  }
  emit(out);
  printer.Flush(0);
  output.Commit();
  if (printer.worst() && FailsOn(args.fail_on, *printer.worst())) return kExitErrorsFound;
  return kExitOk;
}

}  // namespace

CommandRun DeclareMigrate(CLI::App& parent) {
  auto args = std::make_shared<MigrateArgs>();
  CLI::App* command = AddCommand(
      parent, "migrate", "migrate one 2.00 data file (or stdin) to stdout",
      "The migrated text goes to stdout (cp932, CR LF after each line; UTF-8 on a terminal),\n"
      "the report lines for it to stderr (with --diagnostics, one finding a line).",
      {"kormo-cli migrate talk.txt -o talk-2.10.txt",
       "kormo-cli migrate --keep-gif < menu.txt > menu-2.10.txt",
       "kormo-cli migrate --diagnostics gnu talk.txt -o talk-2.10.txt"});
  AddOutputFile(*command, args->output);
  AddEncoding(*command, args->encoding);
  AddKeepGif(*command, args->keep_gif);
  AddDiagnostics(*command, args->diagnostics);
  AddFailOn(*command, args->fail_on);
  AddQuiet(*command, args->quiet, "leave out the report lines");
  AddInputFile(*command, args->file);
  return [args] { return Migrate(*args); };
}

}  // namespace kormo::cli
