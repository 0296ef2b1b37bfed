/*
 * Shares 12 half pips of power among weapons, engines and systems, as quickly and decisively as
 * the pilot's skill allows. Attaching validates the parameter block, and activation subscribes the
 * pass only for valid data and an owned ship. The pass first waits for a pilot and derives its
 * intervals and thresholds from the skill. After that one timer sets targets through RawTargets
 * and ScaleTargets, and a second moves the current split towards them through Step and sends it to
 * the distributor.
 */
#include "game/ai_groups/pilot_skill.h"

#include <cmath>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_shield.h"
#include "game/interfaces/unit_controller.h"

const UpdatePass<PilotSkill, &PilotSkill::slot_, float, &PilotSkill::Update> PilotSkill::kPass;

namespace PilotPowerPlan {

namespace {

constexpr int32_t kWeapons = 0;
constexpr int32_t kEngines = 1;
constexpr int32_t kSystems = 2;

}  // namespace

// The cast drops the fraction: 0.5 gives 4.375 and so level 4, while 1 gives 8.75 and so level 8,
// at which ScaleTargets leaves the raw targets unchanged.
int32_t SkillLevel(float skillFraction) { return static_cast<int32_t>(skillFraction * 8.75f); }

// Weapons and systems are chosen by case and engines take the rest. Each case must keep their sum
// at 12 or less, or engines would go negative; as they stand, every channel lies between 0 and 8.
void RawTargets(const PilotPowerSituation& s, int32_t out[3]) {
  int32_t weapons = 0;
  int32_t systems = 0;
  if (!s.shields) {
    weapons = s.firing && s.weaponsLow ? 8 : 4;
    systems = 0;
  } else if (s.firing && s.weaponsLow) {
    if (s.shieldBroken) {
      weapons = 6;
      systems = 6;
    } else {
      weapons = 8;
      systems = s.systemsNeeded ? 4 : 0;
    }
  } else if (s.firing) {
    weapons = s.weaponsFill < 1.0f ? 2 : 0;
    systems = s.shieldBroken || s.systemsNeeded ? 8 : 4;
  } else if (s.shieldBroken || s.systemsNeeded) {
    weapons = s.weaponsLow ? 2 : 0;
    systems = 8;
  } else {
    weapons = s.weaponsLow ? 2 : 0;
    systems = s.weaponsLow ? 2 : 4;
  }
  out[kWeapons] = weapons;
  out[kSystems] = systems;
  out[kEngines] = 12 - weapons - systems;
}

void ScaleTargets(const int32_t raw[3], int32_t level, int32_t out[3]) {
  // Shrinks each channel's distance from an even 4 by level eighths. The shift rounds down, so the
  // sum can fall below 12 but not exceed it. Raw weapons 8, engines 4, systems 0 at level 3 become
  // 5, 4 and 2, one short.
  for (int i = 0; i < 3; ++i) out[i] = ((raw[i] - 4) * level >> 3) + 4;
  if (out[0] + out[1] + out[2] >= 12) return;
  const int32_t w = out[kWeapons], e = out[kEngines], y = out[kSystems];
  // The smallest channel takes what rounding lost, systems before weapons before engines on a tie;
  // in the example systems rise from 2 to 3.
  if (y <= e && y <= w) {
    out[kSystems] = 12 - w - e;
  } else if (w <= e && w <= y) {
    out[kWeapons] = 12 - e - y;
  } else {
    out[kEngines] = 12 - w - y;
  }
}

// Moves a single half pip per call and keeps the sum. It serves the largest target first, then the
// middle one, and answers false when neither is short. From 4 each towards weapons 8, engines 4,
// systems 0, four calls each move one from systems to weapons and the fifth answers false.
bool Step(int32_t current[3], const int32_t targets[3]) {
  // The largest target; ties go to engines, then systems, then weapons.
  const int32_t order[3] = {kEngines, kSystems, kWeapons};
  int32_t hi = order[0];
  for (int32_t channel : order) {
    if (targets[channel] > targets[hi]) hi = channel;
  }
  int32_t a = -1, b = -1;  // the other two, in tie order
  for (int32_t channel : order) {
    if (channel == hi) continue;
    (a < 0 ? a : b) = channel;
  }
  const int32_t mid = targets[b] > targets[a] ? b : a;
  const int32_t lo = mid == a ? b : a;
  if (current[hi] < targets[hi]) {
    current[hi] += 1;
    // The middle channel gives only what it has above its target. Otherwise the lowest must have
    // some to spare, because current and target sums are equal; unequal sums could drive it below
    // 0.
    const int32_t from = current[mid] != 0 && current[mid] > targets[mid] ? mid : lo;
    current[from] -= 1;
    return true;
  }
  if (current[mid] < targets[mid]) {
    current[mid] += 1;
    // If the lowest channel is already empty, the equal sums mean the largest holds more than its
    // target and can give.
    current[current[lo] != 0 ? lo : hi] -= 1;
    return true;
  }
  return false;
}

}  // namespace PilotPowerPlan

