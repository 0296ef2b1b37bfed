// WeaponSpinUp: the activity that gives a weapon a spin level from 0 to 1.
// While the trigger is held (or the weapon's fire state lets it fire) and
// the hardpoint is not starved of energy (status bit 2), the level rises
// by dt / spin-up time; after a release it holds for the spin-down delay,
// then falls by dt / spin-down time. A weapon in fire state 1 never spins
// up. The level reaches the rig parameter and the object's float values
// the parameter record names; with its byte 32 set the activity drives the
// hardpoint's status bit 1 (spin-up incomplete) from it.
//
// Parameter record: 4 spin-up time, 8 spin-down time, 12 spin-down delay
// (f32 s); 16 rig parameter, 20 spin-up value, 24 spin-down value, 28
// level value (texts, 0 for none); 32 u32 drive status bit 1. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class IHardpoint;
class IKinematicRig;
class IModuleActivation;
class IWeaponControl;
class GenericParamTable;

class WeaponSpinUp final : public Activity {
 public:
  static constexpr const char* kClassName = "WeaponSpinUp";
  static constexpr uint32_t kClassKey = 0xCE41F5AEu;
  static constexpr uint32_t kPoolElements = 20;

  WeaponSpinUp(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~WeaponSpinUp() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  bool Update(float dt);

  float Level() const { return level_; }
  float ReleaseTimer() const { return releaseTimer_; }

 private:
  float SpinUpTime() const { return ParamFloat(0); }
  float SpinDownTime() const { return ParamFloat(1); }
  float SpinDownDelay() const { return ParamFloat(2); }
  bool DrivesStatus() const { return Param(7) != 0; }

  IHardpoint* hardpoint_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  IModuleActivation* trigger_ = nullptr;
  GenericParamTable* params_ = nullptr;
  float* rigSlot_ = nullptr;
  float* spinUpSlot_ = nullptr;
  float* spinDownSlot_ = nullptr;
  float* levelSlot_ = nullptr;
  float level_ = 0.0f;
  float releaseTimer_ = 0.0f;
  SubscriberSlot slot_;
  bool subscribed_ = false;

 public:
  static const UpdatePass<WeaponSpinUp, &WeaponSpinUp::slot_, float, &WeaponSpinUp::Update> kPass;
};
