// PilotSkill: the component of an AI ship that sets the ship's power
// distribution the way a pilot of its skill would. The distributor has
// three channels of whole half-steps, twelve in all and at most eight in
// one: 0 weapons, 1 engines, 2 systems. Every target interval the
// component picks target counts from the situation (shields present,
// broken or being hit, the fill of the weapons and systems stores, whether
// the pilot fires); the skill decides how far they depart from the even
// 4, 4, 4. Every step interval it moves one half-step toward them and asks
// the distributor for the new split. A pilot below the minimum skill is
// left alone (the component leaves its update list).
//
// Data block (52 bytes, f32; a pair is the value at skill fraction 0 and
// at 1): +8 minimum skill, +12 target interval pair (s), +20 step interval
// pair (s), +28 systems fill threshold pair, +36 weapons fill threshold
// pair, +44 recent shield damage threshold pair; bytes 0-7 are not read. A
// block that is short, has a minimum of 1 or more or a value that is not
// finite is refused with a log line: the component then stays idle.
//
// PilotPowerPlan holds the arithmetic, apart from the plumbing.
//
// Game thread; it updates only on the machine that flies the ship.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "game/interfaces/pilot_skill.h"
#include "src/core/app/subscriber_hub.h"

class IDamageStatus;
class IDefenceSystem;
class IPowerPlant;
class IShipControl;
class IUnitController;
class PowerDistributionRequest;

struct PilotSkillData {
  uint32_t unread[2];
  float minimumSkill;
  float targetInterval[2];
  float stepInterval[2];
  float systemsThreshold[2];
  float weaponsThreshold[2];
  float damageThreshold[2];
};
static_assert(sizeof(PilotSkillData) == 52, "the pilot skill block is 52 bytes");

struct PilotPowerSituation {
  bool shields = false;  // S
  bool firing = false;
  bool weaponsLow = false;     // W
  bool shieldBroken = false;   // K
  bool systemsNeeded = false;  // Y: systems low or recent shield damage
  float weaponsFill = 1.0f;    // fill of channel 0
};

namespace PilotPowerPlan {

// c x 8.75 truncated toward zero.
int32_t SkillLevel(float skillFraction);
// The raw targets (weapons, engines, systems) of the situation.
void RawTargets(const PilotPowerSituation& situation, int32_t out[3]);
// Skill scaling, floor((t - 4) x level / 8) + 4, then the smallest takes
// what is missing to 12 (systems, then weapons, then engines on ties).
void ScaleTargets(const int32_t raw[3], int32_t level, int32_t out[3]);
// One half-step of current toward targets; false when nothing moves.
bool Step(int32_t current[3], const int32_t targets[3]);

}  // namespace PilotPowerPlan

class PilotSkill final : public ComponentBase, public IPilotSkill {
 public:
  static constexpr const char* kClassName = "PilotSkill";
  static constexpr uint32_t kClassKey = 0x31243733u;
  static constexpr uint32_t kPoolElements = 20;

  PilotSkill(GameObject* owner, const void* data);
  ~PilotSkill() override;

  void SetFiring(bool firing) override { firing_ = firing; }

  // One frame; true when the component leaves its list for good.
  bool Update(float dt);

  const int32_t* Current() const { return current_; }
  const int32_t* Targets() const { return targets_; }
  int32_t Level() const { return level_; }
  bool Initialised() const { return initialised_; }
  bool Subscribed() const { return slot_.slot.GetState() != SubscriberSlot::kNone; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  UpdateSlot slot_;
  static const UpdatePass<PilotSkill, &PilotSkill::slot_, float, &PilotSkill::Update> kPass;

 private:
  const PilotSkillData* data_ = nullptr;  // null when refused
  IUnitController* unit_ = nullptr;
  IPowerPlant* plant_ = nullptr;
  IDamageStatus* damage_ = nullptr;
  IDefenceSystem* defence_ = nullptr;
  IShipControl* control_ = nullptr;
  std::shared_ptr<PowerDistributionRequest> request_;
  bool initialised_ = false;
  bool firing_ = false;
  float skillFraction_ = 0.0f;
  int32_t level_ = 0;
  int32_t targets_[3] = {4, 4, 4};
  int32_t current_[3] = {4, 4, 4};
  float lastShieldDamage_ = 0.0f;
  float recentShieldDamage_ = 0.0f;
  float targetTimer_ = 0.0f;
  float stepTimer_ = 0.0f;
  float targetInterval_ = 0.0f;
  float stepInterval_ = 0.0f;
  float systemsThreshold_ = 0.0f;
  float weaponsThreshold_ = 0.0f;
  float damageThreshold_ = 0.0f;
};
