// The cp932 codec against memcpy on the same data: whole-text decode and encode, and the per-line
// round trip a file conversion makes, with its heap allocations per line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "alloc_counter.h"
#include "synthetic.h"
#include "text/cp932.h"

namespace {

const std::string& Data() {
  static const std::string data = kormo::bench::SyntheticData(16'000'000);
  return data;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(i, end - i));
    i = end + 2;
  }
  return lines;
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& src = Data();
  std::string dst(src.size(), '\0');
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_DecodeCp932(benchmark::State& state) {
  const std::string& src = Data();
  std::u16string out;
  out.reserve(src.size());
  for (auto _ : state) {
    out.clear();
    kormo::DecodeCp932Append(src, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_DecodeCp932)->Unit(benchmark::kMillisecond);

void BM_EncodeCp932(benchmark::State& state) {
  const std::string& src = Data();
  const std::u16string wide = kormo::DecodeCp932(src);
  std::string out;
  out.reserve(src.size() + 16);
  for (auto _ : state) {
    out.clear();
    kormo::EncodeCp932Append(wide, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Bytes of cp932 text produced, so the figure compares with decoding.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_EncodeCp932)->Unit(benchmark::kMillisecond);

// Line by line into buffers that live for the whole file, as a file conversion does.
void BM_RoundTripPerLine(benchmark::State& state) {
  const std::vector<std::string_view> lines = Lines(Data());
  std::u16string wide;
  std::string back;
  std::size_t allocations = 0;
  for (auto _ : state) {
    const std::size_t before = kormo::bench::AllocationCount();
    for (std::string_view line : lines) {
      wide.clear();
      kormo::DecodeCp932Append(line, wide);
      back.clear();
      kormo::EncodeCp932Append(wide, back);
      benchmark::DoNotOptimize(back.data());
    }
    allocations += kormo::bench::AllocationCount() - before;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
  state.counters["allocs_per_line"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * lines.size());
}
BENCHMARK(BM_RoundTripPerLine)->Unit(benchmark::kMillisecond);

}  // namespace
