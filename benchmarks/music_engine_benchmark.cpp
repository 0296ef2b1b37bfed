// One frame of the music engine's work over 8 pools of 6 tracks: the track
// pool manager's update (the current pool; during a transition the pending
// one too) and the seven option parameters ramped and sent to the sound
// kit, which renders on its own thread into the null output. Every track's
// playing section carries a list of 20 rules, each of one condition, which
// the playing track evaluates every frame. Two cases: a pool that plays one
// of its tracks, and a transition, where the pool left keeps its track in
// an exit section (its own 20 rules) while the new pool's track plays. The
// goal is 30 microseconds a frame.
//
//   cmake -S . -B build-bench -G Ninja -DENGINE_BENCHMARKS=ON
//   cmake --build build-bench --target music_engine_benchmark
//   taskset -c 2,3 build-bench/benchmarks/music_engine_benchmark
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/audio/audio_condition.h"
#include "game/audio/audio_event_callbacks.h"
#include "game/audio/audio_service.h"
#include "game/audio/track_pool_manager.h"
#include "game/interfaces/resource_service.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/music_data.h"

namespace {

using music_test::MusicLayout;
using music_test::TrackSpec;

constexpr int kPools = 8;
constexpr int kTracksPerPool = 6;
constexpr int kRulesPerSection = 20;
constexpr float kStep = 1.0f / 60.0f;

class ReadyResources final : public IResourceService {
 public:
  bool IsReady() const override { return true; }
};

// "start <pool>" holds for the first track of the named pool; every other
// condition is false.
class Conditions final : public IAudioConditionManager {
 public:
  class Fixed final : public AudioCondition {
   public:
    Fixed(bool value, uint64_t* evaluations) : value_(value), evaluations_(evaluations) {}
    bool Evaluate() override {
      ++*evaluations_;
      return value_;
    }

   private:
    bool value_;
    uint64_t* evaluations_;
  };
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char* text) override {
    auto* condition = new Fixed(text != nullptr && std::string(text).rfind("start ", 0) == 0, &evaluations);
    condition->AddRef();
    return condition;
  }
  uint64_t evaluations = 0;
};

class MusicFrames {
 public:
  MusicFrames() {
    AudioService::SetEngineOutput(AudioEngineOutput());  // null, the render thread
    symbols_ = oSymbolTable::Acquire();
    ResourceArena::Start(16);
    services_.Register(InterfaceIdFor<AudioEventCallbackRegistry>(), &registry_);
    services_.Register(InterfaceIdFor<IResourceService>(), static_cast<IResourceService*>(&resources_));
    service_ = std::make_unique<AudioService>(nullptr, nullptr);
    service_->BindServices(services_);
    service_->OnAttached();
    block_ = std::make_unique<ArenaDataBlock>(1 << 20);
    layout_ = std::make_unique<MusicLayout>(block_.get());
    manager_ = std::make_unique<TrackPoolManager>(service_.get(), &conditions_);
    options_ = std::make_unique<MusicOptionParameters>(service_.get());
    Build();
    const char* const names[MusicOptionParameters::kCount] = {
        "MusicCombat", "MusicCruise", "MusicExplore", "MusicStation", "MusicDock", "MusicMap", "MusicMenu"};
    const uint32_t on[MusicOptionParameters::kCount] = {1, 1, 1, 1, 1, 1, 1};
    options_->Activate(names, on);
    // The options ramp down and up again, so every frame sends all seven.
    const uint32_t off[MusicOptionParameters::kCount] = {0, 1, 0, 1, 0, 1, 0};
    options_->SetOptions(off);
  }
  ~MusicFrames() {
    options_.reset();
    manager_.reset();
    layout_.reset();
    block_.reset();
    service_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }

  void Request(int pool) { manager_->RequestPoolGroup(oSymbol(oStringA(PoolName(pool).c_str()))); }
  void Frame() {
    manager_->Update(kStep);
    options_->Update(kStep);
  }
  bool TransitionPending() const { return manager_->IsTransitionPending(); }
  std::string Current() const { return manager_->CurrentPool().Text(); }
  uint64_t Evaluations() const { return conditions_.evaluations; }

