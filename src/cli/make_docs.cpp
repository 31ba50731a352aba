// kormo-make-docs OUTDIR [WINDOW_HELP]: run by the build, writes kormo-cli's manual page and its
// bash, zsh and fish completions into OUTDIR from kormo-cli's own declarations; with WINDOW_HELP, a
// file holding the window program's --help text, its manual page too. Not installed.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/command_line.h"
#include "cli/manual.h"
#include "core/version.h"

namespace {

namespace fs = std::filesystem;

bool Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "kormo-make-docs: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// The pages' date: the day of SOURCE_DATE_EPOCH when the build sets it (a reproducible build),
// else the release's.
std::string PageDate() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr || *epoch == '\0') return std::string(kormo::kReleaseDate);
  char* end = nullptr;
  const long long seconds = std::strtoll(epoch, &end, 10);
  if (*end != '\0' || seconds < 0) return std::string(kormo::kReleaseDate);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm day{};
  gmtime_r(&t, &day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: kormo-make-docs OUTDIR [WINDOW_HELP]\n", stderr);
    return 1;
  }
  using namespace kormo::cli;
  const fs::path dir = argv[1];
  const CommandLine command_line;
  const CLI::App& app = command_line.app();
  const std::string date = PageDate();
  bool ok = Write(dir / "kormo-cli.1", CliManPage(app, date)) &&
            Write(dir / "kormo-cli.bash", BashCompletion(app)) &&
            Write(dir / "_kormo-cli", ZshCompletion(app)) &&
            Write(dir / "kormo-cli.fish", FishCompletion(app));
  if (ok && argc == 3) {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string usage{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "kormo-make-docs: cannot read %s\n", argv[2]);
      return 1;
    }
    ok = Write(dir / "kormo-utilities.1", WindowManPage(usage, date));
  }
  return ok ? 0 : 1;
}
