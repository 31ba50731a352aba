// kormo-cli convert: the Convert page's command with the base file from the command line, the
// report on stdout and the confirmation read from stdin.
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "character/base_file.h"
#include "converter/convert_command.h"
#include "text/ascii.h"
#include "text/show_path.h"
#include "text/stop_request.h"

namespace kormo::cli {
namespace {

namespace fs = std::filesystem;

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

constexpr std::string_view kQuestion = "書き出しますか? [y/N] ";

// The report and the final message to stdout (unless quiet); the question on stderr, asked on
// the terminal that standard input is. With --diagnostics only the findings go to stdout, in
// that form, and the rest of the report and the message to stderr.
class TerminalConvertPort final : public ConvertPort {
 public:
  TerminalConvertPort(bool assume_yes, ReportForm form, bool quiet)
      : assume_yes_(assume_yes), form_(form), quiet_(quiet) {}

  void AppendReport(std::string_view entry) override { Print(entry); }
  void AppendFindings(std::span<const Finding> findings) override {
    if (form_ == ReportForm::kReport) return ConvertPort::AppendFindings(findings);
    if (quiet_) return;
    std::string lines;
    kormo::AppendFindings(form_, findings, "\n", lines);
    WriteStdout(lines);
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
    WriteStderr("kormo-cli: " + std::string(kQuestion));
    bool ended = false;
    const std::string answer = ReadStdinLine(ended);
    // A typed line ends the question's line on the screen; end of input does not.
    if (!ended) WriteStderr("\n");
    return IsYes(answer);
  }
  void ShowMessage(std::string_view text) override { Print(text); }
  void WouldWrite(const fs::path& path) override {
    // With --diagnostics stdout holds findings alone, for the tool that reads them.
    if (form_ == ReportForm::kReport) return PrintWouldWrite(path);
    FlushStdout();
    WriteStderr("Would write: " + ShowPath(path) + "\n");
  }
  void WouldReplace(const fs::path& path, const fs::path& backup) override {
    const std::string line =
        "Would replace: " + ShowPath(path) + " (old file kept as " + ShowPath(backup) + ")\n";
    if (form_ == ReportForm::kReport) return WriteStdout(line);
    FlushStdout();
    WriteStderr(line);
  }

 private:
  void Print(std::string_view text) const {
    if (quiet_) return;
    if (form_ == ReportForm::kReport) return WriteStdout(TerminalLines(text));
    FlushStdout();
    WriteStderr(TerminalLines(text));
  }

  bool assume_yes_;
  ReportForm form_;
  bool quiet_;
};

struct ConvertArgs {
  std::string base_file;
  std::string out_dir;
  bool keep_gif = false;
  bool yes = false;
  bool quiet = false;
  bool dry_run = false;
  std::string diagnostics;
};

int Convert(const ConvertArgs& line) {
  if (line.base_file.empty()) throw EUsageError("BASEFILE is empty");
  if (!line.yes && !line.dry_run && !StdinIsTerminal()) {
    // Nobody could answer: fail before any work rather than wait on a pipe or a file.
    throw EUsageError(
        "convert asks before writing, and standard input is not a terminal: pass --yes to "
        "write without asking, or --dry-run to only check");
  }
  ConvertOptions options;
  // Paths stay as given: the command shows them absolute, and works with them relative where
  // the absolute form would be too long for the system.
  options.destination_root = fs::path(line.out_dir);
  options.replace_gif = !line.keep_gif;
  options.dry_run = line.dry_run;
  TerminalConvertPort port(line.yes, DiagnosticsForm(line.diagnostics), line.quiet);

  // A signal or a closed standard output stops the run at a safe point.
  StopOnSignals stop_on_signals;
  const ConvertOutcome outcome = [&] {
    try {
      return ConvertCharacter(port, options, fs::path(line.base_file));
    } catch (const EStopped& e) {
      std::string done;
      for (const std::string& file : e.done()) done += (done.empty() ? "" : ", ") + file;
      throw EStoppedBySignal(e.signal(), "stopped by " + SignalName(e.signal()) + ": " +
                                             (done.empty() ? "nothing was written"
                                                           : "written before the stop: " + done +
                                                                 "; nothing else was written"));
    }
  }();
  switch (outcome) {
    case ConvertOutcome::kWritten:
      return kExitOk;
    case ConvertOutcome::kChecked:
      if (!line.quiet) Say("dry run: nothing was written");
      return kExitOk;
    case ConvertOutcome::kCancelled:
      FlushStdout();
      WriteStderr("kormo-cli: cancelled, nothing was written\n");
      return kExitCancelled;
    case ConvertOutcome::kTooShort:
      throw EFailure(std::string(kTooShortText));
    case ConvertOutcome::kRefused:
      throw EFailure("conversion refused, nothing was written (see the report above)");
    case ConvertOutcome::kAlready210:
      break;
  }
  throw EFailure("already a 2.10 base file, nothing was written: check it with kormo-cli check");
}

}  // namespace

CommandRun DeclareConvert(CLI::App& parent) {
  auto line = std::make_shared<ConvertArgs>();
  CLI::App* command = AddCommand(
      parent, "convert", "migrate a 2.00 character to the 2.10 layout",
      "Reads the base file and its seven data files, prints the report, asks before writing\n"
      "and writes the character under DIR.",
      {"kormo-cli convert ~/chars/alice/alice.txt",
       "kormo-cli convert --dry-run --diagnostics gnu alice/alice.txt",
       "kormo-cli convert --out-dir ~/kormo2.10 --yes alice/alice.txt"});
  command
      ->add_option("--out-dir", line->out_dir,
                   "write the character under DIR (default: the current folder)")
      ->option_text("DIR")
      ->check([](const std::string& dir) { return dir.empty() ? "must not be empty" : ""; });
  AddKeepGif(*command, line->keep_gif);
  command->add_flag("-y,--yes", line->yes, "write without asking");
  AddDryRun(*command, line->dry_run);
  AddDiagnostics(*command, line->diagnostics);
  AddQuiet(*command, line->quiet, "leave out the report and the final message");
  command->add_option("BASEFILE", line->base_file, "the character's base file")->required();
  return [line] { return Convert(*line); };
}

}  // namespace kormo::cli
