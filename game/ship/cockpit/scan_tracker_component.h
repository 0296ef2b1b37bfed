// ScanTrackerComponent (key 0x9A682AE1): the scans one ship runs on other
// objects (IScanTracker). A target gets a record at its first start; it is
// told through its IIncomingScans when its first running scan starts
// (event 0) and when its last running scan stops (event 1) or finishes
// (event 2: the target keeps it as a completed scan). A
// finished kind stays reported for the settings' hold time (f32 at byte 8;
// a shorter block holds for 0 s, reported once), then reads inactive; once
// a target has nothing running or finished its record goes (GamePhaseHubC,
// order key 0). Pooled (32). Game thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/scan_tracker.h"
#include "src/core/app/subscriber_hub.h"

class ScanTrackerComponent final : public ComponentBase, public IScanTracker {
 public:
  static constexpr const char* kClassName = "ScanTrackerComponent";
  static constexpr uint32_t kClassKey = 0x9A682AE1u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kHoldTimeOffset = 8;

  ScanTrackerComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  // IScanTracker.
  int32_t Query(int32_t kind, const GameObjectHandle& target, float* value) const override;
  void Change(int32_t command, const GameObjectHandle& target, int32_t kind) override;
  void AddInterest(int32_t kind) override;
  void RemoveInterest(int32_t kind) override;
  void SetValue(const GameObjectHandle& target, int32_t kind, float value) override;

  size_t RecordCount() const { return records_.size(); }
  float HoldTime() const { return holdTime_; }

  static std::atomic<bool> gShortSettingsReported;

 private:
  struct KindEntry {
    int32_t state = kInactive;
    float value = 0.0f;
    float timer = 0.0f;
  };
  struct Record {
    GameObjectHandle target;
    KindEntry kinds[kKinds];
    uint32_t activeMask = 0;
  };

  Record* Find(const GameObjectHandle& target);
  const Record* Find(const GameObjectHandle& target) const;
  void Tell(const GameObjectHandle& target, uint8_t event, int32_t kind) const;

  float holdTime_ = 0.0f;
  int32_t interest_[kKinds] = {0, 0, 0, 0};
  std::vector<Record> records_;
  UpdateSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<ScanTrackerComponent, &ScanTrackerComponent::slot_, float, &ScanTrackerComponent::Update>
      kPass;
};
