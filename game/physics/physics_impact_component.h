// PhysicsImpactComponent: turns the contacts of its object's bodies into
// game events. It is the object's ICollisionHandler: PhysicsSystem hands it
// every contact report; it keeps one record per touching body (keyed by
// the body's 64-bit id), tells its contact listeners each frame that a
// contact began or persists, ends a record once no report came for longer
// than the contact timeout, and builds collision damage for ships:
//
//   ship impact:        the other object is a ship: the collision energy
//                       7.5e-5 (mb (ma s/(ma+mb))^2 + ma (mb s/(ma+mb))^2)
//                       shared by mb^(2/3) / (ma^(2/3) + mb^(2/3));
//   environment impact: another body's surface class 3 with category 0x20:
//                       7.5e-5 m |v|^2 to the other object, marked dirty;
//   object impact:      surface class 3 with category 0x10 on a dynamic
//                       body: a fixed 0.1, placed in this object's
//                       location (ILocation) when it has one;
//   generic impact:     7.5e-5 m s^2 with the ship item's mass and the
//                       other body's point speed along the normal.
//
// Damage to this object goes to its shield while the shield is up. Made by
// its factory (class key 0x75F9FEC3, pools of 32) on the game thread.
//
// Threads: OnContact runs on the physics stepping thread, the ageing on
// the game thread's frame update; the two never run at once (the world
// steps inside the frame), so records and listeners are not locked.
//
// Bad input: the settings are read from the template's data block at InitRT;
// a negative or non-finite contact timeout, or a block too short for it, is
// reported once and replaced by 0.1 s. No damage is sent when a divisor is
// not positive or an amount is not finite (zero or bad masses).
#pragma once

#include <cstdint>
#include <map>

#include "engine/objects/component_base.h"
#include "game/physics/collision_handler.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

class IDamageable;
class DamageInfo;

namespace oPhysics {
class PhysicsSurfacesDatabase;
}

// The component's data record.
struct ImpactSettings {
  static constexpr float kDefaultContactTimeout = 0.1f;
  float contactTimeout = kDefaultContactTimeout;  // seconds

  // The record made usable; null gives the default.
  static ImpactSettings Checked(const ImpactSettings* data);
  // The record read from a component's data block of `bytes` bytes: no
  // block, or one too short to hold it (reported once), gives the default.
  static ImpactSettings FromBlock(const void* data, uint32_t bytes);
};

// The owner-matching rule an object may offer: while active, contacts with
// an object whose id is the rule's key are ignored.
class IImpactOwnerRule {
 public:
  static constexpr const char* kInterfaceName = "IImpactOwnerRule";
  virtual bool IsOwnerMatchingActive() const = 0;
  virtual uint64_t OwnerKey() const = 0;

 protected:
  ~IImpactOwnerRule() = default;
};

class PhysicsImpactComponent final : public ComponentBase, public ICollisionHandler {
 public:
  static constexpr const char* kClassName = "PhysicsImpactComponent";
  static constexpr uint32_t kClassKey = 0x75F9FEC3u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr float kEnergyFactor = 7.5e-5f;
  static constexpr float kObjectImpactAmount = 0.1f;
  static constexpr uint32_t kSeed = 1234;

  enum Mode : uint32_t { kModeNone = 0, kModeShip = 1, kModeCanister = 2, kModeLimpet = 3 };

  PhysicsImpactComponent(GameObject* owner, const void* data);
  ~PhysicsImpactComponent() override;

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityChecked() override;

  // ICollisionHandler.
  int32_t GetInterfaceId() const override;
  void AddContactListener(IContactListener* listener, bool replay) override;
  void RemoveContactListener(IContactListener* listener) override;
  bool OnContact(oPhysics::Body* other, oPhysics::Contact* contacts, uint32_t n, uint8_t* ignore) override;

  // The per-frame ageing (the frame-update list's function).
  bool Age(float dt);

  // The surface database the names come from (null: none) and the
  // override (-1: none; any other value gives the empty name).
  void SetSurfaceDatabase(const oPhysics::PhysicsSurfacesDatabase* database) { surfaces_ = database; }
  void SetSurfaceOverride(int32_t value) { surfaceOverride_ = value; }

  Mode GetMode() const { return mode_; }
  bool IsEnabled() const { return enabled_; }
  const ImpactSettings& Settings() const { return settings_; }
  const ContactRecord* FindRecord(uint64_t bodyId) const;
  uint32_t RecordCount() const { return static_cast<uint32_t>(records_.size()); }
  // The surface name the last report picked ("" for none).
  const oStringA& LastSurfaceName() const { return lastSurfaceName_; }

  SubscriberSlot slot_;

 private:
  struct Impact;
  ContactRecord& RecordFor(oPhysics::Body* other);
  void ShipImpact(Impact& impact, const GameObjectHandle& otherShip);
  void EnvironmentImpact(Impact& impact);
  void ObjectImpact(Impact& impact);
  void GenericImpact(Impact& impact);
  // Who takes a collision's dose: the damageable and its object.
  struct Receiver {
    IDamageable* damageable;
    GameObjectHandle object;
  };
  // This object's receiver, or its shield's while the shield is up (the
  // record then takes the shield's material).
  Receiver ReceiverOfThis(ContactRecord& record) const;
  static void Deliver(const Receiver& receiver, float amount, const Impact& impact, const oMatrix44* frame = nullptr);

  ImpactSettings settings_;
  oArray<IContactListener*> listeners_;
  Mode mode_ = kModeNone;
  int32_t surfaceOverride_ = -1;
  const oPhysics::PhysicsSurfacesDatabase* surfaces_ = nullptr;
  uint32_t recordCounter_ = 0;
  uint32_t seed_ = kSeed;
  std::map<uint64_t, ContactRecord> records_;
  oStringA lastSurfaceName_;
  bool enabled_ = false;
  bool subscribed_ = false;
};
