// kormo-cli migrate: one 2.00 data file through MigrateLine and the ".gif" rule, streamed.
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "converter/migrate_line.h"
#include "text/utf8.h"

namespace kormo::cli {
namespace {

constexpr std::string_view kUsage = "usage: kormo-cli migrate [--keep-gif] [FILE]\n";
constexpr std::size_t kFlushAt = 1 << 20;

// Calls `visit(line_index, line)` for every line of `text` as a line list splits it: the text
// ends at its first NUL; CR LF, a lone CR and a lone LF each end one line. Walks the text in
// place, so a large file is not copied into a list first.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::size_t index = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = n;
    visit(index++, text.substr(i, end - i));
    i = end;
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
  }
}

// The report area's entry for line `index` ("Line" + index + ": " + report), as terminal lines:
// the entry split at its CR LFs, each piece ending with LF, in UTF-8.
void AppendReportLines(std::size_t index, std::string_view report, std::string& out) {
  std::string entry = "Line" + std::to_string(index) + ": ";
  entry += report;
  std::string_view rest = entry;
  for (;;) {
    const std::size_t brk = rest.find("\r\n");
    out += Cp932ToUtf8(rest.substr(0, brk));
    out += '\n';
    if (brk == std::string_view::npos) break;
    rest.remove_prefix(brk + 2);
  }
}

}  // namespace

int RunMigrate(const Args& args) {
  const ParsedArgs parsed = ParseArgs(args, {{"--keep-gif", false}, {"--help", false}});
  if (parsed.Has("--help")) {
    WriteStdout(kUsage);
    return kExitOk;
  }
  if (parsed.positionals.size() > 1) throw EUsageError("migrate takes at most one FILE");
  std::optional<std::string> file;
  if (!parsed.positionals.empty()) file = parsed.positionals.front();
  const bool replace_gif = !parsed.Has("--keep-gif");

  const std::string input = ReadInput(file);
  std::string out;
  std::string err;
  std::string line;
  std::string report;
  ForEachLine(input, [&](std::size_t index, std::string_view text) {
    line.assign(text);
    MigrateLine(line, report);
    if (replace_gif) ReplaceGifWithBmpInPlace(line);
    out += line;
    out += "\r\n";
    if (!report.empty()) AppendReportLines(index, report, err);
    if (out.size() >= kFlushAt) {
      WriteStdout(out);
      out.clear();
    }
    if (err.size() >= kFlushAt) {
      WriteStderr(err);
      err.clear();
    }
  });
  WriteStdout(out);
  WriteStderr(err);
  return kExitOk;
}

}  // namespace kormo::cli
