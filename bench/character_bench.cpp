// A whole 2.00 character of 4 MB: Convert's dry run (the base file read, the data files found, read
// and migrated, the plan of writes made; nothing written) and Dr.Pelmo's diagnosis of it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "converter/convert_command.h"
#include "doctor/diagnose_character.h"
#include "synthetic.h"

namespace {

namespace fs = std::filesystem;

// A synthetic character in a fresh folder, removed at the end.
class Character {
 public:
  // Each of the seven files gets `bytes / 7`, so 4,000,000 asks for 571,428 apiece; SyntheticData
  // finishes the line that reaches this size, so the total can end slightly above `bytes`. Seeds 1
  // to 7 give each file its own text.
  explicit Character(std::size_t bytes) {
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "kormo-bench-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    fs::create_directories(root_ / "Chara");
    std::string base = "2.00\r\nSynthetic\r\nChara\r\n";
    for (int i = 0; i < 7; ++i) {
      const std::string name = "data" + std::to_string(i) + ".txt";
      base += name + "\r\n";
      // The temporary stream closes at the end of this statement, so the file is complete before a
      // benchmark reads it.
      std::ofstream(root_ / "Chara" / name, std::ios::binary)
          << kormo::bench::SyntheticData(bytes / 7, static_cast<std::uint32_t>(i + 1));
    }
    // Three empty lines follow the face name.
    base += "face.bmp\r\n\r\n\r\n\r\n";
    std::ofstream(root_ / "base.txt", std::ios::binary) << base;
    fs::create_directories(root_ / "out");
  }
  ~Character() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Counts report entries and findings instead of showing them, and answers no to any question.
struct QuietPort final : kormo::ConvertPort {
  std::size_t entries = 0;
  void AppendReport(std::string_view) override { ++entries; }
  void AppendFindings(std::span<const kormo::Finding> findings) override {
    entries += findings.size();
  }
  bool Confirm(std::string_view) override { return false; }
  void ShowMessage(std::string_view) override {}
};

// The character is built before the loop and so stays out of the timing; a dry run writes nothing,
// so one folder serves every iteration.
void BM_ConvertDryRun(benchmark::State& state) {
  const Character character(4'000'000);
  kormo::ConvertOptions options;
  options.destination_root = character.root() / "out";
  options.dry_run = true;
  for (auto _ : state) {
    QuietPort port;
    benchmark::DoNotOptimize(kormo::ConvertCharacter(port, options, character.root() / "base.txt"));
    benchmark::DoNotOptimize(port.entries);
  }
  // The rate rests on the requested 4,000,000 bytes, not on the exact size generated.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 4'000'000));
}
BENCHMARK(BM_ConvertDryRun)->Unit(benchmark::kMillisecond);

void BM_DiagnoseCharacter(benchmark::State& state) {
  const Character character(4'000'000);
  for (auto _ : state) {
    const kormo::Diagnosis diagnosis = kormo::DiagnoseCharacter(character.root() / "base.txt");
    benchmark::DoNotOptimize(diagnosis.findings.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 4'000'000));
}
BENCHMARK(BM_DiagnoseCharacter)->Unit(benchmark::kMillisecond);

}  // namespace
