// NavBeacon: keeps its object's kinematic rig on the object's location:
// readiness phase 3 waits for the rig (its interface wait) and places it;
// while live, an update list after the physics step places it each frame.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"

struct PhysicsStepArgument;

class NavBeacon final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "NavBeacon";
  // HashStringNoCase("NavBeacon").
  static constexpr uint32_t kClassKey = 0xEBD2E072u;

  NavBeacon(GameObject* owner, const void* data);
  ~NavBeacon() override;

  void OnAttached() override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool Follow(const PhysicsStepArgument& step);

  UpdateSlot slot_;

 private:
  void PlaceRig() const;
  bool subscribed_ = false;
};
