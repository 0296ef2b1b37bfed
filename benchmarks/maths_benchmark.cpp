// Four-lane transcendental functions against the C library's per-value
// functions over the same 4096 arguments, plus the largest error in units in
// the last place of each against the double-precision library (reported as
// the "max_ulp" counter).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "src/core/maths/scalar_functions.h"
#include "tests/core/maths/float_bits_support.h"

namespace {

// Times four float functions in pairs, a four-lane version and a per-value one, over shared blocks
// of random arguments that are built once during static initialisation. A timed loop fills the
// block's result array, and only after timing does MaxUlp compare those results with the
// double-precision reference. Both functions of a pair write to the same result array, so each run
// must overwrite the whole array before its error is measured.
constexpr int kCount = 4096;

// The 16-byte alignment is required by the aligned four-lane loads and stores in RunFour.
struct Inputs {
  alignas(16) float a[kCount];
  alignas(16) float b[kCount];
  alignas(16) float out[kCount];
};

// The fixed seed gives the same arguments on every run, so times and errors can be compared
// between runs. The static list keeps the blocks reachable for the life of the process. Equal
// bounds for b simply yield that constant, as in the one-argument functions.
Inputs* MakeInputs(float lo, float hi, float blo, float bhi) {
  static std::vector<Inputs*> keep;
  Inputs* in = new Inputs;
  keep.push_back(in);
  std::mt19937 gen(12345);
  std::uniform_real_distribution<float> d(lo, hi), e(blo, bhi);
  for (int i = 0; i < kCount; ++i) {
    in->a[i] = d(gen);
    in->b[i] = e(gen);
  }
  return in;
}

template <class Ref>
double MaxUlp(const Inputs& in, Ref ref) {
  int64_t worst = 0;
  for (int i = 0; i < kCount; ++i) {
    // The reference is computed in double and then rounded to float, so a result equal to the
    // rounded reference counts as 0.
    int64_t u = UlpDistance(in.out[i], static_cast<float>(ref(in.a[i], in.b[i])));
    if (u > worst) worst = u;
  }
  return static_cast<double>(worst);
}

template <class F, class Ref>
void RunFour(benchmark::State& state, Inputs* in, F f, Ref ref) {
  for (auto _ : state) {
    // Steps by whole vectors, 1024 calls a pass, so kCount must stay a multiple of four.
    for (int i = 0; i < kCount; i += 4) {
      f(oVector4::LoadAligned(in->a + i), oVector4::LoadAligned(in->b + i)).StoreAligned(in->out + i);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["max_ulp"] = MaxUlp(*in, ref);
}

template <class F, class Ref>
void RunLibm(benchmark::State& state, Inputs* in, F f, Ref ref) {
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) in->out[i] = f(in->a[i], in->b[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["max_ulp"] = MaxUlp(*in, ref);
}

Inputs* g_sin = MakeInputs(-3.1415927f, 3.1415927f, 0.0f, 0.0f);
Inputs* g_atan2 = MakeInputs(-100.0f, 100.0f, -100.0f, 100.0f);
// From 2^-126, the smallest normal float, up to 2^126, so results neither overflow nor become
// subnormal.
Inputs* g_exp2 = MakeInputs(-126.0f, 126.0f, 0.0f, 0.0f);
Inputs* g_log2 = MakeInputs(1e-6f, 1e6f, 0.0f, 0.0f);

// The unused second parameter lets MaxUlp call one- and two-argument references alike.
double RefSin(float x, float) { return std::sin(static_cast<double>(x)); }
double RefATan2(float y, float x) { return std::atan2(static_cast<double>(y), static_cast<double>(x)); }
double RefExp2(float x, float) { return std::exp2(static_cast<double>(x)); }
double RefLog2(float x, float) { return std::log2(static_cast<double>(x)); }

void BM_Sin4(benchmark::State& s) {
  RunFour(
      s, g_sin, [](oVector4 a, oVector4) { return Sin4(a); }, RefSin);
}
void BM_sinf(benchmark::State& s) {
  RunLibm(
      s, g_sin, [](float a, float) { return sinf(a); }, RefSin);
}
void BM_ATan24(benchmark::State& s) {
  RunFour(
      s, g_atan2, [](oVector4 y, oVector4 x) { return ATan24(y, x); }, RefATan2);
}
void BM_atan2f(benchmark::State& s) {
  RunLibm(
      s, g_atan2, [](float y, float x) { return atan2f(y, x); }, RefATan2);
}
void BM_Exp24(benchmark::State& s) {
  RunFour(
      s, g_exp2, [](oVector4 a, oVector4) { return Exp24(a); }, RefExp2);
}
void BM_exp2f(benchmark::State& s) {
  RunLibm(
      s, g_exp2, [](float a, float) { return exp2f(a); }, RefExp2);
}
void BM_Log24(benchmark::State& s) {
  RunFour(
      s, g_log2, [](oVector4 a, oVector4) { return Log24(a); }, RefLog2);
}
void BM_log2f(benchmark::State& s) {
  RunLibm(
      s, g_log2, [](float a, float) { return log2f(a); }, RefLog2);
}

}  // namespace

BENCHMARK(BM_Sin4);
BENCHMARK(BM_sinf);
BENCHMARK(BM_ATan24);
BENCHMARK(BM_atan2f);
BENCHMARK(BM_Exp24);
BENCHMARK(BM_exp2f);
BENCHMARK(BM_Log24);
BENCHMARK(BM_log2f);
