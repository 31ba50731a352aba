/*
 * Builds the manual pages of kormo-cli and of the window program, and kormo-cli's bash, zsh and
 * fish completions, each as one string. The kormo-cli pages and scripts walk the declared CLI::App
 * tree, so a new command or option turns up in them by itself; the window's page has only its
 * usage text to go by. Plain text is escaped where it joins the output: Roff for the pages, Quoted
 * and ZshHelp or fish's own quoting for the scripts. ValueWords, TakesFolder and TakesValue decide
 * for the three shells alike what is completed after an option.
 */
#include "cli/manual.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/encoding.h"
#include "core/version.h"

namespace kormo::cli {
namespace {

// The words some options' values may be, by the option's long name.
std::vector<std::string> ValueWords(const CLI::Option& opt) {
  // Only the first long name counts, and an option without one gets no words. The words of
  // --key-encoding repeat those its declaration in crypt_cmd.cpp allows, so a value added there
  // has to be added here too. An empty result makes the completions offer file names.
  const std::vector<std::string>& names = opt.get_lnames();
  const std::string name = names.empty() ? "" : names.front();
  std::vector<std::string> words;
  if (name == "encoding") {
    for (std::string_view n : kCp932Names) words.emplace_back(n);
    for (std::string_view n : kUtf8Names) words.emplace_back(n);
  } else if (name == "key-encoding") {
    words = {"utf-8", "cp932"};
  } else if (name == "diagnostics") {
    words = {"gnu", "json"};
  } else if (name == "fail-on") {
    words = {"error", "warning", "never"};
  }
  return words;
}

// The placeholder is the only sign of a folder: an option declared with another option_text than
// DIR is completed with its words or with files.
bool TakesFolder(const CLI::Option& opt) { return opt.get_option_text() == "DIR"; }

// CLI11 gives a flag an expected count of 0.
bool TakesValue(const CLI::Option& opt) { return opt.get_expected_max() != 0; }

// The command's options as its help lists them, its own -h/--help left out.
std::vector<const CLI::Option*> NamedOptions(const CLI::App& app) {
  std::vector<const CLI::Option*> out;
  for (const CLI::Option* opt : app.get_options()) {
    // The program itself has no parent, so its --help stays in; that of a command is dropped, or
    // the manual would repeat it under every command.
    if (opt->nonpositional() && (app.get_parent() == nullptr || opt != app.get_help_ptr())) {
      out.push_back(opt);
    }
  }
  return out;
}

// The order of declaration is kept; zsh takes the specs made from this list as the next argument,
// the one after it, and so on.
std::vector<const CLI::Option*> Positionals(const CLI::App& app) {
  std::vector<const CLI::Option*> out;
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->get_positional()) out.push_back(opt);
  }
  return out;
}

// "-o", "--output": every name of an option with its dashes.
std::vector<std::string> DashedNames(const CLI::Option& opt) {
  std::vector<std::string> out;
  for (const std::string& s : opt.get_snames()) out.push_back("-" + s);
  for (const std::string& l : opt.get_lnames()) out.push_back("--" + l);
  return out;
}

// With a filter, even an empty one, CLI11 gives the declared subcommands; without an argument it
// gives those found on a parsed command line, and none is parsed when the pages are made.
std::vector<const CLI::App*> Commands(const CLI::App& app) { return app.get_subcommands({}); }

// --- man(7) ---

// Text as roff prints it: a backslash and a minus kept, no line taken for a request.
std::string Roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    // The escape \& prints nothing but keeps the dot or quote from being the line's first
    // character: ".bak" becomes "\&.bak". The start of the text counts as a line start wherever
    // the caller puts it, which costs nothing in print.
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A bare "-" may be printed as a typographic hyphen, and an option copied from the page
      // would then not work.
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

