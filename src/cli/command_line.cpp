#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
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
    DeclareConvert, DeclareEncrypt, DeclareDecrypt, DeclareMigrate, DeclareFormat, DeclareLinize,
    DeclareCheck,
};

constexpr std::string_view kProgram = "kormo-cli";

constexpr std::string_view kExamplesHeading = "Examples:\n";
constexpr std::size_t kHelpWidth = 96;

// The top-level help's footer: where to look next, the environment and the exit statuses.
std::string TopFooter() {
  std::string out =
      "Run 'kormo-cli COMMAND --help' for a command's options and examples.\n\nEnvironment:\n";
  for (const HelpItem& item : kEnvironment) {
    out += "  " + std::string(item.name) + std::string(18 - item.name.size(), ' ') +
           std::string(item.text) + "\n";
  }
  out += "\nExit status:\n";
  for (const HelpItem& item : kExitStatuses) {
    // A long text goes on over indented lines.
    std::string line = "  " + std::string(item.name) + "  ";
    std::string_view text = item.text;
    while (line.size() + text.size() > kHelpWidth) {
      const std::size_t cut = text.rfind(' ', kHelpWidth - line.size());
      if (cut == std::string_view::npos || cut == 0) break;
      out += line + std::string(text.substr(0, cut)) + "\n";
      text.remove_prefix(cut + 1);
      line = "     ";
    }
    out += line + std::string(text) + "\n";
  }
  return out;
}

// "-o, --output FILE" or "    --keep-gif": the name column of an option's help line.
std::string OptionNames(const CLI::Option& opt) {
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
  if (opt.get_expected_max() == 0) return "";
  if (!opt.get_option_text().empty()) return opt.get_option_text();
  return "VALUE";
}

// Help in the usual layout: the usage line first, then the description, the arguments, the
// options, the commands and the footer (examples, environment, exit status).
class HelpFormatter final : public CLI::Formatter {
 public:
  HelpFormatter() {
    column_width(24);
    label("Positionals", "Arguments");
  }

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::string out = make_usage(app, name);
    if (!app->get_description().empty()) out += "\n" + app->get_description() + "\n";
    out += make_positionals(app);
    out += make_groups(app, mode);
    out += make_subcommands(app, mode);
    if (!app->get_footer().empty()) out += "\n" + app->get_footer();
    if (out.back() != '\n') out += '\n';
    return out;
  }

  std::string make_usage(const CLI::App* app, std::string) const override {
    return "usage: " + Synopsis(*app) + "\n";
  }

  std::string make_option_name(const CLI::Option* opt, bool is_positional) const override {
    if (is_positional) return opt->get_name(true, false);
    return OptionNames(*opt);
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_positional()) return "";
    const std::string value = ValueName(*opt);
    return value.empty() ? "" : " " + value;
  }
};

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool IsOptionLike(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// "--list" from "--list=x", "-k" from "-kfile".
std::string OptionName(std::string_view arg) {
  if (arg.substr(0, 2) == "--") return std::string(arg.substr(0, arg.find('=')));
  return std::string(arg.substr(0, 2));
}

}  // namespace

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

std::string NearestCommand(const CLI::App& app, std::string_view typed) {
  std::string best;
  std::size_t best_distance = 0;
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
    std::string line = footer.substr(at, end - at);
    if (line.rfind("  ", 0) == 0) text.examples.push_back(line.substr(2));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return text;
}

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

void AddDiagnostics(CLI::App& command, std::string& form) {
  command
      .add_option("--diagnostics", form,
                  "findings as FILE:LINE: message (gnu) or JSON, one a line (json)")
      ->option_text("FORM")
      ->check(CLI::IsMember({"gnu", "json"}));
}

ReportForm DiagnosticsForm(const std::string& form) {
  if (form == "gnu") return ReportForm::kGnu;
  if (form == "json") return ReportForm::kJson;
  return ReportForm::kReport;
}

void AddQuiet(CLI::App& command, bool& quiet, const std::string& what) {
  command.add_flag("-q,--quiet", quiet, what + "; errors still show");
}

