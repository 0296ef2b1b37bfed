// The AI's replicated duty parameters and its per-frame lists:
//   BM_DutyMaps64Members      the ten duty maps of 64 members written into
//                             one stream and read back into a copy, as a
//                             joining machine's full update carries them;
//   BM_AIUpdateLists100Ships  100 ships' duties and commands (a running
//                             duty and three commands each, on four lists)
//                             run by the activity update hub;
//   BM_AIPlainLoop100Ships    the same virtual updates called in a plain
//                             loop over the same objects.
// Run pinned, with interleaved repetitions, and compare medians.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/replication_stream.h"
#include "game/ai_groups/duty_parameters.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/bit_stream.h"
#include "tests/support/context_stream.h"

namespace {

constexpr uint32_t kMembers = 64;

// Keeps the records and hands nothing on (the owner is going live).
class KeepingHost final : public DutyParameterHost {
 public:
  int32_t OwnerState() const override { return 1; }
  void MarkOwnerDirty() override {}
  void HandDocking(DutyKind, const GameObjectHandle&, const ParametersForDutiesForGroup_Docking&, bool) override {}
  void HandFormation(const GameObjectHandle&, const ParametersForDutiesForGroup_Formation&, bool) override {}
  void HandAttack(const GameObjectHandle&, uint32_t, const GameObjectHandle&, float, bool) override {}
  void HandWingman(const GameObjectHandle&, const ParametersForDutiesForGroup_Wingman&, bool) override {}
  void HandPatrol(const GameObjectHandle&, const ParametersForDutiesForGroup_Patrol&, DutyOffer) override {}
  void HandFlee(const GameObjectHandle&, const ParametersForDutiesForGroup_Flee&, DutyOffer) override {}
  void HandReact(const GameObjectHandle&, float, DutyOffer, const float*) override {}
  void HandMining(const GameObjectHandle&, const ParametersForDutiesForGroup_Mining&, DutyOffer, bool) override {}
  void HandCruise(const GameObjectHandle&, const ParametersForDutiesForGroup_Cruise&, DutyOffer) override {}
  void HandPlayerControl(const GameObjectHandle&, float, DutyOffer) override {}
  void EraseDuty(DutyKind, const GameObjectHandle&, uint32_t) override {}
};

using HandleStream = test_support::ContextStream;

// 64 member objects of one context, each with a record in every map.
class MemberWorld {
 public:
  MemberWorld() {
    ResourceArena::Start(16);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    for (uint32_t i = 0; i < kMembers; ++i) members_.push_back(factory_->CreateFromPrototype(prototype_, false, {}));
    Fill();
  }
  ~MemberWorld() {
    buffer_.Resize(0);
    source_.ClearAll();
    copy_.ClearAll();
    for (GameObjectHandle& member : members_) member.KillObject(0);
    for (int i = 0; i < 4; ++i) system_->RunPass(0.001f);
    members_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
  }

  // Every map written, then read into the copy; the field is the writer's
  // buffer, grown on first use (grown is false: a new field each time, as
  // it reallocates with every word it gains).
  bool WriteAndRead(bool grown) {
    oBitField fresh;
    oBitField& field = grown ? buffer_ : fresh;
    HandleStream stream(field, context_.get());
    for (uint32_t k = 0; k < kDutyKindCount; ++k) source_.WriteMap(static_cast<DutyKind>(k), stream);
    stream.Rewind();
    bool read = true;
    for (uint32_t k = 0; k < kDutyKindCount; ++k) read &= copy_.ReadMap(static_cast<DutyKind>(k), stream);
    return read;
  }
  uint32_t CopiedRecords() const {
    uint32_t count = 0;
    for (uint32_t k = 0; k < kDutyKindCount; ++k) count += copy_.RecordCount(static_cast<DutyKind>(k));
    return count;
  }

 private:
  void Fill() {
    for (uint32_t i = 0; i < kMembers; ++i) {
      const GameObjectHandle& m = members_[i];
      const GameObjectHandle& other = members_[(i + 1) % kMembers];
      const float w = 1.0f + 0.01f * static_cast<float>(i);
      source_.SetDocking(DutyKind::kDocking, w, m, other, 6, false);
      source_.SetDocking(DutyKind::kLaunch, w, m, other, 261, false);
      ParametersForDutiesForGroup_Formation formation;
      formation.referenceObject = other;
      formation.offset.translation = oVector4(10.0f * static_cast<float>(i), 0.0f, -20.0f, 0.0f);
      formation.weight = w;
      formation.referenceDistance = 300.0f;
      formation.speed = 120.0f;
      source_.SetFormation(m, formation, false);
      source_.SetAttack(w, m, other, i % 3, false);
      source_.SetWingman(w, m, other, false);
      ParametersForDutiesForGroup_Patrol patrol;
      patrol.weight = w;
      patrol.patrolRadii[0] = 500.0f;
      patrol.patrolRadii[1] = 400.0f;
      patrol.patrolVector[1] = 1.0f;
      patrol.patrolRate = 0.1f;
      for (int p = 0; p < 3; ++p) {
        PatrolPoint point;
        point.position = oVector4(100.0f * static_cast<float>(p), 0.0f, 50.0f, 0.0f);
        patrol.points.Append(point);
      }
      source_.SetPatrol(m, patrol, false);
      const float away[3] = {0.0f, 1.0f, 0.0f};
      source_.SetFlee(w, away, m, false);
      source_.SetReact(w, 0.35f, m, false);
      source_.SetMining(w, 5.0f, 6.0f, m, false);
      ParametersForDutiesForGroup_Cruise cruise;
      cruise.weight = w;
      cruise.cruiseDistance = 1.5e9;
      cruise.destination.frameKey = 0x1234567890ull + i;
      cruise.target = other;
      source_.SetCruise(m, cruise, false);
    }
  }

