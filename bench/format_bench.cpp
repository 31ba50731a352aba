// FormatScript: time per byte of output for inputs of 1 KB, 1 MB and 10 MB of one shape, and a
// line nested 2,000 deep (formatted) and 10,000 deep (refused as too large), without recursion.
#include <benchmark/benchmark.h>

#include <string>

#include "core/format_script.h"
#include "core/kormo_error.h"

namespace {

// Mostly inline text with groups, a bar and a small block now and then.
std::u16string Shaped(std::size_t units) {
  const std::u16string unit =
      u"Hello {$name}, the weather is fine today {Face:smile} and {Random:a} more|"
      u"{a|b}tail text of the line";
  std::u16string s;
  while (s.size() < units) s += unit;
  s.resize(units);
  // Keep every group closed.
  const std::size_t open = s.rfind(u'{');
  if (open != std::u16string::npos && s.find(u'}', open) == std::u16string::npos) s.resize(open);
  return s;
}

void BM_FormatScript(benchmark::State& state) {
  const std::u16string script = Shaped(static_cast<std::size_t>(state.range(0)));
  std::size_t out_units = 0;
  for (auto _ : state) {
    const std::u16string out = kormo::FormatScript(script);
    out_units = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out_units * 2));
  state.counters["output_units"] = static_cast<double>(out_units);
}
BENCHMARK(BM_FormatScript)
    ->Arg(1'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_FormatDeep(benchmark::State& state) {
  const auto depth = static_cast<std::size_t>(state.range(0));
  const std::u16string script = std::u16string(depth, u'{') + u"a|b" + std::u16string(depth, u'}');
  bool refused = false;
  for (auto _ : state) {
    try {
      const std::u16string out = kormo::FormatScript(script);
      benchmark::DoNotOptimize(out.data());
    } catch (const kormo::EScriptTooLarge&) {
      refused = true;
    }
  }
  state.counters["refused"] = refused ? 1 : 0;
}
BENCHMARK(BM_FormatDeep)->Arg(2'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
