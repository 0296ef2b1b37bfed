// ISituationAssessment: how an AI ship sizes up a fight, as its attack
// duty, reaction duty and situation commands ask. Evaluate fills a
// situation record of 47 values about the ship (the subject), the object
// it fights (the target) and the object it aims at (the combat target; the
// target when the same), computed at most once a frame. Fitness scores a
// list of conditions on such values (trapezoids of four bounds) against a
// record. Implemented by the ship's situation assessment component. Game
// thread.
//
// SituationCondition is a 20-byte record of tactic and command data, read
// in place: a value index, then lo <= fullLo <= fullHi <= hi.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

struct SituationCondition {
  int32_t index;
  float lo;
  float fullLo;
  float fullHi;
  float hi;
};
static_assert(sizeof(SituationCondition) == 20, "a condition record is five words of tactic data");

struct SituationRecord {
  static constexpr uint32_t kCount = 47;
  float values[kCount];
};

class ISituationAssessment {
 public:
  static constexpr const char* kInterfaceName = "ISituationAssessment";

  // The subject's ready guided-ordnance launchers; *mineFlag tells whether
  // the last launcher of mines is ready (left alone without one).
  virtual uint32_t CountGuidedOrdnance(bool* mineFlag) = 0;
  virtual uint32_t CountBeamProjectileWeapons() = 0;
  // Leaves *record alone (and forgets subject and target) unless both are
  // fully live.
  virtual void Evaluate(SituationRecord* record, const GameObjectHandle& subject, const GameObjectHandle& target,
                        const GameObjectHandle& combatTarget) = 0;
  // base times the product of the conditions' trapezoids; 0 as soon as one
  // value lies outside its bounds. Callers read above 0.5 as true.
  virtual float Fitness(float base, const SituationCondition* conditions, uint32_t count,
                        const float* values) const = 0;
  // Make the ship the subject first.
  virtual bool HasGunReach(const GameObjectHandle& ship) = 0;
  virtual bool HasMissileReach(const GameObjectHandle& ship) = 0;
  virtual bool HasFlaggedWeapon() const = 0;
  virtual void ResetDamageRate() = 0;

 protected:
  ~ISituationAssessment() = default;
};
