// Parameter tables: Get by name against a std::unordered_map<std::string,
// int> under a std::mutex, both holding 64 names and asked for one of them
// in turn.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "src/core/text/symbol.h"

namespace {

constexpr int kNames = 64;

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back("Parameter" + std::to_string(i * 7919));
  return names;
}

void BM_GenericParamTableGet(benchmark::State& state) {
  oSymbolTable::Acquire();
  const std::vector<std::string> names = Names();
  {
    GenericParamTable table;
    for (int i = 0; i < kNames; ++i) table.GetOrInsertInt(names[i].c_str(), i);
    int i = 0;
    for (auto _ : state) {
      ParamValueRef value = table.Get(names[i].c_str());
      benchmark::DoNotOptimize(value.Get());
      i = (i + 1) % kNames;
    }
  }
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_GenericParamTableGet);

void BM_UnorderedMapUnderMutexGet(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  std::unordered_map<std::string, int> map;
  std::mutex mutex;
  for (int i = 0; i < kNames; ++i) map[names[i]] = i;
  int i = 0;
  for (auto _ : state) {
    const char* name = names[i].c_str();
    std::lock_guard<std::mutex> guard(mutex);
    auto found = map.find(name);  // built from the text, as the table is asked
    benchmark::DoNotOptimize(found);
    i = (i + 1) % kNames;
  }
}
BENCHMARK(BM_UnorderedMapUnderMutexGet);

}  // namespace
