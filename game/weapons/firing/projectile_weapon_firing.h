// ProjectileWeaponFiring: the activity a hardpoint's state machine runs
// while a projectile weapon fires. Each frame it sets the weapon's shot
// interval from its fire rate, and once the weapon is ready, loaded and the
// module can pay the shot's energy, fires one volley through the emitter.
// The line of fire is tested at the first attempt of each recheck interval
// (parameter byte 8, seconds): a blocked line skips that attempt and raises
// status bit 8 until the interval has run out. Too little energy raises
// status bit 2. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class IHardpoint;
class IWeaponControl;
class IMagazine;
class IMunitionEmitter;
class IPowerConsumer;
class IModule;
class IMalfunctions;
class IAmmoConsumer;

class ProjectileWeaponFiring final : public Activity {
 public:
  static constexpr const char* kClassName = "ProjectileWeaponFiring";
  static constexpr uint32_t kClassKey = 0x316DFF9Fu;
  static constexpr uint32_t kPoolElements = 64;

  ProjectileWeaponFiring(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ProjectileWeaponFiring() override;

  void Start() override;
  void Stop() override;

  bool Update(float dt);

  float RecheckInterval() const { return ParamFloat(1); }
  float RecheckTimer() const { return recheckTimer_; }

 private:
  IHardpoint* hardpoint_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  IMagazine* magazine_ = nullptr;
  IMunitionEmitter* emitter_ = nullptr;
  IPowerConsumer* power_ = nullptr;
  IModule* module_ = nullptr;
  IMalfunctions* malfunctions_ = nullptr;
  IAmmoConsumer* consumer_ = nullptr;
  SubscriberSlot slot_;
  float recheckTimer_ = 0.0f;
  bool recheckArmed_ = false;
  bool subscribed_ = false;

 public:
  static const UpdatePass<ProjectileWeaponFiring, &ProjectileWeaponFiring::slot_, float,
                          &ProjectileWeaponFiring::Update>
      kPass;
};

// The firing activities' factories, in pools of their block capacity.
void RegisterFiringActivities();
void UnregisterFiringActivities();
