// kormo-cli convert: the Convert page's command with the base file from the command line, the
// report on stdout and the confirmation read from stdin.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "character/base_file.h"
#include "converter/convert_command.h"
#include "text/ascii.h"
#include "text/show_path.h"
#include "text/stop_request.h"
#include "text/write_plan.h"

namespace kormo::cli {
namespace {

namespace fs = std::filesystem;

std::string WrittenInFull() {
  return Tr("; the character was written in full", "。キャラクターはすべて書き込みました");
}

bool IsYes(std::string answer) {
  while (!answer.empty() &&
         (answer.back() == '\r' || answer.back() == ' ' || answer.back() == '\t')) {
    answer.pop_back();
  }
  std::size_t start = answer.find_first_not_of(" \t");
  answer.erase(0, start == std::string::npos ? answer.size() : start);
  answer = AsciiLower(answer);
  return answer == "y" || answer == "yes";
}

// The report and the final message to stdout (unless quiet); the question on stderr, asked on
// the terminal that standard input is. With --diagnostics only the findings go to stdout, in
// that form, and the rest of the report and the message to stderr.
class TerminalConvertPort final : public ConvertPort {
 public:
  // `shown_from`, when not empty, is the folder the findings' paths are shown relative to: the
  // current folder when the base file was given by a relative path.
  TerminalConvertPort(fs::path shown_from, bool assume_yes, ReportForm form, bool quiet)
      : shown_from_(std::move(shown_from)), assume_yes_(assume_yes), form_(form), quiet_(quiet) {}

  void AppendReport(std::string_view entry) override { Print(entry); }
  void AppendFindings(std::span<const Finding> findings) override {
    for (const Finding& f : findings) {
      if (!worst_ || f.severity < *worst_) worst_ = f.severity;
    }
    if (form_ == ReportForm::kReport) return ConvertPort::AppendFindings(findings);
    if (quiet_) return;
    // The paths as the user wrote them, as check shows them: the engine reports them absolute.
    std::vector<Finding> shown(findings.begin(), findings.end());
    if (!shown_from_.empty()) {
      for (Finding& f : shown) {
        if (f.path.is_absolute()) f.path = f.path.lexically_proximate(shown_from_);
      }
    }
    std::string lines;
    kormo::AppendFindings(form_, shown, "\n", lines);
    if (output_failure_) return;
    try {
      WriteStdout(lines);
    } catch (const EFailure& e) {
      output_failure_ = e.what();
    }
  }
  bool Confirm(std::string_view text) override {
    // The window's text speaks of its OK button; the terminal asks in its own words, after the
    // files the run would replace, when there are any.
    if (const std::string_view notice = ReplaceNoticeOf(text); !notice.empty()) {
      FlushStdout();
      WriteStderr("kormo-cli: " + std::string(notice) + "\n");
    }
    if (assume_yes_) return true;
    // Nothing is written yet: a signal at the question ends the program as it always did.
    SignalsEndTheProgram signals_end_the_program;
    FlushStdout();
    WriteStderr("kormo-cli: " + Tr("write the character? [y/N] ", "書き出しますか? [y/N] "));
    bool ended = false;
    const std::string answer = ReadStdinLine(ended);
    // A typed line ends the question's line on the screen; end of input does not.
    if (!ended) WriteStderr("\n");
    return IsYes(answer);
  }
  void ShowMessage(std::string_view text) override { Print(text); }
  void WouldWrite(const fs::path& path) override {
    if (quiet_) return;
    // With --diagnostics stdout holds findings alone, for the tool that reads them.
    if (form_ == ReportForm::kReport) return PrintWouldWrite(path);
    FlushStdout();
    WriteStderr("Would write: " + ShowPath(path) + "\n");
  }
  void WouldReplace(const fs::path& path, const fs::path& backup) override {
    if (quiet_) return;
    const std::string line =
        "Would replace: " + ShowPath(path) + " (old file kept as " + ShowPath(backup) + ")\n";
    if (form_ == ReportForm::kReport) return WriteStdout(line);
    FlushStdout();
    WriteStderr(line);
  }

  // Why standard output took no more, if it did not.
  const std::optional<std::string>& output_failure() const { return output_failure_; }

  // The gravest severity of the findings reported, none before one.
  std::optional<Severity> worst() const { return worst_; }

 private:
  // A closed standard output ends no conversion half-way: what it would have shown is left out,
  // and the run's one message says so at its end (OutputFailure).
  void Print(std::string_view text) {
    if (quiet_ || output_failure_) return;
    try {
      if (form_ == ReportForm::kReport) return WriteStdout(TerminalLines(text));
      FlushStdout();
      WriteStderr(TerminalLines(text));
    } catch (const EFailure& e) {
      output_failure_ = e.what();
    }
  }

