// AIFireControl: the component that keeps an AI ship's weapons in six
// groups and fires them (IAIFireControl), over FireControlGroups. The
// weapons are sorted once, at the first update; every update runs the
// firing timer and, with guns in groups 4 and 5, the two-second range
// choice against the current target of the ship's targeting (a fully live
// target with a location), stopping the gun group given up.
//
// The weapons come from the ship's IAIWeaponModules: per index of the
// weapon module list, what the sorting reads of the module's record, mount
// and weapon data, the module's control (set to a firing value, 0 stops
// it) and whether its weapon is ready. Without it every group is empty.
//
// The component joins its list (the activity update hub) only on the
// machine that flies the ship (the control block's owned flag), and reads
// the pilot's skill as it does.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/ai_groups/fire_control_groups.h"
#include "game/interfaces/ai_fire_control.h"
#include "src/core/app/subscriber_hub.h"

class ILocation;
class IShipControl;
class ITargeting;
class IUnitController;

class IAIWeaponModules {
 public:
  static constexpr const char* kInterfaceName = "IAIWeaponModules";

  virtual uint32_t Count() const = 0;
  // What the sorting reads of the module at the index (not usable when it
  // has no record, its control is missing or disabled, or its item has no
  // weapon data).
  virtual AIWeaponFacts Facts(uint32_t index) const = 0;
  // Sets the module's control to the value; false when the module has no
  // record.
  virtual bool SetControl(int32_t index, float value) = 0;
  virtual bool IsReady(int32_t index) const = 0;

 protected:
  ~IAIWeaponModules() = default;
};

class AIFireControl final : public ComponentBase, public IAIFireControl {
 public:
  static constexpr const char* kClassName = "AIFireControl";
  static constexpr uint32_t kClassKey = 0x7379BA19u;
  static constexpr uint32_t kPoolElements = 20;

  AIFireControl(GameObject* owner, const void* data);
  ~AIFireControl() override;

  bool UsesGroup5() const override { return groups_.UsesGroup5(); }
  void FireGroup(int32_t group, float value) override;
  bool GroupHasWeapons(int32_t group) const override { return !groups_.Group(group).IsEmpty(); }
  const oArray<AIWeaponEntry>& Group(int32_t group) const override { return groups_.Group(group); }
  void SetFiringTimer(float seconds) override { groups_.SetFiringTimer(seconds); }
  bool FiringTimerExpired() const override { return groups_.FiringTimerExpired(); }

  bool Classified() const { return groups_.Classified(); }
  bool Subscribed() const { return subscribed_; }
  float Skill() const { return skill_; }
  const GameObjectHandle& CurrentTarget() const { return target_; }

  // One frame; never ends.
  bool Update(float dt);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  UpdateSlot slot_;
  static const UpdatePass<AIFireControl, &AIFireControl::slot_, float, &AIFireControl::Update> kPass;

 private:
  void Classify();

  FireControlGroups groups_;
  IAIWeaponModules* weapons_ = nullptr;
  ITargeting* targeting_ = nullptr;
  ILocation* location_ = nullptr;
  IShipControl* control_ = nullptr;
  IUnitController* unit_ = nullptr;
  GameObjectHandle target_;
  float skill_ = 0.0f;
  bool subscribed_ = false;
};
