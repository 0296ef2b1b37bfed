// StandInHullBody: stands in for the collision body a ship's model gives
// its rig, until ships carry models with collision data. The rig body that
// flies the ship is kept out of ray and probe queries, so without this
// nothing a shot's probe can meet is there. It is a kinematic body of the
// rig body's shape and place, in queries but out of collision pairs (it
// pushes nothing and nothing pushes it), whose owner answers through the
// ship's interfaces: a weapon's impact that strikes it finds the ship's
// impact receiver. It is made once the rig body has its shape, joins the
// location's physics world while the object is active, and after each
// frame update takes the rig body's place (the place of the last physics
// steps). An object without a rig or a physics system gets no body.
//
// No settings. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/app/subscriber_hub.h"

class StandInHullBody final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "StandInHullBody";
  static constexpr uint32_t kPoolElements = 32;

  StandInHullBody(GameObject* owner, const void* data);
  ~StandInHullBody() override;

  void OnActivated() override;
  void OnDeactivated() override;

  // The body (null until the rig body has a shape).
  const oPhysics::Body* Body() const { return body_; }
  // Made, placed and, while active, in the world.
  bool Follow(float dt);

 private:
  void Leave();

  ComponentBodyOwner bodyOwner_{this};
  IPhysicsSystem* physics_ = nullptr;
  oPhysics::BodyKind1* body_ = nullptr;
  bool added_ = false;
  SubscriberSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<StandInHullBody, &StandInHullBody::slot_, float, &StandInHullBody::Follow> kFollowPass;
};
