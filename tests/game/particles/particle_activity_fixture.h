// The particle activities over fakes: an owner offering a location
// particle service (handles without a particle manager, so no instances
// unless a test gives them), a rig with named nodes, a generic parameter
// table, a ship control and a running audio service; records laid out in
// the resource arena inside the owner's data span.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/ship_control.h"
#include "game/effects/effect_factory.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/particles/activities/particle_activity.h"
#include "game/particles/location_particle_service.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/audio_fixture.h"

namespace particle_activity_test {

class FakeRig final : public IKinematicRig {
 public:
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char* name) const override {
    auto it = nodes.find(name);
    return it != nodes.end() ? &it->second : nullptr;
  }
  // The nodes in the order they were added.
  const KinematicOutput* GetNodeBinding(uint32_t node) const override {
    return node < order.size() ? &nodes.at(order[node]) : nullptr;
  }
  oMatrix44 GetWorldTransform() const override { return world; }
  bool GetViewFilter() const override { return viewFilter; }
  // A node at offset on a part placed at the part's world.
  void AddNode(const char* name, const oVector4& offset, const oMatrix44* part) {
    KinematicOutput o;
    o.local.translation = offset;
    o.partWorld = part;
    if (nodes.count(name) == 0) order.push_back(name);
    nodes[name] = o;
  }
  bool ready = true;
  bool viewFilter = true;
  oMatrix44 world = oMatrix44::Identity();
  std::map<std::string, KinematicOutput> nodes;
  std::vector<std::string> order;
};

class FakeShip final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = false;
};

// A service whose effects are available by name.
class FakeParticles final : public LocationParticleService {
 public:
  FakeParticles() : LocationParticleService([] { return 0; }) {}
  bool IsEffectAvailable(const char* name) const override { return available.count(name) != 0; }
  // The handles made so far (committed), in order.
  std::vector<LocationParticle*> Handles() {
    GetHandleLists()->CommitPending();
    return {GetHandleLists()->live.begin(), GetHandleLists()->live.end()};
  }
  std::set<std::string> available;
};

class FakeOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override { return registry.FindNewest(id); }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  ServiceRegistry registry;
  ActivityDataSpan span;
};

inline oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

class ParticleActivityTest : public audio_test::AudioServiceTest {
 protected:
  static constexpr uint32_t kDataBytes = 8192;
  static constexpr uint32_t kBlockWords = 32;

  void SetUp() override {
    if (ResourceArena::Get() == nullptr) {
      ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
      ownArena_ = true;
    }
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    AudioServiceTest::SetUp();
    StartAndActivate();
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kDataBytes, 16));
    std::memset(data_, 0, kDataBytes);
    used_ = kBlockWords * 4;
    owner_.span = ActivityDataSpan{data_, kDataBytes};
    Offer<ILocationParticles>(&particles_);
    Offer<IKinematicRig>(&rig_);
    params_ = std::make_unique<GenericParamTable>();
    Offer<GenericParamTable>(params_.get());
    Offer<IShipControl>(&ship_);
    Offer<IAudioService>(service_.get());
    SetObjectLogObserver([](uint32_t, const oStringA& line,
                            void* user) { static_cast<ParticleActivityTest*>(user)->logged_.push_back(line.Text()); },
                         this);
  }
  void TearDown() override {
    factory_.reset();
    effectHub_.ReleaseLists();
    SetObjectLogObserver(nullptr, nullptr);
    particles_.GetHandleLists()->CommitPending();
    particles_.GetHandleLists()->DestroyWhere([](LocationParticle*) { return true; });
    params_.reset();
    AudioServiceTest::TearDown();
    ResourceArena::Get()->Free(data_);
    oSymbolTable::ReleaseGlobal();
    if (ownArena_) ResourceArena::Stop();
  }
  template <class I, class T>
  void Offer(T* implementation) {
    owner_.registry.Register(InterfaceIdFor<I>(), static_cast<I*>(implementation));
  }

  // The record's words (word 0 is the common first word; word k is byte
  // offset 4k).
  uint32_t* Block() { return reinterpret_cast<uint32_t*>(data_); }
  void Word(uint32_t byteOffset, uint32_t value) { Block()[byteOffset / 4] = value; }
  void Float(uint32_t byteOffset, float value) { std::memcpy(&Block()[byteOffset / 4], &value, 4); }
  // Bytes inside the data after the block; their arena slot.
  uint32_t Bytes(const void* bytes, size_t size) {
    used_ = (used_ + 15) & ~size_t{15};
    EXPECT_LE(used_ + size, kDataBytes);
    std::memcpy(data_ + used_, bytes, size);
    const uint32_t slot = ResourceArena::Get()->OffsetOf(data_ + used_);
    used_ += size;
    return slot;
  }
  uint32_t Text(const char* text) { return Bytes(text, std::strlen(text) + 1); }
  template <class T>
  uint32_t Table(const std::vector<T>& rows) {
    return Bytes(rows.data(), rows.size() * sizeof(T));
  }
  // An effect factory for the activities' composite effects.
  void OfferEffectFactory() {
    factory_ = std::make_unique<EffectFactoryComponent>(nullptr, nullptr);
    factory_->SetHub(&effectHub_);
    factory_->OnAttached();
    Offer<IEffectFactory>(factory_.get());
  }
  // An effect description (launch-with-target flag, definition table,
  // count) of one definition the container skips, so that its instance is
  // ready at once; its slot.
  uint32_t EffectDescriptionSlot(bool withTarget) {
    const uint32_t skipped[4] = {};
    const uint32_t definitions[1] = {Bytes(skipped, sizeof(skipped))};
    const uint32_t record[3] = {withTarget ? 1u : 0u, Bytes(definitions, sizeof(definitions)), 1};
    return Bytes(record, sizeof(record));
  }
  // A slot past the end of the data (inside the arena).
  uint32_t OutsideSlot() const { return ResourceArena::Get()->OffsetOf(data_) + kDataBytes + 64; }

  template <class T>
  std::unique_ptr<T, void (*)(T*)> Make() {
    return {new T(&owner_, Block(), kBlockWords), [](T* a) { delete a; }};
  }
  // A binding of kind 0 (the on value) into the spawn-rate channel.
  ParticleParameterDesc OnValueBinding(float onValue) {
    ParticleParameterDesc d{};
    d.onValue = onValue;
    d.channels = ParticleParameterDesc::kSpawnRate;
    return d;
  }
  SubscriberHub effectHub_;
  std::unique_ptr<EffectFactoryComponent> factory_;
  size_t Posted(const char* event) { return ssnd::log::CountOf(audio_test::Line("PostEvent", {audio_test::H(event)})); }

  FakeOwner owner_;
  FakeParticles particles_;
  FakeRig rig_;
  std::unique_ptr<GenericParamTable> params_;
  FakeShip ship_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
  bool ownArena_ = false;
  std::vector<std::string> logged_;
};

}  // namespace particle_activity_test
