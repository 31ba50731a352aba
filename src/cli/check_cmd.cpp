// kormo-cli check: the diagnosis of characters, one finding a line, and nothing written.
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "core/report_format.h"
#include "doctor/diagnose_character.h"
#include "text/file_error.h"
#include "text/show_path.h"

namespace kormo::cli {
namespace {

struct CheckLine {
  std::string diagnostics = "gnu";
  std::vector<std::string> base_files;
};

int Check(const CheckLine& line) {
  const ReportForm form = line.diagnostics == "json" ? ReportForm::kJson : ReportForm::kGnuSeverity;
  bool errors = false;
  bool unreadable = false;
  for (const std::string& base_file : line.base_files) {
    Diagnosis d;
    try {
      d = DiagnoseCharacter(base_file);
    } catch (const EFileError& e) {
      // The other characters are still diagnosed; the exit status says one could not be.
      WriteStderr("kormo-cli: " + std::string(e.what()) + "\n");
      unreadable = true;
      continue;
    }
    std::string out;
    AppendFindings(form, d.findings, "\n", out);
    WriteStdout(out);
    FlushStdout();  // the findings before their summary, when both go to one terminal
    WriteStderr(ShowPath(base_file) + ": " +
                (d.findings.empty() ? std::string(kNoFindingsText) : SummaryText(d)) + "\n");
    errors = errors || d.HasErrors();
  }
  if (unreadable) return kExitFailure;
  return errors ? kExitErrorsFound : kExitOk;
}

}  // namespace

CommandRun DeclareCheck(CLI::App& parent) {
  auto line = std::make_shared<CheckLine>();
  CLI::App* command = AddCommand(
      parent, "check", "diagnose characters (Dr.Pelmo) and list what is wrong",
      "Reads each base file (2.10 \".kmc\", or 2.00) and the data files it names, and prints\n"
      "one finding a line: \"FILE:LINE: SEVERITY: message\" (\"FILE: SEVERITY: message\" for a\n"
      "whole file), SEVERITY being error, warning or note; then a summary per character on\n"
      "stderr. Nothing is written.\n"
      "\n"
      "Exit status: 0 no error found (warnings and notes allowed), 4 errors found, 2 a base\n"
      "file could not be read, 1 usage error.",
      {"kormo-cli check alice.kmc", "kormo-cli check --diagnostics json */*.kmc"});
  command
      ->add_option("--diagnostics", line->diagnostics,
                   "gnu: FILE:LINE: SEVERITY: message (the default); json: one object a line")
      ->option_text("FORM")
      ->check(CLI::IsMember({"gnu", "json"}));
  command->add_option("BASEFILE", line->base_files, "the characters' base files")->required();
  return [line] { return Check(*line); };
}

}  // namespace kormo::cli
