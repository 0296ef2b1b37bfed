// A damage region under a stream of hits: 100,000 doses passed through the
// region with the clock advanced between them, against the same rules over
// a std::deque history (which takes its storage from the heap). Both runs
// end with the same absorbed figure, checked once before timing.
//
//   cmake --build build-bench --target damage_region_benchmark
//   taskset -c 2 build-bench/benchmarks/damage_region_benchmark --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>

#include "game/interfaces/damage_region.h"

namespace {

constexpr int kDoses = 100000;
constexpr float kStep = 0.01f;

// The region's rules over a deque of {timestamp, amount}.
class DequeRegion {
 public:
  float factors[kDamageKindCount] = {1, 1, 1, 1, 1, 1};
  float window = 0.5f;
  float capacity = 400.0f;

  float AbsorbDamage(DamageInfo& dose) {
    if (!(window > 0.0f && capacity > 0.0f) || dose.mode == 1) return dose.Total();
    const float before = Fraction();
    const float total = dose.Total();
    history_.push_back({clock_, total});
    absorbed_ += total;
    const float spare = ((1.0f - before) + (1.0f - Fraction())) * 0.5f;
    for (uint32_t k = 0; k < kDamageKindCount; ++k) {
      const float f = factors[k] < 0.0f ? 0.0f : (factors[k] > 1.0f ? 1.0f : factors[k]);
      dose.amounts[k] *= 1.0f - f * spare;
    }
    return dose.Total();
  }
  void Advance(float dt) {
    clock_ += dt;
    while (!history_.empty() && clock_ - window > history_.front().timestamp) {
      absorbed_ -= history_.front().amount;
      history_.pop_front();
    }
    if (history_.empty()) absorbed_ = 0.0f;
  }
  float Absorbed() const { return absorbed_; }

 private:
  struct Entry {
    float timestamp, amount;
  };
  float Fraction() const {
    const float f = absorbed_ / capacity;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  }
  std::deque<Entry> history_;
  float clock_ = 0.0f;
  float absorbed_ = 0.0f;
};

DamageInfo Hit(int i) {
  DamageInfo dose;
  dose.amounts[i % 6] = 10.0f + static_cast<float>(i % 7);
  return dose;
}

template <class Region>
float Stream(Region& region) {
  float left = 0.0f;
  for (int i = 0; i < kDoses; ++i) {
    DamageInfo dose = Hit(i);
    left += region.AbsorbDamage(dose);
    region.Advance(kStep);
  }
  return left;
}

void Configure(DamageRegion& region) {
  for (float& f : region.factors) f = 1.0f;
  region.window = 0.5f;
  region.capacity = 400.0f;
}

void CheckSameResult() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  DamageRegion pooled;
  Configure(pooled);
  DequeRegion queued;
  if (Stream(pooled) != Stream(queued) || pooled.Absorbed() != queued.Absorbed()) std::abort();
}

void BM_DamageRegionPool(benchmark::State& state) {
  CheckSameResult();
  for (auto _ : state) {
    DamageRegion region;
    Configure(region);
    benchmark::DoNotOptimize(Stream(region));
  }
  state.SetItemsProcessed(state.iterations() * kDoses);
}
BENCHMARK(BM_DamageRegionPool);

void BM_DamageRegionDeque(benchmark::State& state) {
  CheckSameResult();
  for (auto _ : state) {
    DequeRegion region;
    benchmark::DoNotOptimize(Stream(region));
  }
  state.SetItemsProcessed(state.iterations() * kDoses);
}
BENCHMARK(BM_DamageRegionDeque);

}  // namespace
