// kormo-cli migrate: one 2.00 data file through MigrateLine and the ".gif" rule, streamed.
#include <algorithm>
#include <map>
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
  const std::size_t n = text.size();
  // The next CR and the next LF at or after i, each searched again only once passed, so the walk
  // stays linear whichever break the file uses.
  std::size_t next_cr = 0;
  std::size_t next_lf = 0;
  auto find_from = [&](char c, std::size_t from) {
    const std::size_t at = text.find(c, from);
    return at == std::string_view::npos ? n : at;
  };
  std::size_t index = 0;
  std::size_t i = 0;
  while (i < n) {
    if (next_cr < i || i == 0) next_cr = find_from('\r', i);
    if (next_lf < i || i == 0) next_lf = find_from('\n', i);
    const std::size_t end = std::min(next_cr, next_lf);
    visit(index++, text.substr(i, end - i));
    i = end;
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
  }
}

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
  ForEachLine(input, [&](std::size_t index, std::string_view text) {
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
  });
  WriteStdout(out);
  WriteStderr(err);
  return kExitOk;
}

}  // namespace kormo::cli