namespace pilot_skill_detail {

// Linear from the first value at c = 0 to the second at c = 1.
float Pair(const float pair[2], float c) { return pair[0] + (pair[1] - pair[0]) * c; }

bool Finite(const PilotSkillData& d) {
  // Walks eleven consecutive floats starting at the minimum skill, so it depends on the order and
  // packing of the fields in PilotSkillData.
  const float* values = &d.minimumSkill;
  for (int i = 0; i < 11; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

}  // namespace pilot_skill_detail

PilotSkill::PilotSkill(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

PilotSkill::~PilotSkill() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void PilotSkill::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPilotSkill>(registry, this, clearing);
}

void PilotSkill::OnAttached() {
  unit_ = LookupInterface<IUnitController>();
  plant_ = LookupInterface<IPowerPlant>();
  damage_ = LookupInterface<IDamageStatus>();
  defence_ = LookupInterface<IDefenceSystem>();
  control_ = LookupInterface<IShipControl>();
  // Stays null unless the block passes, which keeps activation from subscribing and makes Update
  // end its pass.
  data_ = nullptr;
  const auto* block = static_cast<const PilotSkillData*>(Data());
  const char* reason = nullptr;
  if (block == nullptr || DataBytes() < sizeof(PilotSkillData)) {
    reason = "the block is shorter than its 52 bytes";
  } else if (!pilot_skill_detail::Finite(*block)) {
    reason = "a value is not finite";
  } else if (block->minimumSkill >= 1.0f) {
    // The skill fraction divides by 1 minus this value, so it has to stay below 1.
    reason = "the minimum skill is 1 or more";
  }
  if (reason != nullptr) {
    ObjectLogFormat(0, "PilotSkill '%s': %s", Name().Text(), reason);
    return;
  }
  data_ = block;
}

void PilotSkill::OnActivated() {
  if (data_ == nullptr || control_ == nullptr || !control_->IsOwned()) return;
  slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void PilotSkill::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  request_.reset();
}

bool PilotSkill::Update(float dt) {
  if (data_ == nullptr) return true;
  if (!initialised_) {
    IAIPilot* pilot = unit_ != nullptr ? unit_->GetPilot() : nullptr;
    // The pilot may arrive later, so the pass stays subscribed and asks again next frame.
    if (pilot == nullptr) return false;
    const float d = pilot->GetSkill() - data_->minimumSkill;
    // Written as a negation so that a NaN skill ends the pass too, like one below the minimum.
    if (!(d >= 0.0f)) return true;
    // Rescales the skill above the minimum to start at 0: minimum 0.2 and skill 0.6 give 0.4 / 0.8
    // = 0.5.
    const float c = d / (1.0f - data_->minimumSkill);
    skillFraction_ = c;
    level_ = PilotPowerPlan::SkillLevel(c);
    damageThreshold_ = pilot_skill_detail::Pair(data_->damageThreshold, c);
    stepInterval_ = pilot_skill_detail::Pair(data_->stepInterval, c);
    targetInterval_ = pilot_skill_detail::Pair(data_->targetInterval, c);
    systemsThreshold_ = pilot_skill_detail::Pair(data_->systemsThreshold, c);
    weaponsThreshold_ = pilot_skill_detail::Pair(data_->weaponsThreshold, c);
    initialised_ = true;
  }
  const GameObjectHandle handle = plant_ != nullptr ? plant_->GetDistributorModule() : GameObjectHandle();
  IPowerDistributor* distributor =
      handle.IsSet() && handle.IsFullyLive() ? handle.GetInterfacePlain<IPowerDistributor>() : nullptr;
  // The distributor is looked up anew each frame. While there is none, the timers and the damage
  // memory stand still.
  if (distributor == nullptr) return false;

  const bool shields = damage_ != nullptr && damage_->HasShields();
  if (shields && dt > 0.0f) {
    float shieldDamage = 0.0f, hullDamage = 0.0f;
    damage_->GetDamageFractions(oVector4::Zero(), oVector4::Zero(), &shieldDamage, &hullDamage);
    // Only rises count. A recharge lowers the remembered value, so damage taken after it is
    // counted again.
    const float increase = shieldDamage - lastShieldDamage_ > 0.0f ? shieldDamage - lastShieldDamage_ : 0.0f;
    lastShieldDamage_ = shieldDamage;
    // Old damage fades with time, not with the number of frames: 0.3 falls to about 0.15 in five
    // seconds.
    recentShieldDamage_ = std::exp(-0.14f * dt) * recentShieldDamage_ + increase;
  }

  targetTimer_ -= dt;
  if (targetTimer_ < 0.0f) {
    targetTimer_ = targetInterval_;
    auto fill = [distributor](int32_t channel) {
      const float capacity = distributor->Capacity(channel);
      // A channel without capacity counts as empty, which also avoids dividing by 0.
      return capacity > 0.0f ? distributor->Charge(channel) / capacity : 0.0f;
    };
    PilotPowerSituation s;
    s.shields = shields;
    s.firing = firing_;
    s.weaponsFill = fill(0);
    s.systemsNeeded = fill(2) < systemsThreshold_ || recentShieldDamage_ > damageThreshold_;
    s.weaponsLow = s.weaponsFill < weaponsThreshold_;
    if (defence_ != nullptr) {
      const GameObjectHandle shield = defence_->GetShield(1);
      const IShipShield* state =
          shield.IsSet() && shield.IsFullyLive() ? shield.GetInterfacePlain<IShipShield>() : nullptr;
      s.shieldBroken = state != nullptr && state->IsBroken();
    }
    int32_t raw[3];
    PilotPowerPlan::RawTargets(s, raw);
    PilotPowerPlan::ScaleTargets(raw, level_, targets_);
  }

  stepTimer_ -= dt;
  if (stepTimer_ < 0.0f) {
    stepTimer_ = stepInterval_;
    // Runs after the targets are refreshed, so a step due in the same frame already heads for the
    // new ones. A request is sent only when the split has changed.
    if (PilotPowerPlan::Step(current_, targets_)) {
      PipDistribution pips;
      for (int i = 0; i < 3; ++i) {
        pips.halfPips[i] = current_[i];
        pips.set[i] = true;
      }
      request_ = distributor->AddRequest(0, pips);
    }
  }
  return false;
}
