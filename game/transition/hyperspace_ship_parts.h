// Two of the hyperspace ship's components, the object the cockpit rides
// while the ship is in hyperspace:
//   MirroredLocationComponent (key 0xBF749EB2): a location whose transform
//     is set from outside (the transition and the tunnel flight place it
//     through IHyperspaceShipLink). It reports no motion, the location kind
//     1, the identity frame and the object it was set from; its render
//     transform is the last transform, so that the view lags one setting
//     behind as it does for a flown ship.
//   ProxyShipPhysicsComponent (key 0x55475BBF): ship physics whose
//     velocities are set from outside. Setting one keeps the one before;
//     every frame the accelerations are the change between the two over
//     the frame time, so a velocity not set again keeps giving the
//     acceleration of its last change. The mass is the ship item's, the
//     transform is the location's; there is no body, no force and no
//     impulse.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/hyperspace_transition.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class MirroredLocationComponent final : public ComponentBase, public IHyperspaceShipLink, public ILocation {
 public:
  static constexpr const char* kClassName = "MirroredLocationComponent";
  static constexpr uint32_t kClassKey = 0xBF749EB2u;
  static constexpr uint32_t kLocationKind = 1;

  MirroredLocationComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // IHyperspaceShipLink: the reference object, the current and the last
  // transform.
  void SetOwner(const GameObjectHandle& reference) override { reference_ = reference; }
  void SetTransform(const oMatrix44& transform) override { current_ = transform; }
  void SetPreviousTransform(const oMatrix44& transform) override { last_ = transform; }

  // ILocation.
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = current_; }
  uint32_t GetLocationKind() const override { return kLocationKind; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetAngularVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetRenderTransform(oMatrix44* out) const override { *out = last_; }
  bool GetReferenceObject(GameObjectHandle* out) const override {
    *out = reference_;
    return reference_.IsSet();
  }

 private:
  GameObjectHandle reference_;
  oMatrix44 current_ = oMatrix44::Identity();
  oMatrix44 last_ = oMatrix44::Identity();
};

class ProxyShipPhysicsComponent final : public ComponentBase, public IShipPhysics {
 public:
  static constexpr const char* kClassName = "ProxyShipPhysicsComponent";
  static constexpr uint32_t kClassKey = 0x55475BBFu;

  ProxyShipPhysicsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ProxyShipPhysicsComponent() override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IShipPhysics. The mass is float 1 of the ship item's ship record (0
  // without one).
  float GetMass() const override;
  void GetLinearVelocity(oVector4* out) const override { *out = linear_; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  void SetLinearVelocity(oVector4 velocity) override;
  void GetAngularVelocity(oVector4* out) const override { *out = angular_; }
  void SetAngularVelocity(oVector4 velocity) override;
  // x: the length of the linear velocity.
  void GetSpeed(oVector4* out) const override;
  // The scale the tunnel flight sets, (1, 1, 1, 1) until then.
  oVector4 GetSpeedVector() const override { return scale_; }
  void SetSpeedValue(oVector4 scale) override { scale_ = scale; }
  void GetTransform(oMatrix44* out) const override;
  oVector4 GetLinearAcceleration() const override { return linearAcceleration_; }
  oVector4 GetAngularAcceleration() const override { return angularAcceleration_; }

  // The frame pass: the accelerations from the last two settings.
  bool Measure(float dt);

  SubscriberSlot updateSlot_;

 private:
  oVector4 previousLinear_ = oVector4::Zero();
  oVector4 previousAngular_ = oVector4::Zero();
  oVector4 linear_ = oVector4::Zero();
  oVector4 angular_ = oVector4::Zero();
  oVector4 linearAcceleration_ = oVector4::Zero();
  oVector4 angularAcceleration_ = oVector4::Zero();
  oVector4 scale_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  bool subscribed_ = false;
};
