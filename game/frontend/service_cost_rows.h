// The figures of the station services' restock and repair rows: for an
// ammunition-using module its maximum, current and missing rounds, the
// price of a round, the cost of a full restock and how far the balance
// reaches; for the paint, the hull and each module the repair's unit and
// full cost, the charge for the repair from its present condition, and the
// reach (the condition the balance would pay for). Pure arithmetic: the
// station services walk the ship's modules and read the inputs.
//
// The factor 0.1 of the hull and module costs is the single-precision
// 0.1, multiplied in extended precision before it is rounded up, so a value
// that is a multiple of 10 costs one unit more than its tenth.
//
// Guards: rounds per item 0 prices a round at the item's price; a round
// price of 0 makes every missing round affordable; a negative balance
// affords none, a balance beyond 2^32 rounds affords at most 2^32 - 1; more
// rounds held than fit are missing none; a repair of nothing reaches 1.0.
// Any thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct AmmoHoldings {
  uint32_t clipCapacity = 0;
  uint32_t clipContent = 0;
  // Capacity and content of each magazine.
  std::vector<std::pair<uint32_t, uint32_t>> magazines;
};

struct RestockFigures {
  uint32_t maximum = 0;
  uint32_t current = 0;
  int32_t missing = 0;
  uint32_t unitPrice = 0;
  uint64_t cost = 0;
  uint32_t affordable = 0;
  uint32_t target = 0;
};

RestockFigures ComputeRestock(const AmmoHoldings& holdings, uint32_t itemPrice, uint32_t roundsPerItem,
                              int64_t balance);

struct RepairFigures {
  float health = 0.0f;
  uint64_t fullCost = 0;
  uint32_t costUnit = 0;
  float reach = 0.0f;
  // What the repair from the present health costs (added to the total).
  uint64_t charge = 0;
};

// An item's value at a station: price x factor, truncated (0 for a factor
// that is not positive and finite).
uint64_t ServiceValue(uint64_t price, float factor);
// The paint from its wear 0..1: full cost 100, unit 10.
RepairFigures PaintRepair(float wear, int64_t balance);
// The hull from its health 0..1 and the ship's value.
RepairFigures HullRepair(float health, uint64_t shipValue, int64_t balance);
// A module from its health (listed in whole percent, rounded down) and its
// value (at least 10).
RepairFigures ModuleRepair(float health, uint64_t moduleValue, int64_t balance);
