// The Convert page's command on any base file. The input up to its first NUL is the base file; what
// follows the NUL is the text of every data file in the folder "c" ("d0" ... "d6"). The command
// may convert, refuse or fail with a file error, but it never writes outside its destination,
// never changes a source file and never leaves a temporary file behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "converter/convert_command.h"
#include "fuzz_check.h"
#include "text/file_error.h"
#include "text/utf8.h"

namespace {

namespace fs = std::filesystem;

struct QuietPort final : kormo::ConvertPort {
  void AppendReport(std::string_view entry) override {
    FUZZ_CHECK(kormo::Utf8ToUtf16(entry).has_value());
  }
  bool Confirm(std::string_view) override { return true; }
  void ShowMessage(std::string_view) override {}
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder on a memory file system when there is one: saves sync every file.
const fs::path& Root() {
  static const fs::path root = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path r = base / ("kormo-base-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(r);
    fs::create_directories(r);
    return r;
  }();
  return root;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(Root(), ec);
  }
} cleanup;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const fs::path src = Root() / "src";
  const fs::path out = Root() / "out";
  fs::remove_all(src);
  fs::remove_all(out);
  fs::create_directories(src / "c");
  fs::create_directories(out);
  const fs::path base = src / "base.txt";
  Spit(base, input);
  const std::size_t nul = input.find('\0');
  const std::string_view data_text = nul == std::string_view::npos ? "" : input.substr(nul + 1);
  for (int i = 0; i < 7; ++i) Spit(src / "c" / ("d" + std::to_string(i)), data_text);

  QuietPort port;
  kormo::ConvertOptions options;
  options.destination_root = out;
  std::optional<kormo::ConvertOutcome> outcome;
  try {
    outcome = kormo::ConvertCharacter(port, options, base);
  } catch (const kormo::EFileError&) {
    // A name that is a folder, say: reported to the user, nothing half-written.
  }

  // Sources untouched, nothing beside src and out, no temporary file anywhere.
  FUZZ_CHECK(Slurp(base) == input);
  for (int i = 0; i < 7; ++i) FUZZ_CHECK(Slurp(src / "c" / ("d" + std::to_string(i))) == data_text);
  std::size_t top = 0;
  for (const auto& e : fs::directory_iterator(Root())) {
    FUZZ_CHECK(e.path() == src || e.path() == out);
    ++top;
  }
  FUZZ_CHECK(top == 2);
  const bool names_may_look_temporary = input.find("~kormo-") != std::string_view::npos;
  for (const auto& e : fs::recursive_directory_iterator(Root())) {
    const std::string name = e.path().filename().string();
    // A temporary file is ".<name>~kormo-<kind><digit>"; names taken from the input may hold it
    // themselves, so only an input without it can tell.
    if (!names_may_look_temporary) FUZZ_CHECK(name.find("~kormo-") == std::string::npos);
    if (e.path().parent_path() == src) FUZZ_CHECK(name == "base.txt" || name == "c");
    if (e.path().parent_path() == src / "c") FUZZ_CHECK(name.size() == 2 && name[0] == 'd');
  }
  if (outcome == kormo::ConvertOutcome::kWritten) {
    FUZZ_CHECK(fs::exists(out / "base.kmc"));
    FUZZ_CHECK(Slurp(out / "base.kmc").rfind("version\r\n210\r\nname\r\n", 0) == 0);
  }
  return 0;
}
