// The generator's number core: WideFloat arithmetic and transcendental
// functions, and the fixed-point family, in time per operation over 1024
// prepared arguments (items_per_second counts operations).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "galaxy/generator/random_draws.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/model/fixed_point.h"
#include "src/core/serialisation/random.h"

namespace {

constexpr size_t kCount = 1024;

// Positive normal-form values over 40 decades.
const std::vector<WideFloat>& Values(uint32_t seed) {
  static std::vector<WideFloat> sets[4];
  std::vector<WideFloat>& v = sets[seed % 4];
  if (v.empty()) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < kCount; ++i) {
      v.push_back(WideFloat::FromMantissa(static_cast<int32_t>(random() % 150994944) + 16777216,
                                          static_cast<int32_t>(random() % 41) - 20));
    }
  }
  return v;
}

// Powers with |y| in [0.1, 10).
const std::vector<WideFloat>& Powers() {
  static std::vector<WideFloat> v;
  if (v.empty()) {
    std::mt19937 random(77);
    for (size_t i = 0; i < kCount; ++i) {
      const int32_t m = static_cast<int32_t>(random() % 150994944) + 16777216;
      v.push_back(WideFloat::FromMantissa((random() & 1) ? -m : m, -static_cast<int32_t>(random() % 2)));
    }
  }
  return v;
}

template <class Op>
void RunBinary(benchmark::State& state, Op op) {
  const std::vector<WideFloat>& a = Values(1);
  const std::vector<WideFloat>& b = Values(2);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(op(a[i], b[i]));
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(state.iterations());
}

template <class Op>
void RunUnary(benchmark::State& state, Op op) {
  const std::vector<WideFloat>& a = Values(1);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(op(a[i]));
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WideFloatAdd(benchmark::State& state) { RunBinary(state, WideFloat::Add); }
void BM_WideFloatMultiply(benchmark::State& state) { RunBinary(state, WideFloat::Multiply); }
void BM_WideFloatDivide(benchmark::State& state) { RunBinary(state, WideFloat::Divide); }
void BM_WideFloatLess(benchmark::State& state) { RunBinary(state, WideFloat::Less); }
void BM_WideFloatLn(benchmark::State& state) { RunUnary(state, WideFloat::Ln); }
void BM_WideFloatSqrt(benchmark::State& state) { RunUnary(state, WideFloat::Sqrt); }
void BM_WideFloatCbrt(benchmark::State& state) { RunUnary(state, WideFloat::Cbrt); }

void BM_WideFloatPow(benchmark::State& state) {
  const std::vector<WideFloat>& a = Values(1);
  const std::vector<WideFloat>& y = Powers();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(WideFloat::Pow(a[i], y[i]));
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WideFloatFromDouble(benchmark::State& state) {
  std::vector<double> x;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> d(-30.0, 30.0);
  for (size_t i = 0; i < kCount; ++i) x.push_back(std::pow(10.0, d(random)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(WideFloat::FromDouble(x[i], 0));
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RandomNormal(benchmark::State& state) {
  MersenneTwister random;
  random.SeedPair(1, 2);
  const WideFloat mean = WideFloat::FromInt(10, 0);
  for (auto _ : state) benchmark::DoNotOptimize(RandomNormal(random, mean, WideFloatOne));
  state.SetItemsProcessed(state.iterations());
}

// --- Fixed point ---------------------------------------------------------------------

std::vector<uint32_t> Unsigned(uint32_t lo, uint32_t hi) {
  std::vector<uint32_t> v;
  std::mt19937 random(9);
  for (size_t i = 0; i < kCount; ++i) v.push_back(lo + random() % (hi - lo));
  return v;
}

void BM_FixedExp(benchmark::State& state) {
  const std::vector<uint32_t> x = Unsigned(0, 56780);  // 0 to 13.86 in 20.12
  size_t i = 0;
  for (auto _ : state) {
    uint32_t result;
    FixedExp(x[i], result);
    benchmark::DoNotOptimize(result);
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(state.iterations());
}

template <class Fn>
void RunFixed(benchmark::State& state, uint32_t lo, uint32_t hi, Fn fn) {
  const std::vector<uint32_t> x = Unsigned(lo, hi);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn(x[i]));
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FixedExp12s(benchmark::State& state) {
  RunFixed(state, 0, 2 * 56780, [](uint32_t x) { return FixedExp12s(static_cast<int32_t>(x) - 56780); });
}
void BM_FixedExp24x64(benchmark::State& state) {
  RunFixed(state, 0, 10u << 24, [](uint32_t x) { return FixedExp24x64(static_cast<int64_t>(x) - (int64_t{5} << 24)); });
}
void BM_FixedLog18(benchmark::State& state) {
  RunFixed(state, 1u << 14, 1u << 30, [](uint32_t x) { return FixedLog18(x); });
}
void BM_FixedLog24x64(benchmark::State& state) {
  RunFixed(state, 1u << 20, 0xFFFFFFFFu, [](uint32_t x) { return FixedLog24x64(x); });
}
void BM_FixedPow18(benchmark::State& state) {
  RunFixed(state, 1u << 16, 1u << 22, [](uint32_t x) { return FixedPow18(static_cast<int32_t>(x), 0xA0000); });
}
void BM_FixedPow24x64(benchmark::State& state) {
  RunFixed(state, 1u << 20, 1u << 28, [](uint32_t x) { return FixedPow24x64(x, 0xA00000); });
}
void BM_FixedSqrt15(benchmark::State& state) {
  RunFixed(state, 1, 0xFFFFFFFFu, [](uint32_t x) { return FixedSqrt15(x); });
}
void BM_Fixed24Ln(benchmark::State& state) {
  RunFixed(state, 16777216, 167772160, [](uint32_t x) { return Fixed24Ln(static_cast<int32_t>(x)); });
}
void BM_Fixed24Pow(benchmark::State& state) {
  RunFixed(state, 16777216, 167772160, [](uint32_t x) { return Fixed24Pow(static_cast<int32_t>(x), 5592405); });
}
void BM_Fixed24Cos(benchmark::State& state) {
  RunFixed(state, 0, 105414360, [](uint32_t x) { return Fixed24Cos(static_cast<int32_t>(x) - 52707180); });
}
void BM_MinstdDrawInRange(benchmark::State& state) {
  uint32_t s = 1;
  for (auto _ : state) benchmark::DoNotOptimize(MinstdDrawInRange(s, 0, 1000));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_WideFloatAdd);
BENCHMARK(BM_WideFloatMultiply);
BENCHMARK(BM_WideFloatDivide);
BENCHMARK(BM_WideFloatLess);
BENCHMARK(BM_WideFloatLn);
BENCHMARK(BM_WideFloatPow);
BENCHMARK(BM_WideFloatSqrt);
BENCHMARK(BM_WideFloatCbrt);
BENCHMARK(BM_WideFloatFromDouble);
BENCHMARK(BM_RandomNormal);
BENCHMARK(BM_FixedExp);
BENCHMARK(BM_FixedExp12s);
BENCHMARK(BM_FixedExp24x64);
BENCHMARK(BM_FixedLog18);
BENCHMARK(BM_FixedLog24x64);
BENCHMARK(BM_FixedPow18);
BENCHMARK(BM_FixedPow24x64);
BENCHMARK(BM_FixedSqrt15);
BENCHMARK(BM_Fixed24Ln);
BENCHMARK(BM_Fixed24Pow);
BENCHMARK(BM_Fixed24Cos);
BENCHMARK(BM_MinstdDrawInRange);

}  // namespace