// What every writing command promises about the files it touches.
constexpr std::string_view kSafetyText =
    "All or nothing: a command that writes first plans every file and folder it will write and "
    "checks each; a plan with problems lists them all and writes nothing, and --dry-run prints "
    "the plan. Every output (and backup) is then written in full beside its target as a "
    "temporary file, synced, and all are renamed into place at the end. A failure before that "
    "leaves every file as it was; a failure among the renames names the files replaced and "
    "those left as they were. An input changed after the check stops the run before anything "
    "is replaced.\n\n"
    "Links: convert writes only beneath --out-dir (which may itself be a link): a symbolic "
    "link at an output name or on a folder below it is refused, and so is a data file that is "
    "a link leading out of the character's folder. A backup is never written through a link.\n\n"
    "Replacing: convert names the files it would replace before it asks, and keeps each one "
    "beside it as NAME~. Outputs are never more open than their inputs; a replaced file keeps "
    "its owner, mode, ACL and extended attributes; a file without any write bit is refused, "
    "for root too. A 2.10 base file is not converted again: check it with kormo-cli check.\n\n"
    "Limits: a base or data file over 1 GiB is refused before it is read, a list file over "
    "64 MiB too; a key is the first line of its file, at most 64 KiB; the filters hold at most "
    "64 MiB of their input at once.\n\n"
    "Names: every name shown on the terminal and in --diagnostics gnu lines is quoted as git "
    "quotes paths (control characters and bytes that are not UTF-8 escaped inside double "
    "quotes), and control characters in messages are escaped, so that no name starts a line or "
    "acts on the terminal; JSON keeps the exact text.";

// Help text over lines and paragraphs ("\n\n") as roff paragraphs.
std::string RoffParagraphs(std::string_view text) {
  // The opening ".PP\n" is 4 characters long, and the callers that write a heading first cut it
  // off with substr(4): change both together.
  std::string out = ".PP\n";
  std::size_t at = 0;
  // With "<=" a text that ends in a line break gives one more empty line, and so a last ".PP".
  // Without a final break, `end` is the size and `at` goes one past it, which ends the loop.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    // An indented line is a row of a list (check's codes): it starts a line of its own.
    const bool row = line.starts_with("  ");
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    // Plain lines are left for roff to fill into one paragraph. "a", an empty line and "  E1 x"
    // give ".PP", "a", ".PP", ".br", "E1 x", each on its own line. A line of spaces alone counts
    // as empty.
    out += line.empty() ? ".PP\n" : (row ? ".br\n" : "") + Roff(line) + "\n";
    at = end + 1;
  }
  return out;
}

// ".TP" and "\fB\-o\fR, \fB\-\-output\fR \fIFILE\fR" then the option's help.
std::string RoffOption(const CLI::Option& opt) {
  std::string head;
  if (opt.get_positional()) {
    // The name comes from the positional form, without dashes; "..." marks an argument that may be
    // given more than once, such as encrypt's FILE.
    head = "\\fI" + Roff(opt.get_name(true, false)) + "\\fR";
    if (opt.get_expected_max() > 1) head += "...";
  } else {
    for (const std::string& name : DashedNames(opt)) {
      head += (head.empty() ? "" : ", ") + ("\\fB" + Roff(name) + "\\fR");
    }
    if (TakesValue(opt)) {
      // An option declared without a placeholder must still show that a value follows.
      const std::string value = opt.get_option_text().empty() ? "VALUE" : opt.get_option_text();
      head += " \\fI" + Roff(value) + "\\fR";
    }
  }
  // The line after ".TP" is the tag and what follows is its indented text, so `head` has to stay
  // on one line.
  return ".TP\n" + head + "\n" + Roff(opt.get_description()) + "\n";
}

