// ShipInformationComponent: keeps a ship's bookkeeping values
// (IShipInformation) and its life-support clock: both clocks run every
// pass, and the life-support time starts again at 0 while the
// "LifeSupport" module is live and not working, or while the ship's status
// counter holds a condition. The flag of the pilot's player character is
// taken when the component is attached and replicated (bool).
//
// One pass on GamePhaseHubC (key 0). Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/ship_information.h"
#include "src/core/app/subscriber_hub.h"

class ShipInformationComponent final : public ComponentBase, public IShipInformation {
 public:
  static constexpr const char* kClassName = "ShipInformationComponent";
  static constexpr uint32_t kClassKey = 0xB916ACB2u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr const char* kLifeSupportModule = "LifeSupport";
  // The hardpoints are looked at again after this many seconds.
  static constexpr float kHardpointCheckSeconds = 0.2f;

  ShipInformationComponent(GameObject* owner, const void* data);
  ~ShipInformationComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IShipInformation.
  uint64_t GetBaseValue() const override { return baseValue_; }
  uint64_t GetTotalValue() const override;
  void SetBaseValue(uint64_t value) override { baseValue_ = value; }
  uint64_t GetSecondValue() const override { return secondValue_; }
  void SetSecondValue(uint64_t value) override { secondValue_ = value; }
  int32_t GetCount() const override { return count_; }
  void SetCount(int32_t count) override { count_ = count; }
  bool IsBelowThreshold() const override;
  void SetFlag(bool flag) override { flag_ = flag; }
  bool HasActiveHardpoint() override;
  bool GetRecreatedFlag() const override { return recreated_; }
  void SetRecreatedFlag(bool flag) override { recreated_ = flag; }

  bool Update(float dt);

  float LifeSupportTime() const { return lifeSupportTime_; }
  float TotalTime() const { return totalTime_; }
  bool PilotFlag() const { return pilotFlag_; }
  // Every ship answers that a hardpoint is active while this is on.
  static void SetDebugAllHardpointsActive(bool on) { debugAllHardpointsActive_ = on; }

  UpdateSlot slot_;

 private:
  static bool debugAllHardpointsActive_;

  uint64_t baseValue_ = 0;
  uint64_t secondValue_ = 0;
  int32_t count_ = 0;
  int32_t threshold_ = 0;
  bool flag_ = false;
  bool recreated_ = false;
  float sinceHardpointCheck_ = 0.0f;
  bool hardpointActive_ = false;
  bool hardpointChecked_ = false;
  float lifeSupportTime_ = 0.0f;
  float totalTime_ = 0.0f;
  bool pilotFlag_ = false;
  bool subscribed_ = false;
};
