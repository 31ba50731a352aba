// kormo-cli format / linize: the Analyzer's Analyze and Linize on a file or standard input, which
// stands for the text area: its text is read as the area would receive it and the area's text
// after the command is printed.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "analyzer/analyzer_commands.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/encoding.h"
#include "core/format_script.h"
#include "core/kormo_error.h"
#include "text/utf8.h"

namespace kormo::cli {
namespace {

struct AreaArgs {
  std::string file;
  std::string output;
  std::string encoding;
};

// Analyze lays out only the first line: the input is read up to its first CR, LF or NUL, and
// never further than a line whose layout would be refused anyway (each character is at most four
// bytes and gives at least one of the layout).
constexpr std::size_t kFirstLineBound = 4 * kMaxFormattedSize;

std::string ReadFirstLineOf(InputStream& input) {
  std::string bytes;
  std::size_t looked = 0;
  while (input.ReadMore(bytes, std::size_t{1} << 16)) {
    const std::size_t end = bytes.find_first_of(std::string_view("\r\n\0", 3), looked);
    if (end != std::string::npos) {
      bytes.resize(end);
      return bytes;
    }
    looked = bytes.size();
    if (bytes.size() > kFirstLineBound) throw EFailure(ScriptTooLargeText());
  }
  return bytes;
}

// The text area after reading FILE as it would receive it (cp932, CR LF breaks), and where and in
// what encoding the area's text after the command goes.
struct Area {
  Area(const AreaArgs& args, bool first_line_only)
      : input(args.file),
        bytes(first_line_only ? ReadFirstLineOf(input) : ReadInput(input)),
        output(args.output, &input),
        encodings(ChooseEncodings(args.encoding, output.ToTerminal())) {
    if (encodings.in == Encoding::kUtf8) {
      bytes = Utf8Reader().Take(bytes, true);
    } else if (!encodings.given) {
      HintIfUtf8(bytes);
    }
    bytes = NormalizeLineBreaks(bytes);
  }

  void Write(std::string_view area) {
    output.Write(encodings.out == Encoding::kUtf8 ? Cp932ToUtf8(area) : std::string(area));
    output.Commit();
  }

  InputStream input;
  std::string bytes;
  TextOutput output;
  TextEncodings encodings;
};

int Format(const AreaArgs& args) {
  Area in(args, true);
  std::string area;
  try {
    area = AnalyzeText(in.bytes);
  } catch (const EInvalidKormoScript&) {
    // The Analyzer's own message, not the formatter's.
    throw EFailure(std::string(kUnclosedBracesText));
  }
  in.Write(area);
  return kExitOk;
}

int Linize(const AreaArgs& args) {
  Area in(args, false);
  in.Write(LinizeText(in.bytes));
  return kExitOk;
}

// The Analyzer's commands share their options: the file and its encoding.
std::shared_ptr<AreaArgs> DeclareArea(CLI::App& command) {
  auto args = std::make_shared<AreaArgs>();
  AddOutputFile(command, args->output);
  AddEncoding(command, args->encoding);
  AddInputFile(command, args->file);
  return args;
}

}  // namespace

CommandRun DeclareFormat(CLI::App& parent) {
  CLI::App* command = AddCommand(
      parent, "format", "lay the first script line out over lines",
      "Prints the formatted first line as the Analyzer's text area would hold it (CR LF breaks).",
      {"kormo-cli format talk.txt", "printf '{a|b}' | kormo-cli format -e utf-8",
       "kormo-cli format -o laid-out.txt script.txt"});
  auto args = DeclareArea(*command);
  return [args] { return Format(*args); };
}

CommandRun DeclareLinize(CLI::App& parent) {
  CLI::App* command =
      AddCommand(parent, "linize", "join script lines into one line",
                 "Prints the one resulting line, without a line break after it.",
                 {"kormo-cli linize laid-out.txt", "kormo-cli linize -e utf-8 < laid-out.txt",
                  "kormo-cli format script.txt | kormo-cli linize"});
  auto args = DeclareArea(*command);
  return [args] { return Linize(*args); };
}

}  // namespace kormo::cli