  fs::path shown_from_;
  bool assume_yes_;
  ReportForm form_;
  bool quiet_;
  std::optional<Severity> worst_;
  std::optional<std::string> output_failure_;
};

struct ConvertArgs {
  std::string base_file;
  std::string out_dir;
  bool keep_gif = false;
  bool yes = false;
  bool quiet = false;
  bool dry_run = false;
  std::string diagnostics;
  std::string fail_on;
};

int Convert(const ConvertArgs& args) {
  if (args.base_file.empty()) throw EUsageError(Tr("BASEFILE is empty", "BASEFILE が空です"));
  if (!args.yes && !args.dry_run && !StdinIsTerminal()) {
    // Nobody could answer: fail before any work rather than wait on a pipe or a file.
    throw EUsageError(Tr(
        "convert asks before writing, and standard input is not a terminal: pass --yes to "
        "write without asking, or --dry-run to only check",
        "convert は書き出す前に確かめますが、標準入力が端末ではありません: 確かめずに書き出すには "
        "--yes を、調べるだけなら --dry-run を指定してください"));
  }
  ConvertOptions options;
  // Paths stay as given: the command shows them absolute, and works with them relative where
  // the absolute form would be too long for the system.
  options.destination_root = fs::path(args.out_dir);
  options.replace_gif = !args.keep_gif;
  options.dry_run = args.dry_run;
  const fs::path given(args.base_file);
  TerminalConvertPort port(given.is_absolute() ? fs::path() : fs::current_path(), args.yes,
                           DiagnosticsForm(args.diagnostics), args.quiet);

  // A signal stops a run that writes at a safe point; a dry run writes nothing and ends as any
  // filter does, by the signal (SIGPIPE too).
  std::optional<StopOnSignals> stop_on_signals;
  if (!args.dry_run) stop_on_signals.emplace();
  const ConvertOutcome outcome = [&] {
    try {
      return ConvertCharacter(port, options, given);
    } catch (const EPlanRefused& e) {
      if (!e.reported()) throw;
      if (args.quiet) {
        // The report was left out: the reasons are the message, for errors still show.
        std::string reasons = Tr("conversion refused, nothing was written:",
                                 "変換できないため何も書き込んでいません:");
        for (const PlanProblem& problem : e.problems()) reasons += "\n" + problem.message;
        throw EFailure(reasons);
      }
      // The report above names every reason already: the message says only what it means.
      if (port.output_failure()) {
        throw EFailure(*port.output_failure() +
                       Tr("; nothing was written", "。何も書き込んでいません"));
      }
      throw EFailure(e.heading());
    } catch (const EStopped& e) {
      std::string done;
      for (const std::string& file : e.done()) done += (done.empty() ? "" : ", ") + file;
      throw EStoppedBySignal(
          e.signal(),
          StoppedBy(e.signal()) +
              (done.empty()
                   ? Tr("nothing was written", "何も書き込んでいません")
                   : Tr("written before the stop: " + done + "; nothing else was written",
                        "止める前に書き込んだのは " + done + " で、ほかは何も書き込んでいません")));
    }
  }();
  if (outcome == ConvertOutcome::kWritten) {
    try {
      FlushStdout();
    } catch (const EFailure& e) {
      if (!port.output_failure()) throw EFailure(std::string(e.what()) + WrittenInFull());
    }
    if (port.output_failure()) {
      throw EFailure(*port.output_failure() + WrittenInFull());
    }
  } else if (port.output_failure()) {
    throw EFailure(*port.output_failure() +
                   Tr("; nothing was written", "。何も書き込んでいません"));
  }
  const int done =
      port.worst() && FailsOn(args.fail_on, *port.worst()) ? kExitErrorsFound : kExitOk;
  switch (outcome) {
    case ConvertOutcome::kWritten:
      return done;
    case ConvertOutcome::kChecked:
      if (!args.quiet) Say(DryRunDone());
      return done;
    case ConvertOutcome::kCancelled:
      FlushStdout();
      WriteStderr("kormo-cli: " +
                  Tr("cancelled, nothing was written", "取り消しました。何も書き込んでいません") +
                  "\n");
      return kExitCancelled;
    case ConvertOutcome::kTooShort:
      throw EFailure(std::string(kTooShortText));
    case ConvertOutcome::kAlready210:
      break;
  }
  throw EFailure(Tr("already a 2.10 base file, nothing was written: check it with kormo-cli check",
                    "すでに 2.10 の人格基本ファイルなので何も書き込んでいません: kormo-cli check "
                    "で調べてください"));
}

}  // namespace

CommandRun DeclareConvert(CLI::App& parent) {
  auto args = std::make_shared<ConvertArgs>();
  CLI::App* command = AddCommand(
      parent, "convert", "migrate a 2.00 character to the 2.10 layout",
      "Reads the base file and its seven data files, prints the report, asks before writing\n"
      "and writes the character under DIR.",
      {"kormo-cli convert ~/chars/alice/alice.txt",
       "kormo-cli convert --dry-run --diagnostics gnu alice/alice.txt",
       "kormo-cli convert --out-dir ~/kormo2.10 --yes alice/alice.txt"});
  command
      ->add_option("--out-dir", args->out_dir,
                   "write the character under DIR (default: the current folder)")
      ->option_text("DIR");
  AddKeepGif(*command, args->keep_gif);
  command->add_flag("-y,--yes", args->yes, "write without asking");
  AddDryRun(*command, args->dry_run);
  AddDiagnostics(*command, args->diagnostics);
  AddFailOn(*command, args->fail_on);
  AddQuiet(*command, args->quiet,
           "leave out the report, the final message and a dry run's list of files");
  command->add_option("BASEFILE", args->base_file, "the character's base file")->required();
  return [args] { return Convert(*args); };
}

}  // namespace kormo::cli
