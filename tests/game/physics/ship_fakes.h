// Recording fakes of the neighbours the physics impacts call: one component
// that plays a ship (ISpaceShip, IShipPhysics, IDamageable and, with a
// shield, IDefenceSystem and IShield on its own object), a limpet drone or
// a plain object, and owns one rigid sphere whose owner answers through the
// component. Its data record says which.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/physics/primitive_shapes.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/limpet_drone.h"
#include "game/interfaces/location.h"
#include "game/interfaces/shield.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/physics/physics_body_owner.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"

namespace physics_test {

// Moves without turning: the axes stay those of the identity, and w = 1 marks the translation as a
// point.
inline oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

struct DamageCall {
  float amount;
  uint32_t mode;
  oVector4 point;
};

// Keeps the doses that arrive through ApplyDoseAt, in order of arrival. AddDose is dropped without
// a trace, so a test that sees no calls has not ruled out that path.
class RecordingReceiver final : public IDamageable {
 public:
  void ToLocal(oVector4*, oVector4*) const override {}
  // Null means no finer part takes the hit, so the dose lands on this receiver.
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4& point, const oVector4&, const oVector4&, const DamageInfo& dose, uint16_t,
                   HitRecord&) override {
    calls.push_back({dose.Total(), dose.mode, point});
  }
  void AddDose(const DamageInfo&, uint16_t) override {}
  bool IsLocalPlayers() const override { return false; }
  std::vector<DamageCall> calls;
};

// Tests fill this by position, as in {kShip, 2.0f, 1.0f, kNoShield, -1.0f, 5.0f}, so a new field
// belongs at the end. Fields left out keep their defaults, and FakeShip copies the record.
struct FakeShipData {
  enum Kind : uint32_t { kShip = 0, kLimpet = 1, kPlain = 2 };
  enum Shield : uint32_t { kNoShield = 0, kShieldUp = 1, kShieldDown = 2 };
  uint32_t kind = kShip;
  float mass = 1.0f;      // IShipPhysics
  float itemMass = 1.0f;  // the ship item's
  uint32_t shield = kNoShield;
  float x = 0.0f;  // the body's place and velocity along x
  float vx = 0.0f;
  float locationX = 0.0f;  // a ship's ILocation: a translation along x
};

// A ship item of the fake's own: a definition record in the resource arena
// whose physical record (word 3) carries the mass in its second word, bound
// through a scope that answers every name with it.
class FakeShipItem {
 public:
  // Builds the chain a mass lookup follows: the definition leads to the scope's entry, the entry
  // to root_, and word 3 of root_ to physical_. The records are cleared first, so words not set
  // here read as zero.
  FakeShipItem() : scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    physical_ = static_cast<uint32_t*>(arena->Allocate(8));
    std::memset(root_, 0, 4 * 23);
    std::memset(physical_, 0, 8);
    // The link is stored as an offset within the arena and not as a pointer, so both records have
    // to come from the same arena.
    root_[3] = arena->OffsetOf(physical_);
    entry_.recordWords[3] = 2;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "FakeShip";
    entry_.key = ItemKeyOfName("FakeShip");
    entry_.definition = ResourceRef(oStringA("FakeShip:item"), scope_);
  }
  // Takes the chain apart from the user's end: the reference goes first, then the scope, then the
  // two records they led to.
  ~FakeShipItem() {
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(physical_);
    ResourceArena::Get()->Free(root_);
  }
  // A copy would release the scope and free both records a second time.
  FakeShipItem(const FakeShipItem&) = delete;
  FakeShipItem& operator=(const FakeShipItem&) = delete;

  // Writes the float's bits into the second word. The record is shared through the arena, so
  // handles given out earlier see the new mass too.
  void SetMass(float mass) { std::memcpy(physical_ + 1, &mass, 4); }
  // The handle is made from the address of entry_, so it is good only while this item lives.
  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }

 private:
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  uint32_t* physical_ = nullptr;
  ItemEntry entry_;
};