  oBitField buffer_;
  LocalIdBlockSource blocks_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  ObjectPrototype prototype_{"Member"};
  std::vector<GameObjectHandle> members_;
  KeepingHost host_;
  DutyParameters source_{&host_};
  DutyParameters copy_{&host_};
};

// Argument 1: into the writer's grown buffer; 0: into a new field.
void BM_DutyMaps64Members(benchmark::State& state) {
  MemberWorld world;
  const bool grown = state.range(0) != 0;
  if (!world.WriteAndRead(grown) || world.CopiedRecords() != kDutyKindCount * kMembers) {
    state.SkipWithError("the maps did not travel");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(world.WriteAndRead(grown));
}
BENCHMARK(BM_DutyMaps64Members)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A duty's or command's update: a little steering arithmetic per frame.
class Updater {
 public:
  virtual ~Updater() = default;
  virtual bool Update(float dt) = 0;
  UpdateSlot slot;
};

class SteeringUpdater final : public Updater {
 public:
  explicit SteeringUpdater(float gain) : gain_(gain) {}
  bool Update(float dt) override {
    error_ = error_ * (1.0f - gain_ * dt) + dt;
    demand_ = error_ > 1.0f ? 1.0f : error_;
    return false;
  }
  float Demand() const { return demand_; }

 private:
  float gain_;
  float error_ = 0.0f;
  float demand_ = 0.0f;
};

constexpr int kShips = 100;
constexpr int kPerShip = 4;

// A list entry: the slot and the activity it updates through its virtual
// update.
struct Entry {
  explicit Entry(Updater* u) : updater(u) {}
  UpdateSlot slot;
  Updater* updater;
  bool Pass(float dt) { return updater->Update(dt); }
};

const UpdatePass<Entry, &Entry::slot, float, &Entry::Pass> kListPasses[kPerShip] = {};

// 100 ships × 4 entries, one list per kind, in ship order.
class Fleet {
 public:
  Fleet() {
    for (int ship = 0; ship < kShips; ++ship) {
      for (int kind = 0; kind < kPerShip; ++kind) {
        updaters_.push_back(std::make_unique<SteeringUpdater>(0.5f + 0.1f * static_cast<float>(kind)));
        entries_.push_back(std::make_unique<Entry>(updaters_.back().get()));
        Entry* entry = entries_.back().get();
        entry->slot.BindHub(&hub_);
        byKind_[kind].push_back(entry);
        SubscriberSlot::SubscribeLocal(entry->slot, kListPasses[kind]);
      }
    }
    float dt = 1.0f / 60.0f;
    hub_.Run(&dt);  // commits the adds
  }
  ~Fleet() {
    for (int kind = 0; kind < kPerShip; ++kind) {
      for (Entry* entry : byKind_[kind]) SubscriberSlot::UnsubscribeLocal(entry->slot, kListPasses[kind]);
    }
    float dt = 0.0f;
    hub_.Run(&dt);
    hub_.ReleaseLists();
  }
  void RunHub(float dt) { hub_.Run(&dt); }
  // The same calls in the same order, without the lists.
  __attribute__((noinline)) void RunPlain(float dt) {
    for (int kind = 0; kind < kPerShip; ++kind) {
      for (Entry* entry : byKind_[kind]) entry->Pass(dt);
    }
  }
  float Sample() const { return updaters_.front()->Demand(); }

 private:
  SubscriberHub hub_;
  std::vector<std::unique_ptr<SteeringUpdater>> updaters_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<Entry*> byKind_[kPerShip];
};

void BM_AIUpdateLists100Ships(benchmark::State& state) {
  Fleet fleet;
  for (auto _ : state) fleet.RunHub(1.0f / 60.0f);
  benchmark::DoNotOptimize(fleet.Sample());
}
BENCHMARK(BM_AIUpdateLists100Ships)->Unit(benchmark::kMicrosecond);

void BM_AIPlainLoop100Ships(benchmark::State& state) {
  Fleet fleet;
  for (auto _ : state) fleet.RunPlain(1.0f / 60.0f);
  benchmark::DoNotOptimize(fleet.Sample());
}
BENCHMARK(BM_AIPlainLoop100Ships)->Unit(benchmark::kMicrosecond);

}  // namespace
