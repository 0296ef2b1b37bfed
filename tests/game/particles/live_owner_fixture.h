// Particle activities on a live object: the object world with one live
// object (on request) as the owner, whose registry offers a location
// particle service, a rig with a node "Exhaust" (at (1, 2, 3) on a part at
// (10, 0, 0); the rig itself at (7, 8, 9)) and a generic parameter table;
// the record and its data laid out in the resource arena inside the
// owner's data span.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/objects/generic_param_table.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/particles/particle_activity_fixture.h"

namespace live_owner_test {

// An owner on a live object (or none), offering its registry's interfaces
// and the record's data.
class LiveOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return object; }
  void* LookupInterface(InterfaceId id) const override { return registry.FindNewest(id); }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  GameObject* object = nullptr;
  ServiceRegistry registry;
  ActivityDataSpan span;
};

class LiveOwnerTest : public object_test::ObjectWorld {
 protected:
  static constexpr uint32_t kDataBytes = 2048;
  static constexpr uint32_t kBlockWords = 40;

  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kDataBytes, 16));
    std::memset(data_, 0, kDataBytes);
    used_ = kBlockWords * 4;
    owner_.span = ActivityDataSpan{data_, kDataBytes};
    Offer<ILocationParticles>(&particles_);
    Offer<IKinematicRig>(&rig_);
    params_ = std::make_unique<GenericParamTable>();
    Offer<GenericParamTable>(params_.get());
    rig_.world = particle_activity_test::At(7, 8, 9);
    rig_.AddNode("Exhaust", oVector4(1, 2, 3, 1), &part_);
  }
  void TearDown() override {
    particles_.GetHandleLists()->CommitPending();
    particles_.GetHandleLists()->DestroyWhere([](LocationParticle*) { return true; });
    params_.reset();
    ResourceArena::Get()->Free(data_);
    oSymbolTable::ReleaseGlobal();
    ObjectWorld::TearDown();
  }
  template <class I, class T>
  void Offer(T* implementation) {
    owner_.registry.Register(InterfaceIdFor<I>(), static_cast<I*>(implementation));
  }
  uint32_t* Block() { return reinterpret_cast<uint32_t*>(data_); }
  void Word(uint32_t byteOffset, uint32_t value) { Block()[byteOffset / 4] = value; }
  void Float(uint32_t byteOffset, float value) { std::memcpy(data_ + byteOffset, &value, 4); }
  uint32_t Bytes(const void* bytes, size_t size) {
    used_ = (used_ + 15) & ~size_t{15};
    EXPECT_LE(used_ + size, kDataBytes);
    std::memcpy(data_ + used_, bytes, size);
    const uint32_t slot = ResourceArena::Get()->OffsetOf(data_ + used_);
    used_ += size;
    return slot;
  }
  uint32_t Text(const char* text) { return Bytes(text, std::strlen(text) + 1); }
  // A slot past the end of the data (inside the arena).
  uint32_t OutsideSlot() const { return ResourceArena::Get()->OffsetOf(data_) + kDataBytes + 64; }

  // A live object of the given prototype (probes by default) becomes the
  // owner's object.
  GameObjectHandle LiveObject(const ObjectPrototype& prototype) {
    GameObjectHandle object = Create(prototype);
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  void OnLiveObject() {
    owner_.object = GameObject::FromHandle(LiveObject(Prototype("Ship", {object_test::MakeProbe("s")})));
  }

  LiveOwner owner_;
  particle_activity_test::FakeParticles particles_;
  particle_activity_test::FakeRig rig_;
  oMatrix44 part_ = particle_activity_test::At(10, 0, 0);
  std::unique_ptr<GenericParamTable> params_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
};

}  // namespace live_owner_test
