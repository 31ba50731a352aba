#pragma once
// The manual pages and shell completions of the two programs, made at build time (make_docs.cpp)
// from the declarations that parse kormo-cli's command line, so that no synopsis, option or
// command exists twice.

#include <string>
#include <string_view>

namespace CLI {
class App;
}  // namespace CLI

namespace kormo::cli {

// kormo-cli(1) in man(7) form: name, synopsis, description, options, every command with its
// arguments and options, environment, exit status, examples.
// `date` is the page's date in .TH ("2026-12-15").
std::string CliManPage(const CLI::App& app, std::string_view date);

// kormo-utilities(1) from the window program's --help text ("usage: ..." lines, then paragraphs).
std::string WindowManPage(std::string_view usage, std::string_view date);

// bash: commands, each command's options, the words an option's value may be, folders or files.
std::string BashCompletion(const CLI::App& app);

// fish: the same, with the help line of each command and option.
std::string FishCompletion(const CLI::App& app);

// zsh: the same, with the help line of each command and option.
std::string ZshCompletion(const CLI::App& app);

}  // namespace kormo::cli