// The NAME line is a phrase, not a sentence. One stop at most is taken off.
std::string WithoutFinalStop(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string ManHeader(std::string_view name, std::string_view date) {
  std::string upper;
  // Letters are raised by hand, ASCII only, so the result does not hang on the locale: "kormo-cli"
  // gives "KORMO-CLI".
  for (const char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  // The first line is a roff comment. In ".TH" spaces part the arguments, so `date`, which goes in
  // without quotes, has to be one word such as YYYY-MM-DD.
  return ".\\\" " + std::string(name) +
         "(1), made by the build from the program's declarations.\n" + ".TH " + Roff(upper) +
         " 1 " + std::string(date) + " \"Kormo Utilities " + std::string(kVersion) +
         "\" \"User Commands\"\n" +
         // Left-aligned, words kept whole: names and options must read as typed.
         ".nh\n.ad l\n";
}

// --- shells ---

std::string Joined(const std::vector<std::string>& words, std::string_view between) {
  // The separator goes in once `out` holds something, so {"a", "b"} with "|" gives "a|b" and an
  // empty list gives "".
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : std::string(between)) + w;
  return out;
}

// A word inside single quotes of a shell.
std::string Quoted(std::string_view text) {
  // Between single quotes bash and zsh take everything literally but the quote itself, so that one
  // closes the string, is escaped outside it and opens it again: it's becomes 'it'\''s'. Not for
  // fish, which reads backslashes inside single quotes.
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// An option's help inside the brackets of a zsh _arguments spec.
std::string ZshHelp(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // A bare "]" would end the help early. This escaping is for _arguments; ZshSpecs puts Quoted
    // around the finished spec for the shell, which takes its layer off first.
    if (c == '[' || c == ']' || c == '\\' || c == ':') out += '\\';
    out += c;
  }
  return out;
}

// The zsh action completing an option's value or an argument.
std::string ZshAction(const CLI::Option& opt) {
  // The folder test comes before the value words, and files are the fallback; the bash and fish
  // scripts choose in the same order. "-/" limits _files to folders.
  if (TakesFolder(opt)) return "_files -/";
  const std::vector<std::string> words = ValueWords(opt);
  if (!words.empty()) return "(" + Joined(words, " ") + ")";
  return "_files";
}

// The _arguments specs of a command's (or the program's) options and arguments.
std::vector<std::string> ZshSpecs(const CLI::App& app) {
  std::vector<std::string> specs;
  for (const CLI::Option* opt : app.get_options()) {
    // Arguments get their specs in the second loop, after the options.
    if (opt->get_positional()) continue;
    const std::vector<std::string> names = DashedNames(*opt);
    // Help and the version end the line: nothing else is offered after them.
    const bool final = opt == app.get_help_ptr() || opt->get_name() == "--version";
    // The list in parentheses names what is no longer offered once this spec was used. For -k and
    // --key-file both specs carry "(-k --key-file)", so typing one name takes the other away as
    // well; an option with one name is not offered twice anyway.
    const std::string exclusion = final              ? "(- *)"
                                  : names.size() > 1 ? "(" + Joined(names, " ") + ")"
                                                     : "";
    for (const std::string& name : names) {
      // "--name=": the value may follow in the same word after "=", or as the next word.
      const bool long_with_value = TakesValue(*opt) && name.rfind("--", 0) == 0;
      // For -k this builds "(-k --key-file)-k[read the key from the first line of
      // FILE]:FILE:_files"; the spec of --key-file differs in its name and the "=" after it.
      std::string spec = exclusion + name + (long_with_value ? "=" : "") + "[" +
                         ZshHelp(opt->get_description()) + "]";
      if (TakesValue(*opt)) {
        const std::string value = opt->get_option_text().empty() ? "VALUE" : opt->get_option_text();
        // Colons part the fields of a spec, and the placeholder goes in as it is, so it must not
        // hold one.
        spec += ":" + value + ":" + ZshAction(*opt);
      }
      specs.push_back(Quoted(spec));
    }
  }
  for (const CLI::Option* opt : Positionals(app)) {
    // "*:" takes all further arguments, ":" one that must be there, "::" one that may be left out.
    // Repetition is tested first, so encrypt's FILE gives "*:FILE:_files" whether it is required
    // or not.
    const std::string prefix = opt->get_expected_max() > 1 ? "*:"
                               : opt->get_required()       ? ":"
                                                           : "::";
    specs.push_back(Quoted(prefix + opt->get_name(true, false) + ":" + ZshAction(*opt)));
  }
  return specs;
}

}  // namespace

