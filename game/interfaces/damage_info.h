// DamageInfo: one dose of damage handed to a damage receiver (a stand-in
// declaration with the collision form used today, for the ship modules to
// extend). The collision form names the collision table and kind 1; impact
// code adds its amount to the total. Plain data, any thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

// A damage table: how a kind of damage is shared out over a receiver's
// parts. Only its name is known so far.
struct DamageTable {
  const char* name;
};

inline constexpr DamageTable kCollisionDamageTable{"Collision"};

struct DamageInfo {
  static constexpr uint32_t kKindCollision = 1;

  DamageInfo() { ClearFiveWords(); }
  // Clears the five extra words.
  void ClearFiveWords() {
    for (uint32_t& w : words) w = 0;
  }
  // The collision form with nothing added yet.
  static DamageInfo Collision() {
    DamageInfo info;
    info.table = &kCollisionDamageTable;
    info.kind = kKindCollision;
    return info;
  }

  // The six damage amounts added up.
  float SumOfAmounts() const {
    float sum = 0.0f;
    for (float amount : amounts) sum += amount;
    return sum;
  }
  // Zeroes the six amounts.
  void Clear() {
    for (float& amount : amounts) amount = 0.0f;
  }
  // Adds the other dose's six amounts.
  void Add(const DamageInfo& other) {
    for (int i = 0; i < 6; ++i) amounts[i] += other.amounts[i];
  }

  const DamageTable* table = nullptr;
  uint32_t kind = 0;
  float total = 0.0f;
  uint32_t words[5];
  // The six damage amounts by kind (the sixth is the kind toxic cargo and
  // leaks do), and the flag bytes (the first marks damage from inside).
  float amounts[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t flags[4] = {0, 0, 0, 0};
  // The object the dose came from (empty: no source).
  GameObjectHandle source;
};
