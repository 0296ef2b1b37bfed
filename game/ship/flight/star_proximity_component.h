// StarProximityComponent (key 0xA049C59C): how close a ship flies to the
// stars of its system. Once a frame (GamePhaseHubA), on the machine with
// authority over the ship, it walks every body of the ship's star system
// in map order: each star whose distance ratio from the ship lies below
// the heat band's start heats the ship ("Star Proximity", scaled by the
// settings' factor outside supercruise) and wears its hull (kind 1), and a
// ship inside a ring's volume wears its hull (kind 2). The nearest star by
// distance past its exclusion radius is published through
// IStarProximity (star_proximity_rules.h has the arithmetic).
//
// Settings record: StarProximitySettings, six f32 from offset 0; a shorter
// block reads all 0 (no heat, no wear), reported once. Readiness phase 1
// waits for the star system service and the ship's ILocation and takes the
// ship's star system, held until destruction. A missing star system,
// defence system or heat model skips the work that needs it. Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/star_proximity.h"
#include "game/ship/flight/star_proximity_rules.h"
#include "src/core/app/subscriber_hub.h"

class StarProximityComponent final : public ComponentBase, public IStarProximity {
 public:
  static constexpr const char* kClassName = "StarProximityComponent";
  static constexpr uint32_t kClassKey = 0xA049C59Cu;
  static constexpr uint32_t kPoolElements = 32;

  StarProximityComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  // IStarProximity.
  bool IsInHeatZone() const override { return scan_.InHeatZone(); }
  float GetSurfaceDistanceRatio() const override { return scan_.NearestRatio(); }
  int32_t GetStarKind() const override { return scan_.NearestStarKind(); }
  oVector3d GetStarDirection() const override { return scan_.NearestDirection(); }

  const star_proximity::StarProximitySettings& Settings() const { return settings_; }
  const StarSystemRef& System() const { return system_; }

  static std::atomic<bool> gShortSettingsReported;
  static std::atomic<bool> gBadRadiusReported;

 private:
  star_proximity::StarProximitySettings settings_;
  star_proximity::StarProximityScan scan_;
  StarSystemRef system_;
  UpdateSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<StarProximityComponent, &StarProximityComponent::slot_, float,
                          &StarProximityComponent::Update>
      kPass;
};
