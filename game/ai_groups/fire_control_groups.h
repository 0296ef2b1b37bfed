// The weapon groups of an AI ship's fire control, apart from the component
// that reads the ship's modules:
//
//   Classify  sorts each usable weapon (its record and control present,
//       not disabled, with weapon data) by its type bits T and mount kind
//       K: bit 8 to group 0 (value 0); bit 0x10 without 8 to none; else,
//       each test on its own, 0x01 or 0x20 with K 1 to group 1 (the first
//       sub-block's first value) or with K other than 1-3 to group 5 (half
//       of it); bit 2 to group 1 with K 1, else group 4 (the second
//       sub-block's value); bit 4 to group 3 when its missile block holds
//       ammunition, else to group 2 when the block's second flag is clear
//       (the value source's first lane, 0 without one). Group 5 is in use
//       when it has weapons and group 4 has none.
//   RangeChoice  with guns in groups 4 and 5, every 2 s: group 5 is used
//       when one of its entries (in order) reaches strictly beyond the
//       target's distance with its weapon ready; a change stops the group
//       used before.
//   The firing timer the attack commands set: it runs down by the frame
//       time, unclamped, and has expired once below 0.
//
// Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/ai_fire_control.h"

struct AIWeaponFacts {
  bool usable = false;  // record, control not disabled, weapon data
  uint32_t typeBits = 0;
  int32_t mountKind = 0;
  float firstSubBlockValue = 0.0f;
  float secondSubBlockValue = 0.0f;
  uint32_t missileCount = 0;
  bool missileSecondFlag = false;
  float missileValue = 0.0f;  // 0 without a value source
};

class FireControlGroups {
 public:
  static constexpr float kRangeChoiceInterval = 2.0f;

  void Classify(const AIWeaponFacts* weapons, uint32_t count);
  const oArray<AIWeaponEntry>& Group(int32_t group) const {
    return group >= 0 && group < IAIFireControl::kGroupCount ? groups_[group] : none_;
  }
  bool UsesGroup5() const { return usesGroup5_; }
  bool Classified() const { return classified_; }

  void SetFiringTimer(float seconds) { firingTimer_ = seconds; }
  void RunFiringTimer(float dt) { firingTimer_ -= dt; }
  bool FiringTimerExpired() const { return firingTimer_ < 0.0f; }

  // One frame's range choice; answers the group to stop (-1: none). ready
  // tells whether the weapon of a module index is ready.
  template <class Ready>
  int32_t RangeChoice(float dt, bool hasTarget, float distance, Ready ready) {
    if (groups_[4].IsEmpty() || groups_[5].IsEmpty()) return -1;
    rangeTimer_ -= dt;
    if (!(rangeTimer_ < 0.0f)) return -1;
    rangeTimer_ = kRangeChoiceInterval;
    if (!hasTarget) return -1;
    bool use5 = false;
    for (const AIWeaponEntry& entry : groups_[5]) {
      if (entry.value > distance && ready(entry.moduleIndex)) {
        use5 = true;
        break;
      }
    }
    if (use5 == usesGroup5_) return -1;
    const int32_t stop = usesGroup5_ ? 5 : 4;
    usesGroup5_ = use5;
    return stop;
  }

 private:
  oArray<AIWeaponEntry> groups_[IAIFireControl::kGroupCount];
  oArray<AIWeaponEntry> none_;
  float rangeTimer_ = 0.0f;
  float firingTimer_ = 0.0f;
  bool usesGroup5_ = false;
  bool classified_ = false;
};
