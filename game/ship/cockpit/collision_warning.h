// CollisionWarning: tells the pilot of the local player's ship that
// something solid lies ahead or close by (ICollisionWarning, and the named
// bools "Warning_Obstruction", "Warning_CloseObstruction",
// "Warning_CloseProximity", "Warning_DangerProximity" of the ship's
// parameter table). Once a frame (GamePhaseHubC, order key from settings
// offset 8):
//
//   obstruction: the model's bounding sphere swept along the velocity over
//     8 s of travel; the nearest hit on a body that is not the ship's and
//     not moving faster than 10 m/s gives 2 within the first quarter of the
//     sweep, else 1; 0 at rest (below 0.001 m/s), approaching a pad or
//     launching;
//   proximity: two probe capsules of 2r and 5r around the navigation
//     capsule (radius r, length L; segment L - r, never below 0) against
//     the world, the rig body excluded: 1 when only the outer one touches,
//     2 when the inner one does too.
//
// Landed, inside a station or in supercruise both levels are 0. Only the
// local player's ship builds probes (readiness phase 2) and subscribes the
// pass; every ship has the component. Game thread; the proximity test
// holds the world's reader lock.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/collision_warning.h"
#include "src/core/app/subscriber_hub.h"

namespace oPhysics {
class Body;
class BodyContactQuery;
class ExcludingQuery;
}  // namespace oPhysics

class CollisionWarning final : public ComponentBase, public ICollisionWarning {
 public:
  static constexpr const char* kClassName = "CollisionWarning";
  static constexpr uint32_t kClassKey = 0x1B7070C7u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kSettingsBytes = 12;
  static constexpr float kSweepSeconds = 8.0f;
  static constexpr float kCloseFraction = 0.25f;
  static constexpr float kRestSpeed = 0.001f;
  static constexpr float kMovingSpeed = 10.0f;
  static constexpr uint32_t kMaxHits = 16;

  CollisionWarning(GameObject* owner, const void* data);
  ~CollisionWarning() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  void GetVector(float out[4]) const override;

  // The warning pass.
  bool Update(float dt);
  void SweepObstruction();
  void CheckProximity();

  bool HasProbes() const { return innerProbe_ != nullptr; }
  bool IsSubscribed() const { return subscribed_; }
  UpdateSlot warningSlot_;

 private:
  void ReleaseProbes();

  int32_t updateKey_ = 0;
  bool subscribed_ = false;
  bool* flags_[4] = {nullptr, nullptr, nullptr, nullptr};
  oPhysics::Body* innerProbe_ = nullptr;
  oPhysics::Body* outerProbe_ = nullptr;
  oPhysics::BodyContactQuery* innerQuery_ = nullptr;
  oPhysics::BodyContactQuery* outerQuery_ = nullptr;
  oPhysics::ExcludingQuery* innerExclusion_ = nullptr;
  oPhysics::ExcludingQuery* outerExclusion_ = nullptr;
  oPhysics::Body* innerResult_ = nullptr;
  oPhysics::Body* outerResult_ = nullptr;
  bool queriesMade_ = false;

  static const UpdatePass<CollisionWarning, &CollisionWarning::warningSlot_, float, &CollisionWarning::Update>
      kUpdatePass;
};
