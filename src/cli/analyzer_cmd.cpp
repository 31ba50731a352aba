// kormo-cli format / linize: the Analyzer's Analyze and Linize on a file or standard input, which
// stands for the text area: its text is read as the area would receive it and the area's text
// after the command is printed.
#include <memory>
#include <string>
#include <string_view>

#include "analyzer/analyzer_commands.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "core/format_script.h"
#include "core/kormo_error.h"
#include "text/utf8.h"

namespace kormo::cli {
namespace {

enum class Encoding { kCp932, kUtf8 };

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct AreaLine {
  std::string file;
  std::string encoding = "cp932";
};

struct AreaInput {
  Encoding encoding = Encoding::kCp932;
  std::string area;  // cp932, CR LF breaks
};

// Analyze lays out only the first line: the input is read up to its first CR, LF or NUL, and
// never further than a line whose layout would be refused anyway (each character is at most four
// bytes and gives at least one of the layout).
constexpr std::size_t kFirstLineBound = 4 * kMaxFormattedSize;

std::string ReadFirstLineOf(const std::string& file) {
  InputStream input(file);
  std::string bytes;
  std::size_t looked = 0;
  while (input.ReadMore(bytes, std::size_t{1} << 16)) {
    const std::size_t end = bytes.find_first_of(std::string_view("\r\n\0", 3), looked);
    if (end != std::string::npos) {
      bytes.resize(end);
      return bytes;
    }
    looked = bytes.size();
    if (bytes.size() > kFirstLineBound) throw EFailure(std::string(kScriptTooLargeText));
  }
  return bytes;
}

AreaInput ReadArea(const AreaLine& line, bool first_line_only = false) {
  AreaInput in;
  if (line.encoding == "utf-8") {
    in.encoding = Encoding::kUtf8;
  } else if (line.encoding != "cp932") {
    throw EUsageError("unknown encoding: " + line.encoding + " (use cp932 or utf-8)");
  }
  std::string bytes = first_line_only ? ReadFirstLineOf(line.file) : ReadInput(line.file);
  if (in.encoding == Encoding::kUtf8) {
    std::string_view text = bytes;
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    if (!Utf8ToUtf16(text)) throw EFailure("the input is not valid UTF-8");
    bytes = Utf8ToCp932(text);
  }
  in.area = NormalizeLineBreaks(bytes);
  return in;
}

void WriteArea(const AreaInput& in, std::string_view area) {
  WriteStdout(in.encoding == Encoding::kUtf8 ? Cp932ToUtf8(area) : std::string(area));
}

int Format(const AreaLine& line) {
  const AreaInput in = ReadArea(line, true);
  std::string area;
  try {
    area = AnalyzeText(in.area);
  } catch (const EInvalidKormoScript&) {
    // The Analyzer's own message, not the formatter's.
    throw EFailure(std::string(kUnclosedBracesText));
  }
  WriteArea(in, area);
  return kExitOk;
}

int Linize(const AreaLine& line) {
  const AreaInput in = ReadArea(line);
  WriteArea(in, LinizeText(in.area));
  return kExitOk;
}

// The Analyzer's commands share their options: the file and its encoding.
std::shared_ptr<AreaLine> DeclareArea(CLI::App& command) {
  auto line = std::make_shared<AreaLine>();
  command
      .add_option("-e,--encoding", line->encoding,
                  "read and write the text as cp932 (the default) or utf-8")
      ->option_text("ENC");
  AddInputFile(command, line->file);
  return line;
}

}  // namespace

CommandRun DeclareFormat(CLI::App& parent) {
  CLI::App* command = AddCommand(
      parent, "format", "lay the first script line out over lines",
      "Prints the formatted first line as the Analyzer's text area would hold it (CR LF breaks).",
      {"kormo-cli format talk.txt", "printf '{a|b}' | kormo-cli format -e utf-8"});
  auto line = DeclareArea(*command);
  return [line] { return Format(*line); };
}

CommandRun DeclareLinize(CLI::App& parent) {
  CLI::App* command =
      AddCommand(parent, "linize", "join script lines into one line",
                 "Prints the one resulting line, without a line break after it.",
                 {"kormo-cli linize laid-out.txt", "kormo-cli linize -e utf-8 < laid-out.txt"});
  auto line = DeclareArea(*command);
  return [line] { return Linize(*line); };
}

}  // namespace kormo::cli
