/*
 * Builds the CLI11 parser of kormo-cli, turns a line of words into a call of one command, and lays
 * out the help. The constructor lets each command declare its options and keeps the callable it
 * gets back. Run rewrites "help", answers --version, parses, checks what the parser left over and
 * then empty values, and only then calls the command. The parser is told to accept unknown words,
 * so those checks are what stops a mistyped line. Wrong lines end as EUsageError in the user's
 * language. A command's description and examples travel in its CLI11 footer, joined by AddCommand
 * and split again by DescribeCommand.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "core/version.h"
#include "text/show_path.h"

namespace kormo::cli {
namespace {

// The commands in the order help lists them.
constexpr CommandRun (*kCommands[])(CLI::App&) = {
    DeclareConvert, DeclareEncrypt, DeclareDecrypt, DeclareMigrate,
    DeclareFormat,  DeclareLinize,  DeclareCheck,
};

constexpr std::string_view kProgram = "kormo-cli";

// Also the mark at which DescribeCommand splits a footer. It splits at the first one it finds, so
// a command's description must not contain this text itself.
constexpr std::string_view kExamplesHeading = "Examples:\n";
// The column where the descriptions of options and commands begin. They are wrapped to HelpWidth()
// less this value.
constexpr std::size_t kHelpColumn = 24;

// The width help is wrapped to: the terminal's, or 80 columns when stdout is no terminal.
std::size_t HelpWidth() {
  // Never less than 24 + 20 = 44 for a terminal, so a window of 30 columns still gets 44. Callers
  // subtract a column or a lead from the result in unsigned arithmetic, and the lower bound keeps
  // that from wrapping round. A terminal that reports 0 columns is treated like no terminal.
  winsize ws{};
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
    return std::max<std::size_t>(ws.ws_col, kHelpColumn + 20);
  }
  return kPlainHelpWidth;
}

// Columns a UTF-8 text takes, one a character.
std::size_t Columns(std::string_view text) {
  // Counts the bytes that do not continue a character, which in UTF-8 have the form 10xxxxxx. "é"
  // is C3 A9: C3 is counted, A9 is not, so it takes one column.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// `text` in paragraphs (split at blank lines) each wrapped to `width` afresh. A line that starts
// with a blank is a table's or an example's and stays as it is, on a line of its own.
std::string Reflow(std::string_view text, std::size_t width) {
  // Lines of prose are gathered with a blank between them and wrapped together, so line breaks
  // inside a paragraph of the source text disappear. "a b\nc d\n  x" becomes "a b c d", wrapped if
  // need be, and then "  x" untouched on its own line.
  std::string out;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find("\n\n"), text.size());
    std::string_view paragraph = text.substr(0, end);
    if (!out.empty()) out += "\n\n";
    std::string prose;
    bool first_line = true;
    // Writes out the prose gathered so far. It has to run before a table line is added, to keep
    // the order, and once more at the paragraph's end. `first_line` sees to it that a line break
    // comes between pieces but not before the first.
    const auto flush = [&] {
      if (prose.empty()) return;
      if (!first_line) out += '\n';
      out += Wrap(prose, width);
      prose.clear();
      first_line = false;
    };
    while (!paragraph.empty()) {
      const std::size_t eol = std::min(paragraph.find('\n'), paragraph.size());
      const std::string_view line = paragraph.substr(0, eol);
      if (!line.empty() && line.front() == ' ') {
        flush();
        if (!first_line) out += '\n';
        out += line;
        first_line = false;
      } else {
        if (!prose.empty()) prose += ' ';
        prose += line;
      }
      // The last line has no line break after it, so eol + 1 would go beyond the end; removing
      // more than a view holds is undefined. The same holds for the blank line after the last
      // paragraph below.
      paragraph.remove_prefix(std::min(eol + 1, paragraph.size()));
    }
    flush();
    text.remove_prefix(std::min(end + 2, text.size()));
  }
  return out;
}

// The top-level help's footer: where to look next, the environment and the exit statuses.
std::string TopFooter() {
  // Called once, from the constructor, so the footer keeps the width the terminal had then. The
  // other parts of the help measure it when they are printed.
  std::string out =
      Wrap("Run 'kormo-cli COMMAND --help' for a command's options and examples.", HelpWidth()) +
      "\n\nEnvironment:\n";
  for (const HelpItem& item : kEnvironment) {
    // Pads the name to 18 columns, so one of 8 letters gets 10 blanks. A name longer than 18 would
    // make the unsigned subtraction wrap round.
    const std::string lead =
        "  " + std::string(item.name) + std::string(18 - item.name.size(), ' ');
    std::string wrapped = Wrap(item.text, HelpWidth() - lead.size());
    // Puts continuation lines under the text's own column. The step of 1 + lead.size() jumps over
    // the line break and the blanks just inserted.
    for (std::size_t at = 0; (at = wrapped.find('\n', at)) != std::string::npos;
         at += 1 + lead.size()) {
      wrapped.insert(at + 1, std::string(lead.size(), ' '));
    }
    out += lead + wrapped + "\n";
  }
  out += "\nExit status:\n";
  for (const HelpItem& item : kExitStatuses) {
    // A long text goes on over indented lines.
    const std::string lead = "  " + std::string(item.name) + "  ";
    std::string wrapped = Wrap(item.text, HelpWidth() - lead.size());
    for (std::size_t at = 0; (at = wrapped.find('\n', at)) != std::string::npos;
         at += 1 + lead.size()) {
      wrapped.insert(at + 1, std::string(lead.size(), ' '));
    }
    out += lead + wrapped + "\n";
  }
  return out;
}

// "-o, --output FILE" or "    --keep-gif": the name column of an option's help line.
std::string OptionNames(const CLI::Option& opt) {
  // Without a short name four blanks take the place of "-o, ", so the long names stand in one
  // column.
  std::string out;
  for (const std::string& s : opt.get_snames()) out += "-" + s + ", ";
  if (out.empty()) out = "    ";
  bool first = true;
  for (const std::string& l : opt.get_lnames()) {
    if (!first) out += ", ";
    out += "--" + l;
    first = false;
  }
  return out;
}

// The value an option takes ("FILE"), empty for a flag.
std::string ValueName(const CLI::Option& opt) {
  // An option that expects at most 0 values is a flag. The name comes from option_text where the
  // command has set one, with "VALUE" as the fallback.
  if (opt.get_expected_max() == 0) return "";
  if (!opt.get_option_text().empty()) return opt.get_option_text();
  return "VALUE";
}

// Help in the usual layout: the usage line first, then the description, the arguments, the
// options, the commands and the footer (examples, environment, exit status).
class HelpFormatter final : public CLI::Formatter {
 public:
  HelpFormatter() {
    column_width(kHelpColumn);
    label("Positionals", "Arguments");
  }

  // The top level prints its footer as it is. A command's footer is first split by
  // DescribeCommand, so that the description can be wrapped to the present width while the
  // examples stay unwrapped and can be copied whole. Sub is the mode CLI11 uses for a command
  // shown inside its parent's help, which gets the expanded form.
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::string out = make_usage(app, name);
    if (!app->get_description().empty()) {
      out += "\n" + Wrap(app->get_description(), HelpWidth()) + "\n";
    }
    out += make_positionals(app);
    out += make_groups(app, mode);
    out += make_subcommands(app, mode);
    if (app->get_parent() == nullptr) {
      out += "\n" + app->get_footer();
    } else {
      const CommandText text = DescribeCommand(*app);
      if (!text.description.empty()) out += "\n" + Reflow(text.description, HelpWidth()) + "\n";
      out += "\n" + std::string(kExamplesHeading);
      for (const std::string& e : text.examples) out += "  " + e + "\n";
    }
    if (out.back() != '\n') out += '\n';
    return out;
  }

  std::string make_option_desc(const CLI::Option* opt) const override {
    return Wrap(opt->get_description(), HelpWidth() - kHelpColumn);
  }

  // Wraps the summary before it is handed over, so that it fits in what is left of the line to the
  // right of the name column.
  std::string make_subcommand(const CLI::App* sub) const override {
    std::stringstream out;
    CLI::detail::format_help(out, sub->get_name(),
                             Wrap(sub->get_description(), HelpWidth() - kHelpColumn),
                             column_width_);
    return out.str();
  }

  // Wrap breaks only at blanks and line breaks, so the blanks inside brackets are swapped for \x01
  // while it works: "[-o FILE]" then counts as one word. They are swapped back at the end.
  std::string make_usage(const CLI::App* app, std::string) const override {
    // An option and its value, "[-o FILE]", stay on one line.
    std::string synopsis = Synopsis(*app);
    bool inside = false;
    for (char& c : synopsis) {
      if (c == '[') inside = true;
      if (c == ']') inside = false;
      if (c == ' ' && inside) c = '\x01';
    }
    constexpr std::string_view kUsage = "usage: ";
    std::string out = std::string(kUsage) + Wrap(synopsis, HelpWidth() - kUsage.size());
    // Indents the lines after the first by the 7 columns of "usage: ". This also covers the second
    // line of the top-level synopsis, because Wrap drops blanks at the start of a line and with
    // them the indent Synopsis wrote.
    for (std::size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at) {
      if (at + 1 < out.size() && out[at + 1] != ' ')
        out.insert(at + 1, std::string(kUsage.size(), ' '));
    }
    std::replace(out.begin(), out.end(), '\x01', ' ');
    return out + "\n";
  }

  std::string make_option_name(const CLI::Option* opt, bool is_positional) const override {
    if (is_positional) return opt->get_name(true, false);
    return OptionNames(*opt);
  }

  // Only the value's name follows an option. The type, default and further notes that CLI11's own
  // formatter would add are left out.
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_positional()) return "";
    const std::string value = ValueName(*opt);
    return value.empty() ? "" : " " + value;
  }
};

// The least number of letters to insert, delete or replace to turn `a` into `b`, counted in bytes.
// One row is enough: after round i, row[j] is the distance from the first i letters of `a` to the
// first j of `b`. Two swapped letters count as two changes, so "chekc" is 2 away from "check".
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // row[j] still holds the value of the round before. It is saved before being overwritten,
      // because the next column needs it as its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "--list needs a value".
std::string NeedsAValue(const std::string& option) {
  return Tr(option + " needs a value", option + " には値が必要です");
}

// A lone "-" is no option, since it stands for standard input. "--" does pass this test, so
// callers have to deal with it first.
bool IsOptionLike(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// "--list" from "--list=x", "-k" from "-kfile".
std::string OptionName(std::string_view arg) {
  if (arg.substr(0, 2) == "--") return std::string(arg.substr(0, arg.find('=')));
  return std::string(arg.substr(0, 2));
}

}  // namespace

// Fills each line with as many words as fit and keeps the line breaks already in the text. At
// width 10 "lay the first" becomes "lay the" and "first": 3 + 1 + 3 = 7 fits, 7 + 1 + 5 = 13 does
// not. Blanks at the start of a line are dropped, as an empty word at column 0 adds nothing.
std::string Wrap(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t column = 0;
  while (!text.empty()) {
    if (text.front() == '\n') {
      out += '\n';
      column = 0;
      text.remove_prefix(1);
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n"), text.size());
    const std::string_view word = text.substr(0, end);
    // The 1 is the blank before the word. At column 0 no break is made, so a word longer than the
    // width stays whole on a line of its own, with no empty line before it.
    if (column > 0 && column + 1 + Columns(word) > width) {
      out += '\n';
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out += word;
    column += Columns(word);
    text.remove_prefix(end);
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return out;
}

// The top level gets two fixed lines. A command gets its options in the order they were declared,
// each by its short name if it has one, and then its arguments. Brackets mark an argument as
// optional and "..." says that it may be repeated, as in "[BASEFILE...]" for check.
std::string Synopsis(const CLI::App& command) {
  if (command.get_parent() == nullptr) {
    return std::string(kProgram) + " COMMAND [OPTIONS] [ARGS]\n       " + std::string(kProgram) +
           " --help | --version";
  }
  std::string out = std::string(kProgram) + " " + command.get_name();
  for (const CLI::Option* opt : command.get_options()) {
    if (opt == command.get_help_ptr() || !opt->nonpositional()) continue;
    const std::string value = ValueName(*opt);
    const auto snames = opt->get_snames();
    out += " [";
    out += snames.empty() ? "--" + opt->get_lnames().front() : "-" + snames.front();
    if (!value.empty()) out += " " + value;
    out += "]";
  }
  for (const CLI::Option* opt : command.get_options()) {
    if (!opt->get_positional()) continue;
    std::string name = opt->get_name(true, false);
    if (opt->get_expected_max() > 1) name += "...";
    out += " " + (opt->get_required() ? name : "[" + name + "]");
  }
  return out;
}

// The first command is always taken as a start and replaced only by a closer one, so on a tie the
// one declared first wins. Up to 2 changes are allowed, or half the typed length if that is more:
// "chekc" leads to "check", while a word of 10 letters may be 5 away.
std::string NearestCommand(const CLI::App& app, std::string_view typed) {
  std::string best;
  std::size_t best_distance = 0;
  // The empty filter asks CLI11 for all declared commands. Called without an argument,
  // get_subcommands would return only those found in the parsed line.
  for (const CLI::App* sub : app.get_subcommands({})) {
    const std::size_t d = EditDistance(typed, sub->get_name());
    if (best.empty() || d < best_distance) {
      best = sub->get_name();
      best_distance = d;
    }
  }
  // A name more than about half retyped is no longer a slip of the fingers.
  if (best_distance > std::max<std::size_t>(2, typed.size() / 2)) return "";
  return best;
}

// Creates the command and stores description, heading and examples in its footer, each example on
// a line indented by two blanks. DescribeCommand relies on this layout, so the two must change
// together. The caller adds the options to the returned command, which belongs to `parent`.
CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& summary,
                     const std::string& description,
                     std::initializer_list<std::string_view> examples) {
  CLI::App* command = parent.add_subcommand(name, summary);
  command->group("Commands");
  std::string footer = description.empty() ? "" : description + "\n\n";
  footer += kExamplesHeading;
  for (std::string_view e : examples) {
    footer += "  ";
    footer += e;
    footer += "\n";
  }
  command->footer(footer);
  // A wrong word is reported by CommandLine, in words of its own.
  command->allow_extras();
  return command;
}

// The reverse of what AddCommand stored: the text before the heading, without its trailing line
// breaks, and each example without its two blanks. A footer without the heading is all description
// and gives no examples.
CommandText DescribeCommand(const CLI::App& command) {
  CommandText text;
  const std::string& footer = command.get_footer();
  const std::size_t heading = footer.find(kExamplesHeading);
  text.description = footer.substr(0, heading);
  while (!text.description.empty() && text.description.back() == '\n') text.description.pop_back();
  if (heading == std::string::npos) return text;
  std::size_t at = heading + kExamplesHeading.size();
  while (at < footer.size()) {
    const std::size_t end = footer.find('\n', at);
    // Without a final line break `end` is npos and the length comes out huge; substr cuts it to
    // the rest of the text.
    std::string line = footer.substr(at, end - at);
    if (line.rfind("  ", 0) == 0) text.examples.push_back(line.substr(2));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return text;
}

// Not required, and left untouched by the parser when absent. CheckEmptyValues recognises an
// argument of this kind by its being optional and single, and then mentions "-" in its message.
void AddInputFile(CLI::App& command, std::string& file) {
  command.add_option("FILE", file, "the text to read; none or \"-\" reads standard input");
}

void AddKeepGif(CLI::App& command, bool& keep_gif) {
  command.add_flag("--keep-gif", keep_gif, "keep \".gif\" image names (else they become \".bmp\")");
}

void AddOutputFile(CLI::App& command, std::string& file) {
  command
      .add_option("-o,--output", file,
                  "write the result to FILE (replaced only when all is written)")
      ->option_text("FILE");
}

void AddDryRun(CLI::App& command, bool& dry_run) {
  command.add_flag("-n,--dry-run", dry_run,
                   "read and check everything, list the files a run would write, write nothing");
}

void PrintWouldWrite(const std::filesystem::path& path) {
  WriteStdout("Would write: " + ShowPath(path) + "\n");
}

// A CLI11 validator accepts by returning an empty text and refuses by returning the reason. The
// comparison is exact, letter case included. The words are captured by copy because the validator
// is called during the parse, long after this function has returned.
void LimitTo(CLI::Option& option, const std::vector<std::string>& words) {
  std::string list;
  for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
  option.check(CLI::Validator(
      [words, list](const std::string& value) -> std::string {
        if (std::find(words.begin(), words.end(), value) != words.end()) return "";
        return Tr(value + " is none of " + list, value + " は " + list + " のどれでもありません");
      },
      "{" + list + "}"));
}

void AddDiagnostics(CLI::App& command, std::string& form) {
  LimitTo(*command
               .add_option("--diagnostics", form,
                           "findings as FILE:LINE: message (gnu) or JSON, one a line (json)")
               ->option_text("FORM"),
          {"gnu", "json"});
}

// LimitTo lets only "gnu" and "json" through, so the last return is for the value the caller's
// variable had before the parse, when the option was not given.
ReportForm DiagnosticsForm(const std::string& form) {
  if (form == "gnu") return ReportForm::kGnuSeverity;
  if (form == "json") return ReportForm::kJson;
  return ReportForm::kReport;
}

void AddFailOn(CLI::App& command, std::string& level) {
  LimitTo(*command
               .add_option("--fail-on", level,
                           "exit with 4 on findings of this severity or worse: error, warning or "
                           "never (the default)")
               ->option_text("LEVEL"),
          {"error", "warning", "never"});
}

// "warning" takes errors and warnings, "error" only errors, and notes never make a run fail. Any
// other level, "never" among them, gives false.
bool FailsOn(const std::string& level, Severity severity) {
  if (level == "error") return severity == Severity::kError;
  if (level == "warning") return severity != Severity::kNote;
  return false;
}

void AddQuiet(CLI::App& command, bool& quiet, const std::string& what) {
  command.add_flag("-q,--quiet", quiet, what + "; errors still show");
}

CommandLine::CommandLine()
    : app_(std::make_unique<CLI::App>(
          "Kormo Utilities from a terminal: migrate, check, encipher and lay out "
          "Kormo 2.10 character files.",
          std::string(kProgram))) {
  // The formatter and the help flag are set before the commands are declared, because CLI11 copies
  // them into a subcommand at the moment it is created.
  app_->formatter(std::make_shared<HelpFormatter>());
  app_->set_help_flag("-h,--help", "show this help and exit");
  app_->add_flag("--version", version_, "show the version and exit");
  // No command at all is accepted by the parser, so that Run can report it in its own words.
  app_->require_subcommand(0, 1);
  app_->allow_extras();
  app_->footer(TopFooter());
  for (auto declare : kCommands) {
    CommandRun run = declare(*app_);
    // The command just declared is the last in the list, which pairs it with its callable. This
    // holds only as long as each declaring function adds exactly one command to the parser it is
    // given.
    commands_.emplace_back(app_->get_subcommands({}).back(), std::move(run));
  }
}

// Defined here, where CLI::App is a complete type, which the unique_ptr needs in order to delete
// it.
CommandLine::~CommandLine() = default;

namespace {

// The words before "--": only they can be options.
std::vector<std::string>::const_iterator EndOfOptions(const std::vector<std::string>& line) {
  return std::find(line.begin(), line.end(), "--");
}

// The long option of `command` (or of the top level) named most like `typed` ("--outptu"), or
// empty when none is close.
std::string NearestOption(const CLI::App& command, std::string_view typed) {
  // Goes from the command up to the top level, so shared options such as "--version" are suggested
  // as well. The limit is tighter than for commands: 2 changes, or a third of the typed length,
  // dashes included. "--outptu" has 8 characters and may be 2 away, which is just the distance to
  // "--output".
  std::string best;
  std::size_t best_distance = 0;
  for (const CLI::App* app = &command; app != nullptr; app = app->get_parent()) {
    for (const CLI::Option* opt : app->get_options()) {
      for (const std::string& l : opt->get_lnames()) {
        const std::size_t d = EditDistance(typed, "--" + l);
        if (best.empty() || d < best_distance) {
          best = "--" + l;
          best_distance = d;
        }
      }
    }
  }
  if (best_distance > std::max<std::size_t>(2, typed.size() / 3)) return "";
  return best;
}

bool IsCommand(const CLI::App& app, const std::string& word) {
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() == word) return true;
  }
  return false;
}

std::string UnknownCommand(const CLI::App& app, const std::string& word) {
  std::string message = Tr("unknown command: ", "不明なコマンドです: ") + word;
  if (const std::string near = NearestCommand(app, word); !near.empty()) {
    message += Tr(" (did you mean '" + near + "'?)", " ('" + near + "' のことですか?)");
  }
  return message;
}

// The option of `command` (or of the top level) that `word` names: "--list", "-l", or the last
// letter of a cluster of short flags ("-ql"); nullptr when none.
const CLI::Option* NamedBy(const CLI::App& command, std::string_view word) {
  if (word.size() < 2 || word[0] != '-') return nullptr;
  // "--diagnostics=json" is looked up as "--diagnostics" and "-ql" as "-l". In a cluster only the
  // last flag can be the one still waiting for a value.
  const std::string name = word[1] == '-' ? std::string(word.substr(0, word.find('=')))
                                          : "-" + std::string(1, word.back());
  for (const CLI::App* app = &command; app != nullptr; app = app->get_parent()) {
    for (const CLI::Option* opt : app->get_options()) {
      if (opt->nonpositional() && opt->check_name(name)) return opt;
    }
  }
  return nullptr;
}

// A wrong line in our own words, in the user's language: which kind of error CLI11 found, and
// the options' state tell what was wrong; CLI11's English text is only the last resort.
std::string ParseErrorText(const CLI::ParseError& e, const CLI::App& command,
                           const std::vector<std::string>& line) {
  // The order of the tests decides which fault is named when a line has several. An option with a
  // single value that was given twice comes first, whatever kind of error was thrown.
  const std::vector<const CLI::Option*> options = command.get_options();
  for (const CLI::Option* opt : options) {
    if (opt->get_expected_max() == 1 && opt->count() > 1) {
      return Tr(opt->get_name() + " is given more than once",
                opt->get_name() + " が二度以上指定されています");
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr ||
      dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    // A flag given a value ("--quiet=yes").
    for (auto it = line.begin(); it != EndOfOptions(line); ++it) {
      // Words after "--" are not looked at, as they cannot be options even when they begin with a
      // dash.
      const CLI::Option* opt = NamedBy(command, *it);
      if (opt != nullptr && opt->get_expected_max() == 0 && it->find('=') != std::string::npos) {
        return Tr(opt->get_name() + " takes no value", opt->get_name() + " は値をとりません");
      }
    }
    // The words ran out before the value of the option that the last of them names.
    if (const CLI::Option* opt = line.empty() ? nullptr : NamedBy(command, line.back())) {
      // For a line such as "kormo-cli check --diagnostics", where the last word names an option
      // and its value is missing. A flag in that place expects no value and is not the cause, so
      // the search goes on.
      if (opt->get_expected_max() != 0) return NeedsAValue(opt->get_name());
    }
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    for (const CLI::Option* opt : options) {
      if (opt->get_required() && opt->count() == 0) {
        const std::string name = opt->get_name(true, false);
        return Tr(name + " is required", name + " を指定してください");
      }
    }
  }
  for (const CLI::Option* opt : options) {
    // Only options that were given can break a rule about needing or excluding another. The other
    // option is then found by its count: 0 where it was needed, above 0 where it was excluded.
    if (opt->count() == 0) continue;
    const std::string name = opt->get_name();
    if (dynamic_cast<const CLI::RequiresError*>(&e) != nullptr) {
      for (const CLI::Option* needed : opt->get_needs()) {
        if (needed->count() == 0) {
          return Tr(name + " requires " + needed->get_name(),
                    name + " は " + needed->get_name() + " と合わせて使います");
        }
      }
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
      for (const CLI::Option* other : opt->get_excludes()) {
        if (other->count() > 0) {
          return Tr(name + " excludes " + other->get_name(),
                    name + " と " + other->get_name() + " は一緒に指定できません");
        }
      }
    }
  }
  // Our own validators word their refusal: "--diagnostics: xml is none of gnu, json".
  if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) return e.what();
  return Tr("wrong command line: ", "コマンド行が正しくありません: ") + e.what();
}

}  // namespace

// Takes the words after the program's name and returns the exit status: the command's own, or 0
// once help or the version is printed. A wrong line throws EUsageError before the command has
// started.
int CommandLine::Run(const std::vector<std::string>& args) {
  chosen_.clear();
  std::vector<std::string> line = args;
  // "kormo-cli help [COMMAND]" reads as "kormo-cli [COMMAND] --help".
  if (!line.empty() && line.front() == "help") {
    line.erase(line.begin());
    if (!line.empty() && !IsCommand(*app_, line.front())) {
      throw EUsageError(UnknownCommand(*app_, line.front()));
    }
    // Keeps the command alone, so "help check more" is read as "check --help" and a bare "help" as
    // "--help".
    line.resize(std::min<std::size_t>(line.size(), 1));
    line.push_back("--help");
  }
  // Noted before the parse, so that an error thrown out of the parser can still be explained with
  // this command's options.
  if (!line.empty() && IsCommand(*app_, line.front())) {
    chosen_ = line.front();
  }
  // Taken only after the rewriting above, since erasing and adding words would make the iterator
  // invalid.
  const auto options_end = EndOfOptions(line);
  for (auto it = line.cbegin(); it != options_end; ++it) {
    const std::string& arg = *it;
    // Help and the version answer whatever else the line holds, after any command too; the first
    // of them asked for wins.
    if (arg == "-h" || arg == "--help") break;
    // Answered from the words themselves, ahead of the parser. The flag declared in the
    // constructor belongs to the top level and puts "--version" into its help.
    if (arg == "--version") {
      WriteStdout(std::string(kProgram) + " (Kormo Utilities) " + std::string(kVersion) + "\n" +
                  std::string(kCopyrightText) + "\n" + std::string(kLicenceText) + "\n");
      return kExitOk;
    }
    // CLI11 would take the next argument as the value of "--name=": an empty value is refused.
    if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=') {
      throw EUsageError(NeedsAValue(arg.substr(0, arg.size() - 1)));
    }
  }
  try {
    // CLI11 takes a vector of words from its back, so it has to be handed over reversed. The
    // parser also uses up the words it is given, and `line` must stay whole for ParseErrorText.
    std::vector<std::string> reversed(line.rbegin(), line.rend());
    app_->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // Caught before ParseError, from which CallForHelp is derived. help() passes on to the command
    // that was parsed, so "check --help" prints the help of check and not that of the top level.
    WriteStdout(app_->help());
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    // Asks the parser as well, for a command that was not the first word of the line. If none was
    // reached, the message is worked out from the top level's options.
    for (const auto& [command, run] : commands_) {
      if (command->parsed()) chosen_ = command->get_name();
    }
    const CLI::App* command = chosen_.empty() ? app_.get() : app_->get_subcommand(chosen_);
    throw EUsageError(ParseErrorText(e, *command, line));
  }
  for (const auto& [command, run] : commands_) {
    if (command->parsed()) chosen_ = command->get_name();
  }
  // The parser let unknown words pass, so without this step "--outptu x" would be ignored and the
  // command would run. Nothing of the command's own code may run before both checks are through.
  CheckLeftOver();
  CheckEmptyValues();
  for (const auto& [command, run] : commands_) {
    if (command->parsed()) return run();
  }
  // Reached only with nothing left over; an unknown word in the command's place has already been
  // reported by CheckLeftOver.
  throw EUsageError(Tr("no command given", "コマンドが指定されていません"));
}

// Looks for unknown options over the whole line first and for surplus words after that. In
// "kormo-cli foo --bar" it is therefore "--bar" that gets reported.
void CommandLine::CheckLeftOver() const {
  const CLI::App* command = chosen_.empty() ? nullptr : app_->get_subcommand(chosen_);
  for (const std::string& arg : app_->remaining(true)) {
    // "--" ends the options; what follows it is never an option.
    if (arg == "--") break;
    if (!IsOptionLike(arg)) continue;
    std::string message = Tr("unknown option: ", "不明なオプションです: ") + OptionName(arg);
    // Only long names get a suggestion; for a single letter almost any other would be close.
    if (arg.compare(0, 2, "--") == 0) {
      const std::string near =
          NearestOption(command != nullptr ? *command : *app_, OptionName(arg));
      if (!near.empty())
        message += Tr(" (did you mean '" + near + "'?)", " ('" + near + "' のことですか?)");
    }
    throw EUsageError(message);
  }
  if (command == nullptr) {
    const std::vector<std::string> left = app_->remaining();
    if (left.empty()) return;
    throw EUsageError(UnknownCommand(*app_, left.front()));
  }
  // Now only what the command itself could not place. A "--" is removed because it is a separator
  // and not a surplus word.
  std::vector<std::string> left = command->remaining();
  left.erase(std::remove(left.begin(), left.end(), "--"), left.end());
  if (left.empty()) return;
  // A word is left over although the command has an argument, so there were too many of them, and
  // the first argument declared is named: "kormo-cli linize a.txt b.txt" says that linize takes at
  // most one FILE. A command without arguments falls through to the message below.
  for (const CLI::Option* opt : command->get_options()) {
    if (!opt->get_positional()) continue;
    const std::string what = opt->get_name(true, false);
    throw EUsageError(opt->get_required()
                          ? Tr(command->get_name() + " takes exactly one " + what,
                               command->get_name() + " には " + what + " をちょうど一つ指定します")
                          : Tr(command->get_name() + " takes at most one " + what,
                               command->get_name() + " に指定できる " + what + " は一つまでです"));
  }
  throw EUsageError(Tr(command->get_name() + " takes no argument: ",
                       command->get_name() + " は引数をとりません: ") +
                    left.front());
}

void CommandLine::CheckEmptyValues() const {
  const CLI::App* command = chosen_.empty() ? nullptr : app_->get_subcommand(chosen_);
  if (command == nullptr) return;
  // An empty word names nothing: "$unset" must not quietly mean standard input, the current
  // folder or another source of the key.
  for (const CLI::Option* opt : command->get_options()) {
    for (const std::string& value : opt->results()) {
      // Flags are passed over, since they expect no value and an empty result of theirs says
      // nothing about the line.
      if (!value.empty() || opt->get_expected_max() == 0) continue;
      if (opt->get_positional()) {
        // True for an optional single argument like the one AddInputFile declares, where "-" may
        // have been meant. An argument that can be repeated, such as BASEFILE, gets the message
        // without that hint.
        const bool may_be_stdin = opt->get_expected_max() == 1 && !opt->get_required();
        throw EUsageError(Tr(opt->get_name(true, false) + " is an empty name" +
                                 (may_be_stdin ? " (\"-\" reads standard input)" : ""),
                             opt->get_name(true, false) + " が空の名前です" +
                                 (may_be_stdin ? " (標準入力は \"-\" で読みます)" : "")));
      }
      throw EUsageError(NeedsAValue(opt->get_name()));
    }
  }
}

}  // namespace kormo::cli
