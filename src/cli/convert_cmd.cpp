// kormo-cli convert: the Convert page's command with the base file from the command line, the
// report on stdout and the confirmation read from stdin.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/cli.h"
#include "cli/commands.h"
#include "converter/convert_command.h"

namespace kormo::cli {
namespace {

namespace fs = std::filesystem;

// Each line break of the text (CR LF, CR or LF) becomes one LF, and a final LF ends the text.
std::string AsTerminalLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (;;) {
    const std::size_t cr = text.find('\r');
    out.append(text.substr(0, cr));
    out += '\n';
    if (cr == std::string_view::npos) break;
    text.remove_prefix(cr + (cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1));
  }
  return out;
}

// One line of standard input without its line break; end of input ends it too. Reads byte by
// byte so that nothing after the line is taken from a shared input.
std::string ReadAnswerLine() {
  std::string line;
  char c = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFailure(std::string("cannot read standard input: ") + std::strerror(errno));
    }
    if (c == '\n') break;
    line += c;
  }
  return line;
}

bool IsYes(std::string answer) {
  while (!answer.empty() &&
         (answer.back() == '\r' || answer.back() == ' ' || answer.back() == '\t')) {
    answer.pop_back();
  }
  std::size_t start = answer.find_first_not_of(" \t");
  answer.erase(0, start == std::string::npos ? answer.size() : start);
  for (char& c : answer) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return answer == "y" || answer == "yes";
}

class TerminalConvertPort final : public ConvertPort {
 public:
  TerminalConvertPort(fs::path base_file, bool assume_yes)
      : base_file_(std::move(base_file)), assume_yes_(assume_yes) {}

  std::optional<fs::path> ChooseBaseFile() override { return base_file_; }
  void AppendReport(std::string_view entry) override { WriteStdout(AsTerminalLines(entry)); }
  bool Confirm(std::string_view text) override {
    if (assume_yes_) return true;
    WriteStdout(AsTerminalLines(text));
    WriteStdout("[y/N] ");
    FlushStdout();
    const std::string answer = ReadAnswerLine();
    // A typed answer ends the prompt's line; a piped one does not show, so end it here.
    if (::isatty(STDIN_FILENO) == 0) WriteStdout("\n");
    return IsYes(answer);
  }
  void ShowMessage(std::string_view text) override { WriteStdout(AsTerminalLines(text)); }

 private:
  fs::path base_file_;
  bool assume_yes_;
};

struct ConvertLine {
  std::string base_file;
  std::string out_dir;
  bool keep_gif = false;
  bool yes = false;
};

int Convert(const ConvertLine& line) {
  if (line.base_file.empty()) throw EUsageError("BASEFILE is empty");
  ConvertOptions options;
  options.destination_root = line.out_dir.empty() ? fs::current_path() : fs::absolute(line.out_dir);
  options.replace_gif = !line.keep_gif;
  TerminalConvertPort port(fs::absolute(line.base_file), line.yes);

  switch (BtnConvClick(port, options)) {
    case ConvertOutcome::kWritten:
      return kExitOk;
    case ConvertOutcome::kCancelled:
      FlushStdout();
      WriteStderr("kormo-cli: cancelled, nothing was written\n");
      return kExitCancelled;
    case ConvertOutcome::kTooShort:
      throw EFailure("人格基本ファイルの行数が足りません");
    case ConvertOutcome::kRefused:
      throw EFailure("conversion refused, nothing was written (see the report above)");
    case ConvertOutcome::kChooseCancelled:
      break;
  }
  throw EFailure("no base file given");
}

}  // namespace

CommandRun DeclareConvert(CLI::App& parent) {
  auto line = std::make_shared<ConvertLine>();
  CLI::App* command = AddCommand(
      parent, "convert", "migrate a 2.00 character to the 2.10 layout",
      "Reads the base file and its seven data files, prints the report, asks before writing\n"
      "and writes the character under DIR.",
      {"kormo-cli convert ~/chars/alice/alice.txt",
       "kormo-cli convert --out-dir ~/kormo2.10 --yes alice/alice.txt"});
  command
      ->add_option("--out-dir", line->out_dir,
                   "write the character under DIR (default: the current folder)")
      ->option_text("DIR")
      ->check([](const std::string& dir) { return dir.empty() ? "must not be empty" : ""; });
  AddKeepGif(*command, line->keep_gif);
  command->add_flag("-y,--yes", line->yes, "write without asking");
  command->add_option("BASEFILE", line->base_file, "the character's base file")->required();
  return [line] { return Convert(*line); };
}

}  // namespace kormo::cli
