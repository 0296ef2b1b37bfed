// AutosaveComponent (key 0xF2A8D240): saves the local player's commander
// at the settings' interval while the player's ship flies freely. On the
// local player's ship with a commander it counts down every frame
// (FrameUpdateHub); a landed ship holds the count at the full interval. At
// 0 it starts the commander save and saves the options when the ship is in
// no docking state, its frame shift drive is not busy and the save is
// neither running nor suspended; otherwise it tries again after the retry
// delay. A save that finishes without success is logged as the telemetry
// event 1820425441 "type=autofailure" and retried after the delay; the
// ship's shutdown (readiness phase 4) waits for a running save with
// "Waiting for autosave to complete.".
//
// Settings record: after the 8-byte header the save interval and the retry
// delay (f32 seconds); a shorter block, or a value that is not finite,
// reads 0, reported once. Pooled (20). Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"

class AutosaveComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AutosaveComponent";
  static constexpr uint32_t kClassKey = 0xF2A8D240u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kIntervalOffset = 8;
  static constexpr uint32_t kRetryOffset = 12;
  static constexpr uint32_t kFailureCode = 1820425441u;
  static constexpr const char* kFailureText = "type=autofailure";
  static constexpr const char* kWaitText = "Waiting for autosave to complete.";

  AutosaveComponent(GameObject* owner, const void* data);
  // A component destroyed before its shutdown phase passed (its object
  // torn down with a save still running) leaves the frame update here.
  ~AutosaveComponent() override;

  void OnAttached() override;
  void OnActivated() override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  bool Update(float dt);

  float Interval() const { return interval_; }
  float RetryDelay() const { return retry_; }
  float Timer() const { return timer_; }
  bool IsSaving() const { return saving_; }
  bool IsCounting() const { return subscribed_; }

  static std::atomic<bool> gShortSettingsReported;

 private:
  float interval_ = 0.0f;
  float retry_ = 0.0f;
  GameObjectHandle saveCharacter_;
  GameObjectHandle pilotCharacter_;
  float timer_ = 0.0f;
  bool saving_ = false;
  UpdateSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<AutosaveComponent, &AutosaveComponent::slot_, float, &AutosaveComponent::Update> kPass;
};
