// A save's cost beside many other files: the temporary file's name is found without listing the
// folder, so saving into a folder of 10,000 files costs what saving into one of 10 does.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "text/file_io.h"

namespace {

namespace fs = std::filesystem;

// Saves one file again and again in a folder that holds `range(0)` other files.
void BM_SaveBesideOtherFiles(benchmark::State& state) {
  std::string tmpl = (fs::temp_directory_path() / "kormo-save-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const fs::path dir = tmpl;
  for (int64_t i = 0; i < state.range(0); ++i) {
    std::ofstream(dir / ("other" + std::to_string(i) + ".txt")) << "x";
  }
  const fs::path target = dir / "t.txt";
  for (auto _ : state) kormo::WriteFileAtomic(target, "content\r\n");
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveBesideOtherFiles)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
