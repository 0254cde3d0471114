// The baseline every figure is measured against: two copies of a whole
// 64000-byte frame, which is the least work a frame of the game can do.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

void BM_Baseline_TwoMemcpy(benchmark::State& state) {
  static std::array<uint8_t, 64000> a{}, b{}, c{};
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
    std::memcpy(c.data(), b.data(), b.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 128000);
}
BENCHMARK(BM_Baseline_TwoMemcpy);

}  // namespace

BENCHMARK_MAIN();
