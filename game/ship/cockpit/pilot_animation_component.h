// PilotAnimationComponent: the cockpit's pilot figure follows the pilot's
// controls. Each frame (GamePhaseHubB, order key 0) it writes four motion
// graph variables: the throttle (the throttle input mapped to 0..1 and
// smoothed over ten frames; taken unsmoothed while the ship's flight mode
// is 2), the stick's deflection magnitude (at most 1) and direction (a
// fraction of a turn), smoothed over seven frames, and one variable copied
// straight from an input control.
//
// Settings, after the 8-byte header, eight 32-bit text slots: throttle
// variable, throttle input, direct variable, direct input, first stick
// input, second stick input, magnitude variable, angle variable. A block
// too short, or a slot outside it, reads as no name (its variable or
// input does nothing); reported once.
//
// Readiness phase 2 waits for the motion graph to be ready, then resolves
// the names and builds the drivers once. Class key 0x92AF20A7, pool block
// 20. Game thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/motiongraph/motion_graph_variable_store.h"
#include "engine/objects/component_base.h"
#include "game/cockpit/pilot_input_drivers.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/memory/ptr32.h"

class IMotionGraphVariables;

struct PilotAnimationSettings {
  uint8_t header[8];
  Ptr32<const char> throttleVariable;
  Ptr32<const char> throttleInput;
  Ptr32<const char> directVariable;
  Ptr32<const char> directInput;
  Ptr32<const char> stickInput1;
  Ptr32<const char> stickInput2;
  Ptr32<const char> magnitudeVariable;
  Ptr32<const char> angleVariable;
};
static_assert(sizeof(PilotAnimationSettings) == 40);

class PilotAnimationComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "PilotAnimationComponent";
  static constexpr uint32_t kClassKey = 0x92AF20A7u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr int32_t kResetFlightMode = 2;

  PilotAnimationComponent(GameObject* owner, const void* data);
  ~PilotAnimationComponent() override;

  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The animation pass (answers false: it stays).
  bool UpdateVariables(float dt);

  bool HasDrivers() const { return throttle_ != nullptr && stick_ != nullptr; }

  static std::atomic<bool> gBadSettingsReported;

 private:
  const char* SettingText(Ptr32<const char> slot) const;

  UpdateSlot slot_;
  IMotionGraphVariables* variables_ = nullptr;
  std::unique_ptr<SmoothedAxisDriver> throttle_;
  std::unique_ptr<StickDriver> stick_;
  MotionGraphVariableHandle direct_;
  InputControlRef directInput_;

  static const UpdatePass<PilotAnimationComponent, &PilotAnimationComponent::slot_, float,
                          &PilotAnimationComponent::UpdateVariables>
      kPass;
};
