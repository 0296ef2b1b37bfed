// DockingPadLightComponent: lights a docking ship from its pad. While the
// ship's docking is under way (state not 0) with an assigned pad, the
// ship's light (ILightControl) sits on the pad's up axis a height offset
// above the ship's projection onto it, turned on within the outer radius
// of the pad and faded out beyond it; its intensity rises from the inner
// to the outer radius and with the tilt of the pad's up axis against the
// ship's. Without a docking or a pad the light goes off at once. Read-only
// pass on GamePhaseHubC; waits in phase 2 for a valid ILocation.
//
// Settings record: height offset, inner radius, outer radius (three f32
// from offset 0). A shorter block, or radii that are not finite and
// rising, leaves the light off (reported once). Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class ILaunchPad;

struct DockingPadLightSettings {
  float heightOffset = 0.0f;
  float innerRadius = 0.0f;
  float outerRadius = 0.0f;
};
static_assert(sizeof(DockingPadLightSettings) == 12);

class DockingPadLightComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "DockingPadLightComponent";
  static constexpr uint32_t kClassKey = 0x93361A32u;
  static constexpr uint32_t kPoolElements = 20;

  DockingPadLightComponent(GameObject* owner, const void* data);

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  bool Update(float dt);
  // The light for a pad at this frame.
  void UpdateForPad(const oMatrix44& pad);

  static std::atomic<bool> gBadSettingsReported;

 private:
  DockingPadLightSettings settings_;
  bool usable_ = false;
  UpdateSlot slot_;

  static const UpdatePass<DockingPadLightComponent, &DockingPadLightComponent::slot_, float,
                          &DockingPadLightComponent::Update>
      kPass;
};
