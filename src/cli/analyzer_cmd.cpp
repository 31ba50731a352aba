// kormo-cli format / linize: the Analyzer's Analyze and Linize on a file or standard input, which
// stands for the text area: its text is read as the area would receive it and the area's text
// after the command is printed.
#include <optional>
#include <string>
#include <string_view>

#include "analyzer/analyzer_commands.h"
#include "cli/cli.h"
#include "core/kormo_error.h"
#include "text/utf8.h"

namespace kormo::cli {
namespace {

enum class Encoding { kCp932, kUtf8 };

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct AreaInput {
  Encoding encoding = Encoding::kCp932;
  std::string area;  // cp932, CR LF breaks
  bool help = false;
};

AreaInput ReadArea(std::string_view command, const Args& args) {
  const ParsedArgs parsed = ParseArgs(args, {{"--encoding", true}, {"--help", false}});
  AreaInput in;
  if (parsed.Has("--help")) {
    WriteStdout("usage: kormo-cli " + std::string(command) + " [--encoding cp932|utf-8] [FILE]\n");
    in.help = true;
    return in;
  }
  if (parsed.positionals.size() > 1) {
    throw EUsageError(std::string(command) + " takes at most one FILE");
  }
  if (const std::optional<std::string> enc = parsed.Value("--encoding")) {
    if (*enc == "utf-8") {
      in.encoding = Encoding::kUtf8;
    } else if (*enc != "cp932") {
      throw EUsageError("unknown encoding: " + *enc + " (use cp932 or utf-8)");
    }
  }
  std::optional<std::string> file;
  if (!parsed.positionals.empty()) file = parsed.positionals.front();
  std::string bytes = ReadInput(file);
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

}  // namespace

int RunFormat(const Args& args) {
  const AreaInput in = ReadArea("format", args);
  if (in.help) return kExitOk;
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

int RunLinize(const Args& args) {
  const AreaInput in = ReadArea("linize", args);
  if (in.help) return kExitOk;
  WriteArea(in, LinizeText(in.area));
  return kExitOk;
}

}  // namespace kormo::cli
