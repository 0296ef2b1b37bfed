/*
 * Turns a ship's state into timed use of its countermeasures. Activate stores the skill and finds
 * the damage module; the first Update past the frame shift test scans the utility list for the
 * other three. Each response then counts down its own timer, tests its trigger, draws a new
 * interval and rolls a chance before acting through CountermeasureShip. A separate half-second
 * check restarts the hardpoint countdown.
 */
#include "game/ai_groups/countermeasure_plan.h"

#include "src/core/serialisation/random.h"

// Skill interpolates between the pair: (0.2, 0.8) at skill 0.5 gives 0.5, so draws from 0.5 up
// pass. Draws stay below 1, so a probability of 0 never passes.
bool CountermeasurePlan::ChancePasses(const float pair[2], float skill, float draw) {
  return draw >= 1.0f - (pair[0] + (pair[1] - pair[0]) * skill);
}

CountermeasurePlan::CountermeasurePlan(const CountermeasureData& data, float (*draw)())
    : data_(data), draw_(draw != nullptr ? draw : &RandomUnit) {}

float CountermeasurePlan::Interval(const float range[2]) const { return range[0] + (range[1] - range[0]) * draw_(); }

bool CountermeasurePlan::Chance(const float pair[2]) const { return ChancePasses(pair, skill_, draw_()); }

// Until this runs skill_ is 0, which puts each chance at the first value of its pair.
void CountermeasurePlan::Activate(CountermeasureShip& ship, float skill) {
  skill_ = skill;
  const int32_t index = ship.FindDamageModule();
  if (index >= 0) {
    damage_.index = index;
    damage_.timer = data_.damageInterval[0];
    damage_.present = true;
  }
}

void CountermeasurePlan::Update(CountermeasureShip& ship, float dt) {
  if (ship.FrameShiftActive()) return;
  if (!scanned_) {
    scanned_ = true;
    for (uint32_t i = 0; i < ship.UtilityCount(); ++i) {
      if (!ship.UtilityHasControl(i)) continue;
      const uint32_t bits = ship.UtilityTypeBits(i);
      Module found;
      found.index = static_cast<int32_t>(i);
      found.present = true;
      // A module fills the first free role its bits match: with both 0x100 and 0x200 set it
      // becomes the heat module if the threat role is taken.
      if ((bits & 0x100u) != 0 && !threat_.present) {
        threat_ = found;
        ship.ArmUtility(i);
      } else if ((bits & 0x200u) != 0 && !heat_.present) {
        heat_ = found;
      } else if ((bits & 0x40u) != 0 && !target_.present) {
        target_ = found;
      }
    }
  }

  if (target_.present) {
    const auto i = static_cast<uint32_t>(target_.index);
    if (ship.UtilityActive(i) && ship.UtilityReady(i)) {
      target_.timer -= dt;
      // An expired timer stays below zero until the trigger appears, so the response is then
      // immediate. The interval is redrawn before the roll, so a failed roll waits too.
      if (target_.timer < 0.0f && ship.TargetShowsDeployedMounts()) {
        target_.timer = Interval(data_.targetInterval);
        if (Chance(data_.targetChance)) ship.FireUtility(i);
      }
    }
  }

  if (threat_.present) {
    const auto i = static_cast<uint32_t>(threat_.index);
    if (threatActive_ && ship.UtilityStatus(i) > 0.0f) {
      ship.SwitchUtility(i, false);
      threatActive_ = false;
    }
    threat_.timer -= dt;
    if (threat_.timer < 0.0f && ship.ThreatReported()) {
      if (!ship.HardpointsDeployed()) {
        // The timer stays expired here, so the next update can go straight on to the switch.
        ship.DeployHardpoints(true);
      } else if (ship.UtilityState(i) == 3) {
        threat_.timer = Interval(data_.threatInterval);
        if (Chance(data_.threatChance)) {
          ship.SwitchUtility(i, true);
          threatActive_ = true;
        }
      }
    }
  }

  if (heat_.present) {
    const auto i = static_cast<uint32_t>(heat_.index);
    if (ship.UtilityActive(i)) {
      heat_.timer -= dt;
      if (heat_.timer < 0.0f && ship.HeatRatio() > 1.0f && ship.UtilityReady(i)) {
        heat_.timer = Interval(data_.heatInterval);
        if (Chance(data_.heatChance)) ship.FireUtility(i);
      }
    }
  }

  if (damage_.present) {
    if (damageActive_ && ship.DamageModuleEngaged()) {
      ship.SwitchDamageModule(false);
      damageActive_ = false;
    }
    damage_.timer -= dt;
    if (damage_.timer < 0.0f) {
      const float d = ship.DamageLevel();
      const float trigger = data_.damageTrigger[0] + (data_.damageTrigger[1] - data_.damageTrigger[0]) * skill_;
      // Pair (0.2, 0.6) at skill 0.5 gives trigger 0.4, so levels strictly between 0.6 and 1
      // respond.
      if (d < 1.0f && d > 1.0f - trigger) {
        damage_.timer = Interval(data_.damageInterval);
        if (Chance(data_.damageChance) && ship.ShipAllowsDamageModule()) {
          ship.SwitchDamageModule(true);
          damageActive_ = true;
        }
      }
    }
  }

  checkTimer_ -= dt;
  if (checkTimer_ < 0.0f) {
    // Adding keeps the overshoot: -0.02 becomes 0.48.
    checkTimer_ += kCheckInterval;
    if (ship.HostileFlag() && ship.HardpointsDeployed()) {
      deployTimer_ = kDeployTime;
    } else {
      for (uint32_t i = 0; i < ship.ContactCount(); ++i) {
        bool person = false, deployed = false;
        float distance = 0.0f;
        if (!ship.Contact(i, &person, &deployed, &distance)) continue;
        if (person && deployed && distance < kProximityRange) {
          ship.DeployHardpoints(true);
          deployTimer_ = kDeployTime;
          break;
        }
      }
    }
  }

  // A negative value means idle, so the retraction is sent once per countdown.
  if (!(deployTimer_ < 0.0f)) {
    deployTimer_ -= dt;
    if (deployTimer_ < 0.0f) ship.DeployHardpoints(false);
  }
}
