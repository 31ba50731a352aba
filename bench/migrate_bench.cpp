// MigrateLine over the lines of a synthetic data file, with its heap allocations per line, and the
// whole file through TextMigration in pieces.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "alloc_counter.h"
#include "converter/migrate_line.h"
#include "converter/migrate_line_internal.h"
#include "synthetic.h"

namespace {

void BM_MigrateLine(benchmark::State& state) {
  const std::string text = kormo::bench::SyntheticData(4'000'000);
  std::vector<std::string_view> lines;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = text.find("\r\n", i);
    lines.push_back(std::string_view(text).substr(i, end - i));
    i = end + 2;
  }
  std::string line;
  kormo::LineFindings report = 0;
  std::size_t allocations = 0;
  for (auto _ : state) {
    const std::size_t before = kormo::bench::AllocationCount();
    for (std::string_view l : lines) {
      line.assign(l);
      kormo::MigrateLine(line, report);
      benchmark::DoNotOptimize(line.data());
    }
    allocations += kormo::bench::AllocationCount() - before;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["allocs_per_line"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * lines.size());
}
BENCHMARK(BM_MigrateLine)->Unit(benchmark::kMillisecond);

// The whole text as kormo-cli migrate walks it: each line's end found by the migration's own pass,
// the ".gif" rule on, the results appended to one buffer.
void BM_MigrateText(benchmark::State& state) {
  const std::string text = kormo::bench::SyntheticData(4'000'000);
  std::string out;
  kormo::LineFindings report = 0;
  std::size_t allocations = 0;
  std::size_t lines = 0;
  for (auto _ : state) {
    out.clear();
    const std::size_t before = kormo::bench::AllocationCount();
    for (std::size_t i = 0; i < text.size(); ++lines) {
      i += kormo::MigrateFirstLineAppend(std::string_view(text).substr(i), kormo::GifRule::kToBmp,
                                         out, report);
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      out += "\r\n";
    }
    allocations += kormo::bench::AllocationCount() - before;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["allocs_per_line"] = static_cast<double>(allocations) / static_cast<double>(lines);
}
BENCHMARK(BM_MigrateText)->Unit(benchmark::kMillisecond);

// The text in pieces of 64 KiB through TextMigration, as kormo-cli migrate reads a file: the
// lines a piece ends inside of are given again with the next piece.
void BM_TextMigration(benchmark::State& state) {
  const std::string text = kormo::bench::SyntheticData(4'000'000);
  constexpr std::size_t kPiece = std::size_t{64} * 1024;
  struct NoReport final : kormo::MigrationReport {
    void LineReport(std::size_t, kormo::LineFindings) override {}
  } no_report;
  std::string out;
  std::string pending;
  for (auto _ : state) {
    out.clear();
    pending.clear();
    kormo::TextMigration migration(kormo::GifRule::kToBmp);
    for (std::size_t i = 0; i < text.size(); i += kPiece) {
      pending.append(text, i, kPiece);
      pending.erase(0, migration.Migrate(pending, i + kPiece >= text.size(), out, no_report));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextMigration)->Unit(benchmark::kMillisecond);

}  // namespace
