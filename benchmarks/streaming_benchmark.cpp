// One frame of a streaming manager (rebuild, notification, update) with
// 10,000 streams over 100 providers, all Loaded and inside the budget,
// against std::sort of 10,000 (float, pointer) pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/streaming/streaming_manager.h"
#include "src/core/text/symbol.h"

namespace {

// Measures a streaming manager's frame at rest or with all priorities changed, beside a plain sort
// of as many pairs. The stub streams report a load as finished at once, so only the manager's own
// work is timed. Setup gives each request a stream and a priority, then runs frames until the
// whole priority list is loaded. Requests are dropped before the providers' references, and the
// symbol table is released last.
constexpr int kStreams = 10000;
constexpr int kProviders = 100;

class BenchStream final : public ResourceStream {
 public:
  explicit BenchStream(const oStringA& name) : ResourceStream(name, kOverlay) {}
  oStringA Describe() const override { return Name(); }
  bool ComputeSizeFigures(StreamSizes& out) const override {
    // For 10,000 streams the figures add up to 40,960,000 and 655,360,000, far below the budget of
    // 2^40 set for each.
    out = {4096, 65536};
    return true;
  }
  bool MayRequest() const override { return true; }
  bool MayUnload() const override { return true; }
  bool IsLoadFinished() const override { return true; }
  bool IsUnloadFinished() const override { return true; }
  void StartLoad() override {}
  void StartUnload() override {}
  bool IsDummy() const override { return false; }

 private:
  // Private, so a stream cannot live on the stack or be deleted through this type; it is destroyed
  // through its base.
  ~BenchStream() override = default;
};

class BenchProvider final : public StreamProvider {
 public:
  int32_t GetTypeId() const override { return 1; }
  StreamSizes GetMemory(const oSymbol&) override { return {1024, 0}; }
  ResourceStream* GetStream(const oStringA& partName) override { return new BenchStream(partName); }
  oStringA GetLabel() const override { return oStringA("bench"); }
  oStringA GetDisplayName() const override { return oStringA("bench"); }
  bool IsReady() const override { return true; }
};

// state.range(0): 0 steady priorities; 1 every priority set anew each
// frame (the order changes everywhere, a full sort).
void BM_StreamingFrame(benchmark::State& state) {
  oSymbolTable::Acquire();
  {
    StreamingManager manager(oSymbol(oStringA("Textures")));
    manager.SetBudget({1ull << 40, 1ull << 40});
    std::vector<BenchProvider*> providers;
    for (int p = 0; p < kProviders; ++p) {
      providers.push_back(new BenchProvider());
      // Keeps the provider alive until the matching Release after the timed loop.
      providers.back()->AddRef();
    }
    std::mt19937 random(5);
    std::uniform_real_distribution<float> priority(0.01f, 1.0f);
    std::vector<std::unique_ptr<StreamRequest>> requests;
    for (int i = 0; i < kStreams; ++i) {
      requests.push_back(std::make_unique<StreamRequest>());
      // Streams are dealt out in turn, 100 to a provider: provider 0 gets s0, s100 and so on to
      // s9900.
      manager.GetStreamRequest(*requests.back(), providers[i % kProviders], oStringA::FromFormat("s%d", i));
      requests.back()->SetPriority(priority(random));
    }
    // Settle: everything loaded.
    for (int frame = 0; frame < 20000; ++frame) {
      manager.Rebuild({});
      manager.Notify();
      manager.Update(false);
      bool all = true;
      for (const StreamingManager::PriorityEntry& e : manager.PriorityList()) {
        if (e.stream->State() != kStreamLoadedState) all = false;
      }
      if (all) break;
    }
    // Drawn ahead, so that the timed loop does not pay for random numbers.
    std::vector<float> fresh(kStreams);
    for (float& p : fresh) p = priority(random);
    uint32_t round = 0;
    for (auto _ : state) {
      if (state.range(0) != 0) {
        ++round;
        // Shifts the values along by 7919 a round: stream 0 takes fresh[7919] in round 1 and
        // fresh[5838] in round 2. As 7919 and 10,000 share no factor, 10,000 rounds pass before a
        // shift returns.
        for (int i = 0; i < kStreams; ++i) requests[i]->SetPriority(fresh[(i + round * 7919) % kStreams]);
      }
      manager.Rebuild({});
      manager.Notify();
      manager.Update(false);
      benchmark::DoNotOptimize(manager.PriorityList().Count());
    }
    requests.clear();
    for (BenchProvider* p : providers) p->Release();
  }
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_StreamingFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StdSortPairs(benchmark::State& state) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> priority(0.01f, 1.0f);
  std::vector<std::pair<float, void*>> source(kStreams);
  for (int i = 0; i < kStreams; ++i) source[i] = {priority(random), reinterpret_cast<void*>(uintptr_t(i) * 64)};
  std::vector<std::pair<float, void*>> pairs;
  for (auto _ : state) {
    // Restores the unsorted order, without which later iterations would sort sorted data; the copy
    // is part of the measured time.
    pairs = source;
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first > b.first;
      // Equal priorities fall back to the address, which is distinct for each pair, so the order
      // is fully determined.
      return a.second < b.second;
    });
    benchmark::DoNotOptimize(pairs.data());
  }
}
BENCHMARK(BM_StdSortPairs)->Unit(benchmark::kMicrosecond);

}  // namespace
