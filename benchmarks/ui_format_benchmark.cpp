// The number formatter against the C library. Number: 100,000 values
// through "number" with grouping and two decimals; Distance: 100,000
// distances from metres to light-years through "distance"; Peer: the same
// values through snprintf("%.2f") and a loop that inserts a comma before
// every third digit of the integer part. Each formatter call looks its words
// up in a string table in memory. Goal: the formatter at least 0.5 times the
// peer's rate.
//
//   cmake -S . -B build-bench -G Ninja -DENGINE_BENCHMARKS=ON
//   cmake --build build-bench --target ui_format_benchmark
//   taskset -c 3 build-bench/benchmarks/ui_format_benchmark --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/ui/ui_number_formatter.h"
#include "engine/ui/ui_translator.h"

namespace {

constexpr int kValues = 100000;

class TableTranslator final : public UITranslator {
 public:
  std::map<std::string, std::u16string> strings;
  bool LookUp(const oStringA& key, oStringW* out) override {
    auto it = strings.find(key.Text());
    if (it == strings.end()) return false;
    *out = oStringW::FromCharsMax(it->second.data(), static_cast<uint32_t>(it->second.size()));
    return true;
  }
};

TableTranslator* Words() {
  static TableTranslator* words = [] {
    auto* table = new TableTranslator();
    table->strings = {{"block_separator", u","},     {"decimal_separator", u"."},     {"minus_prefix", u"-"},
                      {"minus_suffix", u""},         {"METERS_SYMBOL", u" m"},        {"KILOMETERS_SYMBOL", u" km"},
                      {"MEGAMETERS_SYMBOL", u" Mm"}, {"LIGHT_SECOND_SYMBOL", u" ls"}, {"LIGHT_YEAR_SYMBOL", u" ly"}};
    return table;
  }();
  return words;
}

// Numbers up to ten million and distances spread over twenty decades.
const std::vector<double>& Numbers() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(0.0, 1e7);
    std::vector<double> v(kValues);
    for (double& x : v) x = spread(random);
    return v;
  }();
  return values;
}

const std::vector<double>& Distances() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> decade(0.0, 20.0);
    std::vector<double> v(kValues);
    for (double& x : v) x = std::pow(10.0, decade(random));
    return v;
  }();
  return values;
}

void Number(benchmark::State& state) {
  UINumberFormatter formatter(Words());
  const FormatterOptionList list = SplitFormatterOptions(oStringW(u"v:number:separated=1:decimalPlaces=2"));
  size_t characters = 0;
  for (auto _ : state) {
    for (const double x : Numbers()) characters += static_cast<size_t>(formatter.FormatValue(x, list).Length());
  }
  benchmark::DoNotOptimize(characters);
  state.SetItemsProcessed(state.iterations() * kValues);
}

void Distance(benchmark::State& state) {
  UINumberFormatter formatter(Words());
  const FormatterOptionList list = SplitFormatterOptions(oStringW(u"v:distance"));
  size_t characters = 0;
  for (auto _ : state) {
    for (const double x : Distances()) characters += static_cast<size_t>(formatter.FormatValue(x, list).Length());
  }
  benchmark::DoNotOptimize(characters);
  state.SetItemsProcessed(state.iterations() * kValues);
}

// snprintf with two decimals, then a comma before every third digit of the
// integer part.
size_t Plain(const std::vector<double>& values) {
  size_t characters = 0;
  char text[64], grouped[96];
  for (const double x : values) {
    const int n = std::snprintf(text, sizeof(text), "%.2f", x);
    const char* point = std::strchr(text, '.');
    const int digits = point != nullptr ? static_cast<int>(point - text) : n;
    int out = 0;
    for (int i = 0; i < n; ++i) {
      if (i > 0 && i < digits && (digits - i) % 3 == 0) grouped[out++] = ',';
      grouped[out++] = text[i];
    }
    grouped[out] = 0;
    characters += static_cast<size_t>(out);
    benchmark::DoNotOptimize(grouped);
  }
  return characters;
}

void PeerNumber(benchmark::State& state) {
  size_t characters = 0;
  for (auto _ : state) characters += Plain(Numbers());
  benchmark::DoNotOptimize(characters);
  state.SetItemsProcessed(state.iterations() * kValues);
}

void PeerDistance(benchmark::State& state) {
  size_t characters = 0;
  for (auto _ : state) characters += Plain(Distances());
  benchmark::DoNotOptimize(characters);
  state.SetItemsProcessed(state.iterations() * kValues);
}

}  // namespace

BENCHMARK(Number)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(Distance)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerDistance)->Unit(benchmark::kMillisecond);