std::string CliManPage(const CLI::App& app, std::string_view date) {
  std::string out = ManHeader("kormo-cli", date);
  // The whatis and apropos index is read from this section, which needs the form "name \-
  // summary".
  out += ".SH NAME\nkormo\\-cli \\- " + Roff(WithoutFinalStop(app.get_description())) + "\n";

  // ".RI" sets its arguments in roman and italic by turns and joins them, which prints "[OPTIONS]
  // [ARGS]" with the two words in italics.
  out += ".SH SYNOPSIS\n.B kormo\\-cli\n.I COMMAND\n.RI [ OPTIONS \"] [\" ARGS ]\n";
  out += ".br\n.B kormo\\-cli\n.BR \\-\\-help \" | \" \\-\\-version\n";
  for (const CLI::App* command : Commands(app)) {
    const std::string line = Synopsis(*command);
    // `head` has to match the start of what Synopsis returns: it is set in bold, and the rest
    // after one more character, the space, in plain type. The line must go on after the name, or
    // substr throws std::out_of_range.
    const std::string head = "kormo-cli " + command->get_name();
    out += ".br\n.B " + Roff(head) + "\n" + Roff(line.substr(head.size() + 1)) + "\n";
  }

  out += ".SH DESCRIPTION\n" + Roff(app.get_description()) + "\n";
  // Already roff, curly quotes included, so it must not pass through Roff, which would print its
  // backslashes.
  out +=
      ".PP\nResults and report lines go to standard output; questions, warnings and errors go "
      "to standard error as \\(lqkormo\\-cli: \\&...\\(rq.\n";

  out += ".SH OPTIONS\n";
  for (const CLI::Option* opt : NamedOptions(app)) out += RoffOption(*opt);

  out += ".SH COMMANDS\n";
  for (const CLI::App* command : Commands(app)) {
    // The stop is added here, so a command's description has to be declared without one.
    out += ".SS " + command->get_name() + "\n" + Roff(command->get_description()) + ".\n";
    const CommandText text = DescribeCommand(*command);
    if (!text.description.empty()) out += RoffParagraphs(text.description);
    for (const CLI::Option* opt : Positionals(*command)) out += RoffOption(*opt);
    for (const CLI::Option* opt : NamedOptions(*command)) out += RoffOption(*opt);
  }

  out += ".SH ENVIRONMENT\n";
  for (const HelpItem& item : kEnvironment) {
    out += ".TP\n.B " + Roff(item.name) + "\n" + Roff(item.text) + "\n";
  }
  out += ".SH EXIT STATUS\n";
  for (const HelpItem& item : kExitStatuses) {
    out += ".TP\n.B " + Roff(item.name) + "\n" + Roff(item.text) + "\n";
  }

  // The heading starts a paragraph of its own, so the ".PP\n" in front is cut off.
  out += ".SH SAFETY\n" + RoffParagraphs(kSafetyText).substr(4);

  out += ".SH EXAMPLES\n";
  for (const CLI::App* command : Commands(app)) {
    // A paragraph between the blocks, none right after the heading.
    out += std::string(command == Commands(app).front() ? "" : ".PP\n") + ".RS 4\n.nf\n";
    // Between ".nf" and ".fi" lines are not filled, so each example stays on a line of its own, as
    // it is typed.
    for (const std::string& example : DescribeCommand(*command).examples) {
      out += Roff(example) + "\n";
    }
    out += ".fi\n.RE\n";
  }

  out += ".SH SEE ALSO\n.BR kormo\\-utilities (1)\n";
  return out;
}

