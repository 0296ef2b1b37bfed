// StandInStationHull: stands in for the collision a station's hull models
// give it, until stations carry models with collision data. Its settings
// list boxes in the station's frame; together they make one kinematic body
// in the location's physics world, in collision pairs, so that a ship
// meets the walls and passes only where the boxes leave a way through (the
// entrance). The body pushes nothing of its own accord and nothing pushes
// it. It is made when the object is activated, joins the world while the
// object is active and, after each frame update, takes the place of the
// station's rig root (the station's location when it has no rig).
//
// Settings: the box count (u32), then the boxes, 24 bytes each: the centre
// (x, y, z) and the full edge lengths (x, y, z), f32, metres in the
// station's frame, no turn. A table that runs past the settings, holds more
// than kMaxBoxes boxes, a non-finite number or an edge not above 0 keeps
// the object from being ready, with the reason. No boxes: no body.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

namespace oPhysics {
class BodyKind1;
}

struct StandInStationHullBox {
  float centre[3] = {0.0f, 0.0f, 0.0f};
  float size[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(StandInStationHullBox) == 24, "a hull box is 24 bytes of the settings");

class StandInStationHull final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "StandInStationHull";
  static constexpr uint32_t kPoolElements = 16;
  static constexpr uint32_t kMaxBoxes = 256;

  StandInStationHull(GameObject* owner, const void* data);
  ~StandInStationHull() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;

  // The body (null without boxes or before the object is attached).
  const oPhysics::BodyKind1* Body() const { return body_; }
  // Why the settings were refused (empty when they were not).
  const oStringA& TableError() const { return tableError_; }
  // Takes the station's place; never asks to leave.
  bool Follow(float dt);

 private:
  void Build();
  void Place();

  ComponentBodyOwner bodyOwner_{this};
  IPhysicsSystem* physics_ = nullptr;
  oPhysics::BodyKind1* body_ = nullptr;
  bool added_ = false;
  oStringA tableError_;
  oMatrix44 placed_ = oMatrix44::Identity();
  SubscriberSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<StandInStationHull, &StandInStationHull::slot_, float, &StandInStationHull::Follow>
      kFollowPass;
};