 private:
  static std::string PoolName(int pool) { return "Pool" + std::to_string(pool); }
  static std::string TrackName(int pool, int track) {
    return "Pool" + std::to_string(pool) + "Track" + std::to_string(track);
  }
  const char* Keep(const std::string& text) { return kept_.emplace_back(text).c_str(); }

  // A list of 20 rules that never hold (each names a condition of its own).
  uint32_t QuietRules(const std::string& owner) {
    std::vector<MusicLayout::Rule> rules;
    for (int r = 0; r < kRulesPerSection; ++r) {
      rules.push_back({{Keep(owner + " rule " + std::to_string(r))}, 0, 0, 0});
    }
    return layout_->RuleList(rules, {});
  }

  void Build() {
    MusicLayout& l = *layout_;
    const uint32_t blockOffset = ResourceArena::Get()->OffsetOf(block_->Span().start);
    const uint32_t blockBytes = static_cast<uint32_t>(block_->Span().bytes);
    std::string reason;
    for (int p = 0; p < kPools; ++p) {
      std::vector<const char*> tracks;
      for (int t = 0; t < kTracksPerPool; ++t) {
        const std::string name = TrackName(p, t);
        TrackSpec spec;
        spec.name = Keep(name);
        spec.sections = {{"Main", "main", QuietRules(name + " main")}, {"Exit1", "exit1", QuietRules(name + " exit")}};
        spec.actions = {MusicLayout::Play(l.Text("Play"), l.Text("Main"))};
        const char* start = Keep((t == 0 ? "start " : "wait ") + name);
        spec.startRules = l.RuleList({{{start}, 0, l.RuleList({}, {"Play"}), 0}}, {});
        spec.transitionMode = 0;
        spec.exits = {"Exit1"};
        if (!manager_->AddTrack(l.Track(spec), blockOffset, blockBytes, &reason)) std::abort();
        tracks.push_back(spec.name);
      }
      if (!manager_->AddPool(l.Pool(Keep(PoolName(p)), tracks, {static_cast<uint32_t>(p + 1)}), blockOffset, blockBytes,
                             &reason)) {
        std::abort();
      }
    }
    manager_->BuildPools();
  }

  oSymbolTable* symbols_ = nullptr;
  ReadyResources resources_;
  ServiceRegistry services_;
  AudioEventCallbackRegistry registry_{nullptr, nullptr};
  std::unique_ptr<AudioService> service_;
  Conditions conditions_;
  std::unique_ptr<ArenaDataBlock> block_;
  std::unique_ptr<MusicLayout> layout_;
  std::unique_ptr<TrackPoolManager> manager_;
  std::unique_ptr<MusicOptionParameters> options_;
  std::deque<std::string> kept_;  // stable addresses for the texts the layout copies
};

void BM_MusicFrameOnePool(benchmark::State& state) {
  MusicFrames music;
  music.Request(0);
  for (int i = 0; i < 10; ++i) music.Frame();  // the first track plays
  const uint64_t before = music.Evaluations();
  for (auto _ : state) music.Frame();
  state.counters["conditions"] =
      static_cast<double>(music.Evaluations() - before) / static_cast<double>(state.iterations());
  if (music.TransitionPending()) state.SkipWithError("a transition is pending");
}
BENCHMARK(BM_MusicFrameOnePool)->Unit(benchmark::kMicrosecond);

void BM_MusicFrameDuringTransition(benchmark::State& state) {
  MusicFrames music;
  music.Request(0);
  for (int i = 0; i < 10; ++i) music.Frame();
  music.Request(1);
  for (int i = 0; i < 10; ++i) music.Frame();  // pool 0's track sits in its exit
  const uint64_t before = music.Evaluations();
  for (auto _ : state) music.Frame();
  state.counters["conditions"] =
      static_cast<double>(music.Evaluations() - before) / static_cast<double>(state.iterations());
  if (!music.TransitionPending()) state.SkipWithError("no transition is pending");
}
BENCHMARK(BM_MusicFrameDuringTransition)->Unit(benchmark::kMicrosecond);

}  // namespace
