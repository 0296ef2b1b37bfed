// BeamWeaponFiring: the activity a hardpoint's state machine runs while a
// pulse or beam weapon fires. A pulse weapon fires one pulse a frame once
// the weapon is ready and the module's capacitor holds more than 2.05
// times the pulse's cost; a continuous weapon starts its beam on the same
// test for the first frame's energy and then pays its cost every frame.
// A beam ends when the trigger is released, the energy is refused (status
// bit 2), the line of fire is blocked at a recheck (status bit 8; parameter
// byte 4 gives the recheck interval in seconds) or the activity stops.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class IHardpoint;
class IModuleActivation;
class IWeaponControl;
class IMagazine;
class IMunitionEmitter;
class IPowerConsumer;
class IModule;
class IMalfunctions;

class BeamWeaponFiring final : public Activity {
 public:
  static constexpr const char* kClassName = "BeamWeaponFiring";
  static constexpr uint32_t kClassKey = 0x6AF17CE3u;
  static constexpr uint32_t kPoolElements = 64;
  // The capacitor must hold this many times a shot's energy to start it.
  static constexpr float kStartFactor = 2.05f;

  BeamWeaponFiring(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~BeamWeaponFiring() override;

  void Start() override;
  void Stop() override;

  bool Update(float dt);

  float RecheckInterval() const { return ParamFloat(0); }
  bool BeamOn() const { return firing_; }
  int32_t BeamId() const { return beamId_; }

 private:
  void StopBeam(uint32_t status);

  IMagazine* magazine_ = nullptr;
  IMalfunctions* malfunctions_ = nullptr;
  IPowerConsumer* power_ = nullptr;
  IHardpoint* hardpoint_ = nullptr;
  IModuleActivation* trigger_ = nullptr;
  IModule* module_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  IMunitionEmitter* emitter_ = nullptr;
  SubscriberSlot slot_;
  bool firing_ = false;
  int32_t beamId_ = 0;
  float recheckTimer_ = 0.0f;
  bool recheckArmed_ = false;
  bool subscribed_ = false;

 public:
  static const UpdatePass<BeamWeaponFiring, &BeamWeaponFiring::slot_, float, &BeamWeaponFiring::Update> kPass;
};
