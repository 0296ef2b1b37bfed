// EmergencyFuelComponent: watches the local player's ship for an empty
// tank and for the pilot's fuel beacon request. Once a frame
// (GamePhaseHubC): a tank below 2^-23 counts up the empty timer, and past
// the delay, while the main game flow is in "InGame", the flow goes to
// "EmergencyFuel_Empty"; a beacon request (the control block's
// beaconRequest) counts up the beacon timer, and past the delay in
// "InGame" the flow goes to "EmergencyFuel_Beacon". Either transition
// clears the request and sets the empty timer to -600, so an empty tank
// moves the flow again no sooner than 600 s plus the delay later.
//
// Settings record: the delay (f32) in its third word; a shorter block
// gives a delay of 0, reported once. The pass runs only on the ship the
// local player flies. Pooled (20). Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"

class EmergencyFuelComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "EmergencyFuelComponent";
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kDelayOffset = 8;
  static constexpr const char* kInGame = "InGame";
  static constexpr const char* kEmptyState = "EmergencyFuel_Empty";
  static constexpr const char* kBeaconState = "EmergencyFuel_Beacon";
  static constexpr float kEmptyLevel = 1.1920929e-7f;
  static constexpr float kAfterTransition = -600.0f;

  EmergencyFuelComponent(GameObject* owner, const void* data);

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool WatchFuel(float dt);

  float Delay() const { return delay_; }
  float EmptyTimer() const { return emptyTimer_; }
  float BeaconTimer() const { return beaconTimer_; }
  bool IsWatching() const { return subscribed_; }

  static std::atomic<bool> gShortSettingsReported;

 private:
  bool InGame() const;
  void Transition(const char* state);

  float delay_ = 0.0f;
  float emptyTimer_ = 0.0f;
  float beaconTimer_ = 0.0f;
  UpdateSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<EmergencyFuelComponent, &EmergencyFuelComponent::slot_, float,
                          &EmergencyFuelComponent::WatchFuel>
      kPass;
};
