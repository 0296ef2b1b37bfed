// AutoFireWhenAimed and AutoFireWhenTargetted: while one runs, it sets the
// hardpoint's trigger every frame from the weapon's own view of its
// target: on target (the aim's flag, or a complete lock) for the first, a
// live target for the second. A weapon in fire state 1 never fires
// automatically. With parameter byte 4 set only a target the ship's
// faction stands hostile to (at or below -80; no standing is not hostile)
// is fired at. Starting switches the weapon's automatic fire on, stopping
// switches it off and leaves the trigger as it was. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "game/interfaces/faction_record.h"
#include "src/core/app/subscriber_hub.h"

class IFactionMember;
class IHardpoint;
class IModuleActivation;
class IWeaponControl;

class AutoFire : public Activity {
 public:
  enum class Condition { kAimed, kTargetted };

  AutoFire(IActivityOwner* owner, const uint32_t* block, uint32_t words, Condition condition);
  ~AutoFire() override;

  void Start() override;
  void Stop() override;
  bool Update(float dt);

  // What the trigger is set to: the condition, never in fire state 1, and
  // with hostileOnly only for a hostile standing.
  static bool Wanted(bool condition, int32_t fireState, bool hostileOnly, FactionRelation standing);

 private:
  bool HostileOnly() const { return Param(0) != 0; }

  Condition condition_;
  IFactionMember* faction_ = nullptr;
  IHardpoint* hardpoint_ = nullptr;
  IModuleActivation* trigger_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  SubscriberSlot slot_;
  bool subscribed_ = false;

 public:
  static const UpdatePass<AutoFire, &AutoFire::slot_, float, &AutoFire::Update> kPass;
};

class AutoFireWhenAimed final : public AutoFire {
 public:
  static constexpr const char* kClassName = "AutoFireWhenAimed";
  static constexpr uint32_t kClassKey = 0x936D4336u;
  static constexpr uint32_t kPoolElements = 20;
  AutoFireWhenAimed(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : AutoFire(owner, block, words, Condition::kAimed) {}
};

class AutoFireWhenTargetted final : public AutoFire {
 public:
  static constexpr const char* kClassName = "AutoFireWhenTargetted";
  static constexpr uint32_t kClassKey = 0x0B36DA9Au;
  static constexpr uint32_t kPoolElements = 20;
  AutoFireWhenTargetted(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : AutoFire(owner, block, words, Condition::kTargetted) {}
};
