// TCrypt::CryptLine on a typical data-file line and on one long line.
#include <benchmark/benchmark.h>

#include <string>

#include "core/crypt.h"
#include "synthetic.h"

namespace {

void BM_CryptLine(benchmark::State& state) {
  const std::string line = kormo::bench::SyntheticData(static_cast<std::size_t>(state.range(0)))
                               .substr(0, static_cast<std::size_t>(state.range(0)));
  kormo::TCrypt crypt(kormo::TCryptMode::cmEncrypt);
  crypt.SetKey("a user key of some length");
  for (auto _ : state) {
    std::string out = crypt.CryptLine(line);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_CryptLine)->Arg(80)->Arg(1 << 20)->Arg(16 << 20);

// A whole data file's text, fed in pieces of 1 MiB as the Encrypt command does.
void BM_CryptTextStream(benchmark::State& state) {
  const std::string text = kormo::bench::SyntheticData(16 << 20);
  kormo::TCrypt crypt(kormo::TCryptMode::cmEncrypt);
  crypt.SetKey("a user key of some length");
  std::string out;
  for (auto _ : state) {
    kormo::CryptTextStream stream(crypt);
    for (std::size_t at = 0; at < text.size(); at += 1 << 20) {
      out.clear();
      stream.Feed(std::string_view(text).substr(at, 1 << 20), out);
      benchmark::DoNotOptimize(out.data());
    }
    stream.Finish(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CryptTextStream);

}  // namespace
