// MissileWeaponFiring: the activity a hardpoint's state machine runs while
// a missile weapon fires. Once the hardpoint may launch, the weapon is
// ready and loaded and the line of fire (tested once per recheck interval,
// parameter byte 4, seconds) is clear, it launches the weapon's munitions
// through the emitter; a munition that needs a target waits until the
// weapon has a live target and is on it. It keeps the fitted item's data
// loaded while a launch is possible. Missiles draw no energy here. Game
// thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"

class IHardpoint;
class IWeaponControl;
class IMagazine;
class IMunitionEmitter;
class IModule;
class IMalfunctions;
class IAmmoConsumer;

class MissileWeaponFiring final : public Activity {
 public:
  static constexpr const char* kClassName = "MissileWeaponFiring";
  static constexpr uint32_t kClassKey = 0x3A195344u;
  static constexpr uint32_t kPoolElements = 20;
  // The word of the munition record that makes a launch wait for a target.
  static constexpr uint32_t kTargetRequired = 12;

  MissileWeaponFiring(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~MissileWeaponFiring() override;

  void Start() override;
  void Stop() override;

  bool Update(float dt);

  float RecheckInterval() const { return ParamFloat(0); }
  bool HoldsMunitionData() const { return !munitionData_.IsEmpty(); }

 private:
  IHardpoint* hardpoint_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  IMagazine* magazine_ = nullptr;
  IMunitionEmitter* emitter_ = nullptr;
  IModule* module_ = nullptr;
  IMalfunctions* malfunctions_ = nullptr;
  IAmmoConsumer* consumer_ = nullptr;
  SubscriberSlot slot_;
  ItemDataRef munitionData_;
  float recheckTimer_ = 0.0f;
  bool recheckArmed_ = false;
  bool subscribed_ = false;

 public:
  static const UpdatePass<MissileWeaponFiring, &MissileWeaponFiring::slot_, float, &MissileWeaponFiring::Update> kPass;
};
