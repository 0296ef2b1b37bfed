// WeaponSpinUp: the activity that gives a weapon a spin level from 0 to 1.
// While the trigger is held (or the weapon's fire state lets it fire) and
// the hardpoint is not starved of energy (status bit 2), the level rises
// by dt / spin-up time; after a release it holds for the spin-down delay,
// then falls by dt / spin-down time. A weapon in fire state 1 never spins
// up. The level reaches the rig parameter and the object's float values
// the parameter record names; with its byte 32 set the activity drives the
// hardpoint's status bit 1 (spin-up incomplete) from it.
//
//
// The spin sound: an audio object attached to the hardpoint object whose
// looping event starts in the first frame the level leaves 0 and stops in
// the first frame it is back at exactly 0; every frame its parameter takes
// the level. Stop ends and releases it at any level. The sound runs in a
// list of its own, after the level's.
//
// Parameter record: 4 spin-up time, 8 spin-down time, 12 spin-down delay
// (f32 s); 16 rig parameter, 20 spin-up value, 24 spin-down value, 28
// level value (texts, 0 for none); 32 u32 drive status bit 1; 40 the spin
// sound's record (0 for none): the names of the sound, which its parameter
// carries, and of its looping event (two text slots; a record without both
// names makes no sound). Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"

class IAudioObject;
class IAudioService;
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
  // The spin sound's frame.
  bool UpdateSound(float dt);

  float Level() const { return level_; }
  float ReleaseTimer() const { return releaseTimer_; }
  bool SoundPlaying() const { return playing_; }

  // The audio object's creation flags: its sounds stop when it is released.
  static constexpr uint32_t kSoundObjectFlags = 0x2;

 private:
  float SpinUpTime() const { return ParamFloat(0); }
  float SpinDownTime() const { return ParamFloat(1); }
  float SpinDownDelay() const { return ParamFloat(2); }
  bool DrivesStatus() const { return Param(7) != 0; }
  void ReleaseSound();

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
  // The spin sound.
  IAudioService* audio_ = nullptr;
  GameObjectHandle self_;
  IAudioObject* sound_ = nullptr;
  const char* soundName_ = nullptr;
  const char* soundEvent_ = nullptr;
  bool playing_ = false;
  SubscriberSlot soundSlot_;
  bool soundSubscribed_ = false;

 public:
  static const UpdatePass<WeaponSpinUp, &WeaponSpinUp::slot_, float, &WeaponSpinUp::Update> kPass;
  static const UpdatePass<WeaponSpinUp, &WeaponSpinUp::soundSlot_, float, &WeaponSpinUp::UpdateSound> kSoundPass;
};