std::string WindowManPage(std::string_view usage, std::string_view date) {
  std::string out = ManHeader("kormo-utilities", date);
  out +=
      ".SH NAME\nkormo\\-utilities \\- convert, encrypt and analyze Kormo character files in a "
      "window\n";
  out += ".SH SYNOPSIS\n";
  // "usage: " and the lines indented under it are the synopsis; the rest is the description.
  std::size_t at = 0;
  // Tells the "usage: " line from the indented ones after it. If the text does not start with
  // "usage: ", the loop ends at once, the synopsis stays empty and the whole text becomes the
  // description.
  bool first = true;
  while (at < usage.size()) {
    const std::size_t end = std::min(usage.find('\n', at), usage.size());
    std::string_view line = usage.substr(at, end - at);
    const bool synopsis = first ? line.rfind("usage: ", 0) == 0 : line.rfind("  ", 0) == 0;
    if (!synopsis) break;
    // "usage: " is 7 characters long; the indent of the later lines goes in the loop below.
    line.remove_prefix(first ? 7 : 0);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const std::size_t space = line.find(' ');
    // The first word, the program's name, is set in bold and the rest follows on a roff line of
    // its own: "usage: prog [X]" gives ".B prog" and "[X]". A line of one word has no space, and
    // substr up to npos takes all of it.
    out += std::string(first ? "" : ".br\n") + ".B " + Roff(line.substr(0, space)) + "\n";
    if (space != std::string_view::npos) out += Roff(line.substr(space + 1)) + "\n";
    first = false;
    at = end + 1;
  }
  // When the last synopsis line has no line break, `at` is one past the end, and substr would
  // throw without the min.
  std::string_view rest = usage.substr(std::min(at, usage.size()));
  while (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  // No paragraph macro right after the heading.
  out += ".SH DESCRIPTION\n" + RoffParagraphs(rest).substr(4);
  // Written out by hand, as there are no option declarations of the window program to walk here.
  out +=
      ".SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nshow the usage and exit\n"
      ".TP\n\\fB\\-\\-version\\fR\nshow the version and exit\n";
  out += ".SH ENVIRONMENT\n";
  for (const HelpItem& item : kEnvironment) {
    if (item.name != "KORMO_HEADER_KEY") continue;  // the only one the window reads
    out += ".TP\n.B " + Roff(item.name) + "\n" + Roff(item.text) + "\n";
  }
  out += ".SH SEE ALSO\n.BR kormo\\-cli (1)\n";
  return out;
}

std::string BashCompletion(const CLI::App& app) {
  std::vector<std::string> command_names;
  for (const CLI::App* command : Commands(app)) command_names.push_back(command->get_name());
  std::vector<std::string> top_options;
  for (const CLI::Option* opt : NamedOptions(app)) {
    for (const std::string& n : DashedNames(*opt)) top_options.push_back(n);
  }

  // The script looks for the first word that names a command, then completes by that command and
  // the word before the cursor. For "--encoding=cp" bash hands over "--encoding", "=" and "cp", so
  // `prev` is moved back over the "=" to the option's name. Right after "--encoding=" the current
  // word is the "=" itself and is emptied, so that every value is offered.
  std::string out =
      "# bash completion for kormo-cli, made by the build from its command declarations.\n"
      "_kormo_cli()\n"
      "{\n"
      "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command= i\n"
      "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "        case ${COMP_WORDS[i]} in\n"
      "            " +
      Joined(command_names, "|") +
      ") command=${COMP_WORDS[i]}; break ;;\n"
      "        esac\n"
      "    done\n"
      "    COMPREPLY=()\n"
      "    # \"--name=VALUE\": bash makes \"=\" a word of its own.\n"
      "    if [[ $cur == = ]]; then\n"
      "        cur=\n"
      "    elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then\n"
      "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
      "    fi\n"
      "    case $command in\n"
      "    '')\n"
      "        if [[ $cur == -* ]]; then\n"
      "            mapfile -t COMPREPLY < <(compgen -W " +
      Quoted(Joined(top_options, " ")) +
      " -- \"$cur\")\n"
      "        else\n"
      "            mapfile -t COMPREPLY < <(compgen -W " +
      Quoted(Joined(command_names, " ")) +
      " -- \"$cur\")\n"
      "        fi\n"
      "        ;;\n";
  for (const CLI::App* command : Commands(app)) {
    out += "    " + command->get_name() + ")\n        case $prev in\n";

    std::vector<std::string> options;
    // All options are walked here instead of NamedOptions, so that a command's own --help is
    // completed too.
    for (const CLI::Option* opt : command->get_options()) {
      if (opt->get_positional()) continue;
      const std::vector<std::string> names = DashedNames(*opt);
      options.insert(options.end(), names.begin(), names.end());
      // After a flag the next word is free, so a flag gets no branch under `prev` and is only
      // listed among the options.
      if (!TakesValue(*opt)) continue;
      const std::vector<std::string> words = ValueWords(*opt);
      const std::string generate = TakesFolder(*opt) ? "-d"
                                   : words.empty()   ? "-f"
                                                     : "-W " + Quoted(Joined(words, " "));
      // The names joined by "|" form one case pattern, such as "-k|--key-file)". The return keeps
      // the general completion further down from overwriting COMPREPLY.
      out += "            " + Joined(names, "|") +
             ")\n                mapfile -t COMPREPLY < "
             "<(compgen " +
             generate + " -- \"$cur\")\n                return ;;\n";
    }
    // Reached when the word before the cursor is no option that waits for a value: a dash brings
    // the options, anything else files.
    out +=
        "        esac\n"
        "        if [[ $cur == -* ]]; then\n"
        "            mapfile -t COMPREPLY < <(compgen -W " +
        Quoted(Joined(options, " ")) +
        " -- \"$cur\")\n"
        "        else\n"
        "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
        "        fi\n"
        "        ;;\n";
  }
  // "-o filenames" makes readline treat the answers as paths, so it escapes spaces and puts a
  // slash after a folder.
  out +=
      "    esac\n"
      "}\n"
      "complete -o filenames -F _kormo_cli kormo-cli\n";
  return out;
}

std::string FishCompletion(const CLI::App& app) {
  // A description inside single quotes of fish.
  const auto quoted = [](std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out + "'";
  };
  std::vector<std::string> command_names;
  for (const CLI::App* command : Commands(app)) command_names.push_back(command->get_name());
  // "-f" turns file names off for the program as a whole; the "-F" line of each command below
  // turns them on again once that command was typed.
  std::string out =
      "# fish completion for kormo-cli, made by the build from its command declarations.\n"
      "complete -c kormo-cli -f\n";
  // `condition` is a fish command, and the line counts only while it succeeds. "-s" and "-l" want
  // the names without dashes, so DashedNames is not used. For the value, "-x" asks for one and
  // offers no files, while "-r -F" asks for one and offers files.
  const auto option_line = [&](const CLI::Option& opt, const std::string& condition) {
    std::string line = "complete -c kormo-cli -n " + quoted(condition);
    for (const std::string& s : opt.get_snames()) line += " -s " + s;
    for (const std::string& l : opt.get_lnames()) line += " -l " + l;
    if (TakesValue(opt)) {
      const std::vector<std::string> words = ValueWords(opt);
      if (TakesFolder(opt)) {
        // The single quotes put the substitution off until a completion is asked for; without them
        // fish would run it as the script loads.
        line += " -x -a '(__fish_complete_directories)'";
      } else if (!words.empty()) {
        line += " -x -a " + quoted(Joined(words, " "));
      } else {
        line += " -r -F";
      }
    }
    return line + " -d " + quoted(opt.get_description()) + "\n";
  };
  // Holds as long as no command was typed, so the program's options and the command names are
  // offered only up to there.
  for (const CLI::Option* opt : NamedOptions(app)) {
    out += option_line(*opt, "__fish_use_subcommand");
  }
  for (const CLI::App* command : Commands(app)) {
    out += "complete -c kormo-cli -n '__fish_use_subcommand' -a " + command->get_name() + " -d " +
           quoted(command->get_description()) + "\n";
  }
  for (const CLI::App* command : Commands(app)) {
    const std::string condition = "__fish_seen_subcommand_from " + command->get_name();
    out += "complete -c kormo-cli -n " + quoted(condition) + " -F\n";
    for (const CLI::Option* opt : command->get_options()) {
      // The walk takes in the command's own --help, which NamedOptions would leave out.
      if (!opt->get_positional()) out += option_line(*opt, condition);
    }
  }
  return out;
}

std::string ZshCompletion(const CLI::App& app) {
  std::string out =
      "#compdef kormo-cli\n"
      "# zsh completion for kormo-cli, made by the build from its command declarations.\n"
      "\n"
      "_kormo-cli() {\n"
      "  local curcontext=$curcontext state line ret=1\n"
      "  _arguments -C \\\n";
  // Each spec ends in a backslash that carries the _arguments call on to the next line, so nothing
  // else may be written between them.
  for (const std::string& spec : ZshSpecs(app)) out += "    " + spec + " \\\n";
  // The first argument leads to the state "command", the later ones to "argument". The two colons
  // in "*::" cut $words down to the arguments from the command on, which is why $words[1] is the
  // command's name below.
  out +=
      "    '1:command:->command' \\\n"
      "    '*:: :->argument' && ret=0\n"
      "  case $state in\n"
      "    command)\n"
      "      local -a commands\n"
      "      commands=(\n";
  for (const CLI::App* command : Commands(app)) {
    // _describe takes the text up to the first colon as the word to complete, so a command's name
    // must not hold one.
    out += "        " + Quoted(command->get_name() + ":" + command->get_description()) + "\n";
  }
  out +=
      "      )\n"
      "      _describe -t commands 'kormo-cli command' commands && ret=0\n"
      "      ;;\n"
      "    argument)\n"
      "      curcontext=${curcontext%:*:*}:kormo-cli-$words[1]:\n"
      "      case $words[1] in\n";
  for (const CLI::App* command : Commands(app)) {
    out += "        " + command->get_name() + ")\n          _arguments \\\n";
    for (const std::string& spec : ZshSpecs(*command)) out += "            " + spec + " \\\n";
    // Ends the continued call. `ret` starts at 1 and becomes 0 once something was offered, and the
    // function returns it to tell the completion system.
    out += "            && ret=0\n          ;;\n";
  }
  // zsh autoloads the file as the body of _kormo-cli, so its first run only defines the real
  // function; the call on the last line makes that first completion give an answer too.
  out +=
      "      esac\n"
      "      ;;\n"
      "  esac\n"
      "  return ret\n"
      "}\n"
      "\n"
      "_kormo-cli \"$@\"\n";
  return out;
}

}  // namespace kormo::cli
