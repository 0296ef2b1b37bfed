// Statistics texts of 2,000 counters: MergeStatsText into a table that
// already holds them, against a plain split at commas with strtoul/strtof
// into a std::unordered_map<std::string, value> keeping the maximum.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_map>

#include "game/genericparams/stats_text.h"
#include "src/core/text/symbol.h"

namespace {

// Builds one text of name, value and type id triples and times two ways of merging it into a table
// that already holds the same values. Both benchmarks merge once before their timed loop, so the
// loop measures lookups and comparisons, not insertion. The first takes the symbol table before
// its strings and parameter table exist and releases it after the inner block has ended them.
constexpr int kCounters = 2000;

std::string Text() {
  std::string text;
  char piece[96];
  for (int i = 0; i < kCounters; ++i) {
    // One counter in four is a float: i = 4 gives "Time4,4.500000," and the float type id, i = 5
    // gives "Counter5,35," and the integer one. The closing comma lets the pieces join without a
    // separator.
    if (i % 4 == 0) {
      std::snprintf(piece, sizeof(piece), "Time%d,%d.500000,%u,", i, i, ParamFloat::Kind().GetTypeId());
    } else {
      std::snprintf(piece, sizeof(piece), "Counter%d,%d,%u,", i, i * 7, ParamUInt32::Kind().GetTypeId());
    }
    text += piece;
  }
  return text;
}

void BM_MergeStatsText(benchmark::State& state) {
  oSymbolTable::Acquire();
  {
    const std::string text = Text();
    const oStringA counted(text.c_str());
    GenericParamTable table;
    MergeStatsText(table, counted);
    for (auto _ : state) benchmark::DoNotOptimize(MergeStatsText(table, counted));
    state.SetItemsProcessed(state.iterations() * kCounters);
  }
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_MergeStatsText);

void BM_PlainSplitIntoUnorderedMap(benchmark::State& state) {
  const std::string text = Text();
  struct Value {
    bool isFloat;
    uint32_t u;
    float f;
  };
  std::unordered_map<std::string, Value> map;
  const std::string floatId = std::to_string(ParamFloat::Kind().GetTypeId());
  auto merge = [&] {
    size_t at = 0;
    std::string fields[3];
    int field = 0;
    while (at < text.size()) {
      const size_t comma = text.find(',', at);
      const size_t end = comma == std::string::npos ? text.size() : comma;
      fields[field++].assign(text, at, end - at);
      at = end + 1;
      if (field == 3) {
        field = 0;
        // A name seen for the first time gets a zeroed Value, so the comparisons below have a
        // defined maximum to start from.
        Value& v = map[fields[0]];
        if (fields[2] == floatId) {
          const float f = std::strtof(fields[1].c_str(), nullptr);
          v.isFloat = true;
          if (f > v.f) v.f = f;
        } else {
          const uint32_t u = static_cast<uint32_t>(std::strtoul(fields[1].c_str(), nullptr, 0));
          if (u > v.u) v.u = u;
        }
      }
    }
  };
  merge();
  for (auto _ : state) {
    merge();
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kCounters);
}
BENCHMARK(BM_PlainSplitIntoUnorderedMap);

}  // namespace
