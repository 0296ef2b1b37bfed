// oHashMap against std::unordered_map (32-bit and string keys: insert, find,
// erase) and oArray against std::vector (appends, front inserts).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/core/containers/array.h"
#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

namespace {

// Runs the same workload through an engine container and its standard counterpart, so each pair of
// benchmarks can be read side by side. Keys come from generators with fixed seeds and are built
// before timing, which leaves container work in the measured loop. Insert and array benchmarks
// create the container inside the loop and so include its growth and destruction; find benchmarks
// fill it once beforehand; insert-and-erase benchmarks keep one container across iterations and
// empty it each time. The size arrives through state.range(0), and items processed counts that
// many elements per iteration.
std::vector<uint32_t> RandomKeys(size_t n) {
  std::mt19937 random(7);
  std::vector<uint32_t> keys(n);
  for (uint32_t& key : keys) key = random();
  return keys;
}

// The same keys in another order: lookups do not follow insertion order.
template <typename T>
std::vector<T> Shuffled(std::vector<T> keys) {
  std::mt19937 random(11);
  std::shuffle(keys.begin(), keys.end(), random);
  return keys;
}

// Multiplying by 7919 keeps the names distinct while spreading their digits: index 2 gives
// Resource/Name/15838:tex. All names share their first 14 characters, so comparing two different
// ones has to pass that prefix before it meets a difference.
std::vector<std::string> NameKeys(size_t n) {
  std::vector<std::string> names(n);
  for (size_t i = 0; i < n; ++i) names[i] = "Resource/Name/" + std::to_string(i * 7919) + ":tex";
  return names;
}

// --- 32-bit keys ---------------------------------------------------------

void BM_HashMapU32Insert(benchmark::State& state) {
  const auto keys = RandomKeys(state.range(0));
  for (auto _ : state) {
    oHashMap<uint32_t, uint32_t> map;
    // FindOrInsert hands back the entry, and the value is written through it. A random key that
    // occurs twice still counts as two processed items, because the item count is the number of
    // calls.
    for (uint32_t key : keys) map.FindOrInsert(key)->value = key;
    benchmark::DoNotOptimize(map.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapU32Insert(benchmark::State& state) {
  const auto keys = RandomKeys(state.range(0));
  for (auto _ : state) {
    // No reserve call is made, so the rehashes on the way to the full size are part of the time.
    std::unordered_map<uint32_t, uint32_t> map;
    for (uint32_t key : keys) map[key] = key;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashMapU32Find(benchmark::State& state) {
  const auto keys = RandomKeys(state.range(0));
  // The probes are a permutation of the inserted keys, so every lookup is a hit and misses are not
  // measured.
  const auto probes = Shuffled(keys);
  oHashMap<uint32_t, uint32_t> map;
  for (uint32_t key : keys) map.FindOrInsert(key)->value = key;
  for (auto _ : state) {
    uint32_t sum = 0;
    // The result is dereferenced without a check, which holds only while each probe is present in
    // the map. Adding the values forces each entry to be read; the unsigned sum may wrap without
    // harm.
    for (uint32_t key : probes) sum += map.Find(key)->value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapU32Find(benchmark::State& state) {
  const auto keys = RandomKeys(state.range(0));
  const auto probes = Shuffled(keys);
  std::unordered_map<uint32_t, uint32_t> map;
  for (uint32_t key : keys) map[key] = key;
  for (auto _ : state) {
    uint32_t sum = 0;
    // As above, find must not return end() here, since end() cannot be dereferenced.
    for (uint32_t key : probes) sum += map.find(key)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashMapU32InsertErase(benchmark::State& state) {
  const auto keys = RandomKeys(state.range(0));
  // The map outlives the iterations, so after the first one it starts empty but with whatever
  // storage it has kept.
  oHashMap<uint32_t, uint32_t> map;
  for (auto _ : state) {
    for (uint32_t key : keys) map.FindOrInsert(key);
    for (uint32_t key : keys) map.Erase(key);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapU32InsertErase(benchmark::State& state) {
  const auto keys = RandomKeys(state.range(0));
  // Erasing never rehashes, so from the second iteration on the bucket array already has its full
  // size, while the nodes are still allocated and freed each time.
  std::unordered_map<uint32_t, uint32_t> map;
  for (auto _ : state) {
    // Indexing alone inserts the key with a value of zero; the value plays no part in this
    // benchmark.
    for (uint32_t key : keys) map[key];
    for (uint32_t key : keys) map.erase(key);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// --- String keys ---------------------------------------------------------

void BM_HashMapStringInsert(benchmark::State& state) {
  const auto names = NameKeys(state.range(0));
  // Converting the names to oStringA happens here, outside the loop, so the timed part starts from
  // finished keys.
  std::vector<oStringA> keys;
  for (const auto& name : names) keys.emplace_back(name.c_str());
  for (auto _ : state) {
    oHashMap<oStringA, uint32_t> map;
    for (const oStringA& key : keys) map.FindOrInsert(key);
    benchmark::DoNotOptimize(map.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapStringInsert(benchmark::State& state) {
  const auto keys = NameKeys(state.range(0));
  for (auto _ : state) {
    std::unordered_map<std::string, uint32_t> map;
    // Inserting copies the std::string into the new node, so the copy of the text is part of the
    // measured cost.
    for (const std::string& key : keys) map[key];
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashMapStringFind(benchmark::State& state) {
  const auto names = NameKeys(state.range(0));
  oHashMap<oStringA, uint32_t> map;
  std::vector<oStringA> probes;  // separate buffers: the text is compared
  for (size_t i = 0; i < names.size(); ++i)
    map.FindOrInsert(oStringA(names[i].c_str()))->value = static_cast<uint32_t>(i);
  // The range-based for keeps the temporary vector from Shuffled alive until the loop ends, so
  // name stays valid while the probe is built from it.
  for (const std::string& name : Shuffled(names)) probes.emplace_back(name.c_str());
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const oStringA& probe : probes) sum += map.Find(probe)->value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapStringFind(benchmark::State& state) {
  const auto names = NameKeys(state.range(0));
  std::unordered_map<std::string, uint32_t> map;
  for (size_t i = 0; i < names.size(); ++i) map[names[i]] = static_cast<uint32_t>(i);
  // These are copies with buffers of their own, so a match has to compare characters here too.
  const std::vector<std::string> probes = Shuffled(names);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const std::string& probe : probes) sum += map.find(probe)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashMapStringErase(benchmark::State& state) {
  const auto names = NameKeys(state.range(0));
  std::vector<oStringA> keys;
  for (const auto& name : names) keys.emplace_back(name.c_str());
  oHashMap<oStringA, uint32_t> map;
  for (auto _ : state) {
    for (const oStringA& key : keys) map.FindOrInsert(key);
    // Keys leave in the order they came in, and the map must be empty again before the next
    // iteration inserts them.
    for (const oStringA& key : keys) map.Erase(key);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapStringErase(benchmark::State& state) {
  const auto keys = NameKeys(state.range(0));
  std::unordered_map<std::string, uint32_t> map;
  for (auto _ : state) {
    for (const std::string& key : keys) map[key];
    // Erasing by key has to hash and compare the string once more, so each item pays for two
    // lookups, one here and one in the insert above.
    for (const std::string& key : keys) map.erase(key);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// --- Arrays --------------------------------------------------------------

void BM_ArrayAppend(benchmark::State& state) {
  for (auto _ : state) {
    // A new array each time means the growth from empty is measured, not only the writes.
    oArray<uint32_t> array;
    for (int64_t i = 0; i < state.range(0); ++i) array.Append(static_cast<uint32_t>(i));
    benchmark::DoNotOptimize(array.Data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_VectorAppend(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint32_t> vector;
    for (int64_t i = 0; i < state.range(0); ++i) vector.push_back(static_cast<uint32_t>(i));
    // Exposing the data pointer keeps the compiler from discarding a vector that nothing reads.
    benchmark::DoNotOptimize(vector.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ArrayInsertFront(benchmark::State& state) {
  for (auto _ : state) {
    oArray<uint32_t> array;
    for (int64_t i = 0; i < state.range(0); ++i) array.Insert(0, static_cast<uint32_t>(i));
    benchmark::DoNotOptimize(array.Data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each insert shifts all earlier elements by one place, so n inserts move n(n-1)/2 elements:
// 499,500 for 1,000 and 49,995,000 for 10,000.
void BM_VectorInsertFront(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint32_t> vector;
    for (int64_t i = 0; i < state.range(0); ++i) vector.insert(vector.begin(), static_cast<uint32_t>(i));
    benchmark::DoNotOptimize(vector.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each Arg registers a separate run of the benchmark with that value as state.range(0). Both
// halves of a pair need the same sizes to stay comparable.
BENCHMARK(BM_HashMapU32Insert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMapU32Insert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMapU32Find)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMapU32Find)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMapU32InsertErase)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMapU32InsertErase)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMapStringInsert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMapStringInsert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMapStringFind)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMapStringFind)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMapStringErase)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMapStringErase)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ArrayAppend)->Arg(1000)->Arg(100000);
BENCHMARK(BM_VectorAppend)->Arg(1000)->Arg(100000);
// Front inserts stop at 10,000 because the work grows with the square of the size; in the vector,
// 100,000 would move about five billion elements.
BENCHMARK(BM_ArrayInsertFront)->Arg(1000)->Arg(10000);
BENCHMARK(BM_VectorInsertFront)->Arg(1000)->Arg(10000);

}  // namespace