// Plays every role with one object and lets the data choose which interfaces are registered. Three
// masses are kept apart: GetMass gives data_.mass, the ship item carries itemMass, and the rigid
// body has its own, so a test can tell which one a result used.
class FakeShip final : public ComponentBase,
                       public ISpaceShip,
                       public IShipPhysics,
                       public IDefenceSystem,
                       public IShield,
                       public ILimpetDrone,
                       public ILocation {
 public:
  static constexpr const char* kClassName = "FakeShip";

  // Null data means the defaults: a ship of mass 1 without a shield, at rest at the origin.
  FakeShip(GameObject* owner, const void* data)
      : ComponentBase(owner, data),
        data_(data != nullptr ? *static_cast<const FakeShipData*>(data) : FakeShipData()),
        bodyOwner_(this) {
    item_.SetMass(data_.itemMass);
    auto* sphere = new oPhysics::SphereShape(0.5f);
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 0.5f);
    body = std::make_unique<oPhysics::RigidBody>(At(data_.x, 0.0f, 0.0f), mass);
    body->SetShape(sphere, oMatrix44::Identity());
    sphere->Release();
    body->linearVelocity = oVector4(data_.vx, 0.0f, 0.0f, 0.0f);
    body->linearDamping = 0.0f;  // the ships keep their speed until they meet
    // A body at rest, such as one with vx = 0, stays awake and keeps taking part in the steps.
    body->SetSleepAllowed(false);
    body->flags |= oPhysics::kBodyIslandSeed;
    // This link leads from a body in a contact back to the component and its interfaces; a body
    // without it has no handler.
    PhysicsBodies::SetOwner(body.get(), &bodyOwner_);
  }

  // A limpet offers its drone interface and nothing else, not even IDamageable. A plain object has
  // the hull, and a ship adds its three interfaces to that. data_ does not change after
  // construction, so clearing withdraws the same set that was registered.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    if (data_.kind == FakeShipData::kLimpet) {
      RegisterInterface<ILimpetDrone>(registry, this, clearing);
      return;
    }
    if (data_.kind == FakeShipData::kShip) {
      RegisterInterface<ISpaceShip>(registry, this, clearing);
      RegisterInterface<IShipPhysics>(registry, this, clearing);
      RegisterInterface<ILocation>(registry, this, clearing);
    }
    RegisterInterface<IDamageable>(registry, &hull, clearing);
    // Depends on the shield alone and not on the kind, so a plain object can carry one too. A
    // shield that is down is still registered and answers through IsDown.
    if (data_.shield != FakeShipData::kNoShield) {
      RegisterInterface<IDefenceSystem>(registry, this, clearing);
      RegisterInterface<IShield>(registry, this, clearing);
    }
  }

  // ISpaceShip, IShipPhysics.
  ItemHandle GetShipItem() const override { return item_.Handle(); }
  float GetMass() const override { return data_.mass; }
  void GetLinearVelocity(oVector4* out) const override { *out = body->linearVelocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return body.get(); }
  void GetVelocity(oVector4* out) const override { *out = body->linearVelocity; }  // ILocation
  // IDefenceSystem, IShield.
  GameObjectHandle GetShieldObject() const override { return GetOwnerHandle(); }
  bool IsDown() const override { return data_.shield == FakeShipData::kShieldDown; }
  // A receiver apart from hull, so a test can see whether the shield or the hull took the dose.
  IDamageable* GetDamageable() override { return &shieldReceiver; }
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = At(data_.locationX, 0.0f, 0.0f); }
  // ILimpetDrone.
  void OnContactMade(uint32_t code) override { limpetCalls.push_back(code); }

  // Null when the object is gone or has no FakeShip among its components, so tests check the
  // result before using it.
  static FakeShip* Of(const GameObjectHandle& handle) {
    GameObject* object = GameObject::FromHandle(handle);
    if (object == nullptr) return nullptr;
    for (ComponentBase* c : object->Components()) {
      if (auto* fake = dynamic_cast<FakeShip*>(c)) return fake;
    }
    return nullptr;
  }

  // Owned by the component and destroyed with it, so a test that queued it into a world has to
  // remove it first.
  std::unique_ptr<oPhysics::RigidBody> body;
  RecordingReceiver hull;
  RecordingReceiver shieldReceiver;
  std::vector<uint32_t> limpetCalls;

 private:
  FakeShipData data_;
  FakeShipItem item_;
  ComponentBodyOwner bodyOwner_;
};

}  // namespace physics_test