CommandLine::CommandLine()
    : app_(
          "Kormo Utilities from a terminal: migrate, encipher and lay out "
          "Kormo 2.10 character files.",
          std::string(kProgram)) {
  app_.formatter(std::make_shared<HelpFormatter>());
  app_.set_help_flag("-h,--help", "show this help and exit");
  app_.add_flag("--version", version_, "show the version and exit");
  app_.require_subcommand(0, 1);
  app_.allow_extras();
  app_.footer(TopFooter());
  for (auto declare : kCommands) {
    CommandRun run = declare(app_);
    commands_.emplace_back(app_.get_subcommands({}).back(), std::move(run));
  }
}

int CommandLine::Run(const std::vector<std::string>& args) {
  chosen_.clear();
  // "kormo-cli help [COMMAND]" reads as "kormo-cli [COMMAND] --help".
  std::vector<std::string> line = args;
  if (!line.empty() && line.front() == "help") {
    line.erase(line.begin());
    line.resize(std::min<std::size_t>(line.size(), 1));
    line.push_back("--help");
  }
  // CLI11 takes the next argument as the value of "--name=" with nothing after the "=": an empty
  // value is refused here instead.
  for (const std::string& arg : line) {
    if (arg == "--") break;
    if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=') {
      for (const auto& [command, run] : commands_) {
        if (!line.empty() && command->get_name() == line.front()) chosen_ = line.front();
      }
      throw EUsageError(arg.substr(0, arg.size() - 1) + " needs a value");
    }
  }
  try {
    std::vector<std::string> reversed(line.rbegin(), line.rend());
    app_.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    WriteStdout(app_.help());
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    for (const auto& [command, run] : commands_) {
      if (command->parsed()) chosen_ = command->get_name();
    }
    if (const CLI::App* command = chosen_.empty() ? nullptr : app_.get_subcommand(chosen_)) {
      // A value given twice to an option that keeps one.
      for (const CLI::Option* opt : command->get_options()) {
        if (opt->get_expected_max() == 1 && opt->count() > 1) {
          throw EUsageError(opt->get_name() + " is given more than once");
        }
      }
    }
    std::string message = e.what();
    // CLI11 says "--list: 1 required TEXT missing" for an option without its value.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr &&
        message.find(" required ") != std::string::npos && message.size() > 8 &&
        message.substr(message.size() - 8) == " missing") {
      throw EUsageError(message.substr(0, message.find(':')) + " needs a value");
    }
    // "The following ..." reads as "kormo-cli: the following ..."; "BASEFILE is ..." stays.
    if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
        std::islower(static_cast<unsigned char>(message[1]))) {
      message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    }
    throw EUsageError(message);
  }
  for (const auto& [command, run] : commands_) {
    if (command->parsed()) chosen_ = command->get_name();
  }
  CheckLeftOver();
  if (version_) {
    WriteStdout(std::string(kProgram) + " (Kormo Utilities) " + std::string(kVersion) + "\n" +
                std::string(kCopyrightText) + "\n" + std::string(kLicenceText) + "\n");
    return kExitOk;
  }
  for (const auto& [command, run] : commands_) {
    if (command->parsed()) return run();
  }
  throw EUsageError("no command given");
}

void CommandLine::CheckLeftOver() const {
  const CLI::App* command = chosen_.empty() ? nullptr : app_.get_subcommand(chosen_);
  for (const std::string& arg : app_.remaining(true)) {
    if (IsOptionLike(arg)) throw EUsageError("unknown option: " + OptionName(arg));
  }
  if (command == nullptr) {
    const std::vector<std::string> left = app_.remaining();
    if (left.empty()) return;
    std::string message = "unknown command: " + left.front();
    if (const std::string near = NearestCommand(app_, left.front()); !near.empty()) {
      message += " (did you mean '" + near + "'?)";
    }
    throw EUsageError(message);
  }
  const std::vector<std::string> left = command->remaining();
  if (left.empty()) return;
  for (const CLI::Option* opt : command->get_options()) {
    if (!opt->get_positional()) continue;
    throw EUsageError(command->get_name() + " takes " +
                      (opt->get_required() ? "exactly one " : "at most one ") +
                      opt->get_name(true, false));
  }
  throw EUsageError(command->get_name() + " takes no argument: " + left.front());
}

}  // namespace kormo::cli
