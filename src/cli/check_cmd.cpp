// kormo-cli check: the diagnosis of characters, one finding a line in the form the caller asks
// for, the codes chosen or left out, the exit status at the severity asked, and nothing written.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "doctor/apply_fixes.h"
#include "doctor/codes.h"
#include "doctor/diagnose_character.h"
#include "doctor/diagnosis_format.h"
#include "doctor/fixes.h"
#include "doctor/unified_diff.h"
#include "text/file_io.h"
#include "text/file_error.h"
#include "text/show_path.h"
#include "text/stop_request.h"

namespace kormo::cli {
namespace {

// The values the option parser writes into through the references bound in DeclareCheck. The
// initial values are the defaults, as an option that is not given leaves its field alone. The
// words in `diagnostics`, `color` and `fail_on` are compared as plain strings further down, so
// they have to match the lists LimitTo is given.
struct CheckArgs {
  std::string diagnostics = "gnu";
  std::string color = "auto";
  // Raw comma lists, one entry a flag, split by CodeSet. No code at all in `select` means that
  // each code counts, while an empty `ignore` leaves none out.
  std::vector<std::string> select;
  std::vector<std::string> ignore;
  std::string fail_on = "error";
  bool quiet = false;
  std::string explain;
  bool fix = false;
  bool dry_run = false;
  bool diff = false;
  std::vector<std::string> base_files;
};

// "1 file", "3 files".
std::string Files(std::size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

// The codes of comma lists ("braces,gif" or one a flag); a code that does not exist is a usage
// error naming the one meant.
std::set<std::string> CodeSet(const std::vector<std::string>& lists, std::string_view option) {
  // With "braces,,gif" the pieces are "braces" (0 to 6), an empty one at 7, and "gif" from 8 to
  // the end at 11; `at` then becomes 12 and the loop ends. Empty pieces are passed over, so
  // doubled or trailing commas do no harm, and a code named twice is held once.
  std::set<std::string> codes;
  for (const std::string& list : lists) {
    std::size_t at = 0;
    while (at <= list.size()) {
      // find gives npos after the last comma; min turns that into the list's end, so the last
      // piece is cut like the others.
      const std::size_t comma = std::min(list.find(',', at), list.size());
      const std::string code = list.substr(at, comma - at);
      at = comma + 1;
      if (code.empty()) continue;
      // Checked here, before a base file is read, so a mistyped code stops the run instead of
      // silently choosing nothing.
      if (FindCode(code) == nullptr) {
        const std::string_view meant = NearestCode(code);
        throw EUsageError(
            Tr(std::string(option) + ": no code '" + code + "'" +
                   (meant.empty() ? "" : "; did you mean '" + std::string(meant) + "'?") +
                   " (kormo-cli check --help lists the codes)",
               std::string(option) + ": '" + code + "' というコードはありません" +
                   (meant.empty() ? "" : " ('" + std::string(meant) + "' のことですか?)") +
                   " (コードの一覧は kormo-cli check --help にあります)"));
      }
      codes.insert(code);
    }
  }
  return codes;
}

// The word of --fail-on as a severity. LimitTo has already refused other words, so the last return
// stands for "error".
Severity SeverityOf(const std::string& name) {
  if (name == "warning") return Severity::kWarning;
  if (name == "note") return Severity::kNote;
  return Severity::kError;
}

// "always" and "never" decide alone, whatever NO_COLOR says. Otherwise colour needs a terminal and
// a NO_COLOR that is unset or empty: NO_COLOR=1 turns it off, NO_COLOR= does not.
bool UseColor(const std::string& when) {
  if (when == "always") return true;
  if (when == "never") return false;
  const char* no_color = std::getenv("NO_COLOR");
  return StdoutIsTerminal() && (no_color == nullptr || *no_color == '\0');
}

// Prints one code's heading, a blank line and its long explanation. It uses only the table of
// codes, so it works without any base file. The code is taken as one whole word here, not as a
// comma list.
int Explain(const std::string& code) {
  const CodeInfo* info = FindCode(code);
  if (info == nullptr) {
    const std::string_view meant = NearestCode(code);
    throw EUsageError(
        Tr("--explain: no code '" + code + "'" +
               (meant.empty() ? "" : "; did you mean '" + std::string(meant) + "'?"),
           "--explain: '" + code + "' というコードはありません" +
               (meant.empty() ? "" : " ('" + std::string(meant) + "' のことですか?)")));
  }
  WriteStdout(std::string(info->code) + " (" + std::string(SeverityName(info->severity)) +
              (info->fixable ? ", --fix" : "") + "): " + std::string(SummaryOf(*info)) + "\n\n" +
              std::string(ExplanationOf(*info)));
  return kExitOk;
}

// The fixable codes the line leaves in.
std::set<std::string> WantedFixes(const std::set<std::string>& selected,
                                  const std::set<std::string>& ignored) {
  // Goes through the table of codes rather than through `selected`, so codes without a fix drop
  // out by themselves. --ignore wins over --select: a code in both is not fixed. Check filters its
  // findings by the same rule, and the two have to stay alike, or a fix could touch what the list
  // does not show.
  std::set<std::string> wanted;
  for (const CodeInfo& c : DiagnosisCodes()) {
    const std::string code(c.code);
    if (c.fixable && (selected.empty() || selected.contains(code)) && !ignored.contains(code)) {
      wanted.insert(code);
    }
  }
  return wanted;
}

// --diff, --fix --dry-run: what the fixes would change, as a diff on stdout; nothing written.
// Returns the number of files that would change.
std::size_t PrintFixDiff(const Diagnosis& d, const std::set<std::string>& wanted) {
  // The changes come from PlanFixes, as they do in WriteFixesOf, so the diff shows the same plan
  // that --fix carries out. The diffs of all files are joined and written in one go; with nothing
  // to change an empty text is written and 0 returned.
  std::string out;
  const std::vector<FixedFile> files = PlanFixes(d, wanted);
  for (const FixedFile& f : files) out += UnifiedDiff(ShowPath(f.path), f.old_bytes, f.new_bytes);
  WriteStdout(out);
  return files.size();
}

// --fix: every file the fixes change written at once, all or nothing. Returns how many.
std::size_t WriteFixesOf(const Diagnosis& d, const std::set<std::string>& wanted) {
  const std::vector<FixedFile> files = PlanFixes(d, wanted);
  // Set up once the plan is ready and held until the function returns, so it covers the whole of
  // WriteFixes. A stop comes out of there as EStopped and is passed on as EStoppedBySignal with
  // the same signal, its message telling the user that the files are as they were.
  StopOnSignals stop_on_signals;
  try {
    WriteFixes(d, files);
  } catch (const EStopped& e) {
    throw EStoppedBySignal(
        e.signal(), StoppedBy(e.signal()) + Tr("nothing was written", "何も書き込んでいません"));
  }
  return files.size();
}

// Runs the command in two parts. First the line is checked as a whole, and each usage error is
// thrown before the first character is diagnosed, so a wrong line has no partial output. Then the
// characters are taken one by one, with what the exit status needs gathered across them.
int Check(const CheckArgs& args) {
  if (!args.explain.empty()) return Explain(args.explain);
  const std::set<std::string> selected = CodeSet(args.select, "--select");
  const std::set<std::string> ignored = CodeSet(args.ignore, "--ignore");
  if (args.base_files.empty())
    throw EUsageError(Tr("BASEFILE is required", "BASEFILE を指定してください"));
  // Both the diff and the findings go to stdout, and a diff inside JSON, SARIF or workflow
  // commands could not be read by their consumers. "gnu" passes because it is also the value when
  // --diagnostics is not given.
  if ((args.dry_run || args.diff) && args.diagnostics != "gnu") {
    throw EUsageError(
        Tr("--diff prints a diff, not --diagnostics " + args.diagnostics,
           "--diff が出すのは差分で、--diagnostics " + args.diagnostics + " とは合わせられません"));
  }
  // --dry-run only modifies --fix, while --diff can stand alone.
  if (args.dry_run && !args.fix) {
    throw EUsageError(Tr("--dry-run goes with --fix", "--dry-run は --fix と合わせて使います"));
  }
  const bool show_diff = args.diff || args.dry_run;
  const std::set<std::string> wanted = WantedFixes(selected, ignored);
  const Severity fail_on = SeverityOf(args.fail_on);
  // Only the gnu form is ever coloured; colour codes would spoil the forms that programs read,
  // even with --color always.
  const bool color = args.diagnostics == "gnu" && UseColor(args.color);
  // These two only ever go from false to true, so a later character without findings cannot hide
  // what an earlier one had.
  bool failing = false;
  bool unreadable = false;
  // A SARIF log is a single JSON document, so its findings are collected over all characters and
  // written once after the loop. The other forms are printed character by character.
  std::vector<Finding> sarif;
  for (const std::string& base_file : args.base_files) {
    Diagnosis d;
    try {
      // Only this first diagnosis is inside the try. An EFileError from the writing or from the
      // second diagnosis below leaves Check and ends the run.
      d = DiagnoseCharacter(base_file);
    } catch (const EFileError& e) {
      // The other characters are still diagnosed; the exit status says one could not be.
      WriteStderr("kormo-cli: " + std::string(e.what()) + "\n");
      unreadable = true;
      continue;
    }
    // Drops the findings that --select and --ignore leave out. It is a lambda because it is needed
    // again after a second diagnosis, which brings back the full list. As the filter runs before
    // the exit status is worked out, an ignored error cannot cause exit status 4.
    const auto chosen = [&](Diagnosis& diagnosis) {
      std::erase_if(diagnosis.findings, [&](const Finding& f) {
        return (!selected.empty() && !selected.contains(f.code)) || ignored.contains(f.code);
      });
    };
    chosen(d);
    std::string fixed_note;
    if (args.fix && !args.dry_run) {
      // What is left after the fixes is what the author still has to do.
      if (const std::size_t fixed = WriteFixesOf(d, wanted); fixed > 0) {
        fixed_note = Tr("fixed " + Files(fixed) + "; ",
                        std::to_string(fixed) + " 個のファイルを直しました。");
        // The files have changed, so the old findings may name mended faults or places that have
        // moved. Reading the character again gives findings that fit what is on disk now. When no
        // file changed, the first diagnosis still holds and is kept.
        d = DiagnoseCharacter(base_file);
        chosen(d);
      }
    }
    if (show_diff) {
      const std::size_t changed = PrintFixDiff(d, wanted);
      // A worse severity has a smaller value, so with --fail-on warning both errors and warnings
      // pass this test and notes do not. The findings count here even when the diff would mend
      // them: a character whose errors are all fixable still gives exit status 4.
      failing = failing || std::any_of(d.findings.begin(), d.findings.end(),
                                       [&](const Finding& f) { return f.severity <= fail_on; });
      // The summary goes to stderr, which leaves stdout with nothing but the diff, ready to be
      // piped or saved.
      if (!args.quiet) {
        WriteStderr(ShowPath(base_file) + ": " +
                    (changed == 0 ? Tr("nothing to fix", "直すものはありません")
                                  : Tr(Files(changed) + " can be fixed",
                                       std::to_string(changed) + " 個のファイルを直せます")) +
                    "\n");
      }
      continue;
    }
    std::string out;
    for (const Finding& f : d.findings) {
      // Worked out for each finding whatever the form, and not touched by --quiet, which only
      // silences the summary.
      failing = failing || f.severity <= fail_on;
      if (args.diagnostics == "json") {
        out += FindingJson(f);
      } else if (args.diagnostics == "github") {
        out += FindingGithub(f);
      } else if (args.diagnostics == "sarif") {
        // Leaves `out` empty, so the write below prints nothing for this form.
        sarif.push_back(f);
      } else {
        out += FindingLine(f, color);
      }
    }
    WriteStdout(out);
    FlushStdout();  // the findings before their summary, when both go to one terminal
    if (!args.quiet) {
      WriteStderr(ShowPath(base_file) + ": " + fixed_note +
                  (d.findings.empty() ? NoFindingsText() : SummaryText(d)) + "\n");
    }
  }
  // Written even when there are no findings or a base file could not be read, so the consumer gets
  // a log in each case.
  if (args.diagnostics == "sarif") WriteStdout(SarifLog(sarif));
  // An unreadable base file outranks findings: with one character unreadable and another full of
  // errors the status is 2, not 4.
  if (unreadable) return kExitFailure;
  return failing ? kExitErrorsFound : kExitOk;
}

// The codes as the help lists them: "  CODE  SEVERITY[, fix]  meaning".
std::string CodeList() {
  // A first pass finds the longest code, so that the severities line up. Were that "double-colon"
  // with 12 letters, "gif" would be followed by 12 + 2 - 3 = 11 blanks.
  std::size_t width = 0;
  for (const CodeInfo& c : DiagnosisCodes()) width = std::max(width, c.code.size());
  std::string out = "Codes (--explain CODE tells more; \"fix\": --fix mends it):\n";
  for (const CodeInfo& c : DiagnosisCodes()) {
    std::string severity(SeverityName(c.severity));
    if (c.fixable) severity += ", fix";
    // The severity and its ", fix" must fit in 14 characters, since the subtraction is unsigned
    // and would wrap round. "warning, fix" takes 12 and leaves two blanks. The two blanks at the
    // start matter as well: Reflow takes a line that begins with a blank as a table's and leaves
    // it unwrapped.
    const std::string lead = "  " + std::string(c.code) +
                             std::string(width + 2 - c.code.size(), ' ') + severity +
                             std::string(14 - severity.size(), ' ');
    // A table's lines are not wrapped again: a long summary goes on under its own column.
    std::string summary = Wrap(c.summary, kPlainHelpWidth - lead.size());
    // Indents the lines after the first by the width of `lead`. The ++at steps past the line break
    // just handled, or the search would find it again for ever.
    for (std::size_t at = 0; (at = summary.find('\n', at)) != std::string::npos; ++at) {
      summary.insert(at + 1, std::string(lead.size(), ' '));
    }
    out += lead + summary + "\n";
  }
  return out;
}

}  // namespace

// The parser keeps references into `args`, and the returned closure shares its ownership, so the
// fields live as long as the closure is kept. They are filled by the parse and must be read only
// after it, when the closure is called.
CommandRun DeclareCheck(CLI::App& parent) {
  auto args = std::make_shared<CheckArgs>();
  CLI::App* command = AddCommand(
      parent, "check", "diagnose characters (Dr.Pelmo) and list what is wrong",
      "Reads each base file (2.10 \".kmc\", or 2.00) and the data files it names, and prints\n"
      "one finding a line: \"FILE:LINE:COLUMN: SEVERITY: message [CODE]\" (\"FILE: SEVERITY:\n"
      "message [CODE]\" for a whole file), SEVERITY being error, warning or note, COLUMN\n"
      "counting characters as an editor showing the file as Shift_JIS does. The same finding\n"
      "on more lines of one file is one line that names them. Then a summary per character on\n"
      "stderr. Nothing is written unless --fix is given.\n"
      "\n"
      "--fix rewrites what is mechanical (the codes marked \"fix\" below, as --select and\n"
      "--ignore leave them) in every file of the character at once, all or nothing, touching\n"
      "no line it has not flagged and no file through a link below the base file's folder;\n"
      "then it lists what is left. --diff (or --fix --dry-run) prints the changes as a diff\n"
      "and writes nothing.\n"
      "\n"
      "--diagnostics json: one object a line, {\"version\":1, \"path\", \"line\", \"column\",\n"
      "\"end_column\" (the column after the last one), \"severity\", \"code\", \"message\",\n"
      "\"more_lines\"}; line and columns are null for a whole file. sarif: one SARIF 2.1.0 log.\n"
      "github: workflow commands that annotate the files in GitHub Actions.\n"
      "\n"
      "Exit status: 0 no finding at or above --fail-on (error by default), 4 such findings,\n"
      "2 a base file could not be read, 1 usage error.\n"
      "\n" +
          CodeList(),
      {"kormo-cli check alice.kmc",
       "kormo-cli check --fail-on warning --diagnostics github */*.kmc",
       "kormo-cli check --explain double-colon"});
  // A form added to this list also needs its branch in Check, where the last else prints the gnu
  // line for anything it does not know.
  LimitTo(*command
               ->add_option("--diagnostics", args->diagnostics,
                            "gnu: FILE:LINE:COLUMN: SEVERITY: message [CODE] (the default); json: "
                            "one object a line; sarif: SARIF 2.1.0; github: GitHub Actions "
                            "annotations")
               ->option_text("FORM"),
          {"gnu", "json", "sarif", "github"});
  LimitTo(*command
               ->add_option("--color", args->color,
                            "colour the gnu form: auto (on a terminal, unless NO_COLOR is set), "
                            "always, never")
               ->option_text("WHEN"),
          {"auto", "always", "never"});
  // expected(1) and allow_extra_args(false) make each flag take a single word. Otherwise an option
  // that fills a vector would also swallow the base files in "--select gif alice.kmc". take_all
  // keeps the lists of all the flags when the option is repeated.
  command->add_option("--select", args->select, "report only these codes (comma-separated)")
      ->option_text("CODE,...")
      ->expected(1)
      ->allow_extra_args(false)
      ->take_all();
  command->add_option("--ignore", args->ignore, "leave these codes out (comma-separated)")
      ->option_text("CODE,...")
      ->expected(1)
      ->allow_extra_args(false)
      ->take_all();
  // Has "note" where the shared AddFailOn has "never", which is why this command declares its own
  // and reads it with SeverityOf.
  LimitTo(*command
               ->add_option("--fail-on", args->fail_on,
                            "exit 4 when a finding of this severity or a worse one is left: error "
                            "(the default), warning, note")
               ->option_text("SEVERITY"),
          {"error", "warning", "note"});
  command->add_flag("-q,--quiet", args->quiet, "leave out the summary lines; findings still show");
  command->add_option("--explain", args->explain, "tell what CODE means and how to fix it")
      ->option_text("CODE");
  command->add_flag("--fix", args->fix,
                    "rewrite what is mechanical (the codes marked fix), then list what is left");
  command->add_flag("-n,--dry-run", args->dry_run,
                    "with --fix: print what it would change as a diff, write nothing");
  command->add_flag("--diff", args->diff, "the same as --fix --dry-run");
  // Not marked as required for the parser, because --explain needs no base file. Check reports a
  // missing one itself, after it has dealt with --explain.
  command->add_option("BASEFILE", args->base_files, "the characters' base files");
  return [args] { return Check(*args); };
}

}  // namespace kormo::cli
