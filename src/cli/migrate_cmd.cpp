// kormo-cli migrate: one 2.00 data file through MigrateLine and the ".gif" rule, streamed.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "converter/migrate_line.h"
#include "text/line_list.h"
#include "text/utf8.h"

namespace kormo::cli {
namespace {

constexpr std::string_view kUsage = "usage: kormo-cli migrate [--keep-gif] [FILE]\n";
constexpr std::size_t kFlushAt = 1 << 20;


// Prints the report area's entry for one line ("Line" + index + ": " + report) as terminal lines:
// the entry split at its CR LFs, each piece in UTF-8 ending with LF. Findings repeat from line to
// line, so each distinct one is converted once.
class ReportPrinter {
 public:
  void Append(std::size_t index, std::string_view report, std::string& out) {
    out += "Line";
    out += std::to_string(index);
    out += ": ";
    std::string_view rest = report;
    for (;;) {
      const std::size_t brk = rest.find("\r\n");
      out += Utf8Of(rest.substr(0, brk));
      out += '\n';
      if (brk == std::string_view::npos) break;
      rest.remove_prefix(brk + 2);
    }
  }

 private:
  const std::string& Utf8Of(std::string_view cp932) {
    auto it = cache_.find(cp932);
    if (it == cache_.end()) it = cache_.emplace(std::string(cp932), Cp932ToUtf8(cp932)).first;
    return it->second;
  }

  std::map<std::string, std::string, std::less<>> cache_;
};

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
  ReportPrinter printer;
  std::size_t index = 0;
  ForEachLine(input, [&](std::string_view text) {
    line.assign(text);
    MigrateLine(line, report);
    if (replace_gif) ReplaceGifWithBmpInPlace(line);
    out += line;
    out += "\r\n";
    if (!report.empty()) printer.Append(index, report, err);
    if (out.size() >= kFlushAt) {
      WriteStdout(out);
      out.clear();
    }
    if (err.size() >= kFlushAt) {
      WriteStderr(err);
      err.clear();
    }
    ++index;
  });
  WriteStdout(out);
  WriteStderr(err);
  return kExitOk;
}

}  // namespace kormo::cli
