/*
 * Works out restock and repair figures from plain numbers, keeping no state between calls. Hull
 * and module repairs share one routine, which derives a unit cost from the value and scales the
 * full cost by the missing health. Paint uses the same charge and reach formulas with fixed costs.
 * Results that could outgrow their integer type are clamped to its limit instead of wrapping.
 */
#include "game/frontend/service_cost_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace service_cost_detail {

uint32_t ClampToU32(uint64_t value) {
  return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(value);
}

uint64_t Truncate(long double value) {
  // Written as a negated comparison so that NaN gives 0 too.
  if (!(value > 0.0L)) return 0;
  // Casting a value beyond the 64-bit range would be undefined, so it stops at the maximum here.
  if (value >= 18446744073709551615.0L) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

float Health01(float health) { return std::isfinite(health) ? std::clamp(health, 0.0f, 1.0f) : 0.0f; }

// The unit and full cost of a value, and the charge and reach from health.
RepairFigures Repair(float health, uint64_t value, int64_t balance) {
  RepairFigures figures;
  figures.health = health;
  const long double tenth = static_cast<long double>(0.1f);
  // For a value of 1000 the product is about 1000 x 0.1000000015 = 100.0000015, which rounds up to
  // a unit of 101 and a full cost of 1010.
  figures.costUnit = ClampToU32(Truncate(std::ceil(static_cast<long double>(value) * tenth)));
  figures.fullCost = 10ull * figures.costUnit;
  const long double part = static_cast<long double>(figures.fullCost) * (1.0L - health);
  figures.charge = Truncate(part);
  // The charge drops the fraction while the divisor rounds up: 505.5 is charged as 505 but divided
  // by as 506. With full cost 1010, health 0.5 and balance 101, reach is 101 / 505 + 0.5 = 0.7.
  // Reach is not capped, so a larger balance can take it above 1.
  const long double divisor = std::ceil(part);
  figures.reach = divisor > 0.0L ? static_cast<float>(static_cast<long double>(balance) / divisor + health) : 1.0f;
  return figures;
}

}  // namespace service_cost_detail

RestockFigures ComputeRestock(const AmmoHoldings& holdings, uint32_t itemPrice, uint32_t roundsPerItem,
                              int64_t balance) {
  using service_cost_detail::ClampToU32;
  RestockFigures figures;
  uint64_t maximum = holdings.clipCapacity;
  uint64_t current = holdings.clipContent;
  for (const auto& [capacity, content] : holdings.magazines) {
    maximum += capacity;
    current += content;
  }
  figures.maximum = ClampToU32(maximum);
  figures.current = ClampToU32(current);
  const uint64_t missing = figures.current < figures.maximum ? figures.maximum - figures.current : 0;
  figures.missing = static_cast<int32_t>(std::min<uint64_t>(missing, std::numeric_limits<int32_t>::max()));
  // An item at 10 holding 3 rounds prices each round at 4, as 3.33 is rounded up.
  figures.unitPrice =
      roundsPerItem == 0 ? itemPrice
                         : ClampToU32(static_cast<uint64_t>(std::ceil(static_cast<double>(itemPrice) / roundsPerItem)));
  figures.cost = static_cast<uint64_t>(figures.missing) * figures.unitPrice;
  const uint32_t missingRounds = static_cast<uint32_t>(figures.missing);
  if (figures.unitPrice == 0) {
    figures.affordable = missingRounds;
  } else if (balance <= 0) {
    figures.affordable = 0;
  } else {
    const double rounds = std::trunc(static_cast<double>(balance) / figures.unitPrice);
    figures.affordable = rounds >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(rounds);
  }
  // With 30 rounds of room, 12 held and a price of 4, 18 are missing; a balance of 50 affords 12,
  // so the target is 24. The sum cannot pass the maximum.
  figures.target = figures.current + std::min(missingRounds, figures.affordable);
  return figures;
}

uint64_t ServiceValue(uint64_t price, float factor) {
  if (!std::isfinite(factor) || factor <= 0.0f) return 0;
  return service_cost_detail::Truncate(static_cast<long double>(price) * factor);
}

RepairFigures PaintRepair(float wear, int64_t balance) {
  // A wear that is not finite counts as no wear, so the paint reads as intact; the same input as
  // hull or module health counts as 0, a full repair.
  const float w = service_cost_detail::Health01(wear);
  RepairFigures figures;
  figures.health = 1.0f - w;
  figures.fullCost = 100;
  figures.costUnit = 10;
  const long double part = 100.0L * w;
  figures.charge = service_cost_detail::Truncate(part);
  const long double divisor = std::ceil(part);
  figures.reach =
      divisor > 0.0L ? static_cast<float>(static_cast<long double>(balance) / divisor + figures.health) : 1.0f;
  return figures;
}

RepairFigures HullRepair(float health, uint64_t shipValue, int64_t balance) {
  return service_cost_detail::Repair(service_cost_detail::Health01(health), shipValue, balance);
}

RepairFigures ModuleRepair(float health, uint64_t moduleValue, int64_t balance) {
  // A health of 0.759 is listed as 0.75, and the cost follows the listed figure.
  const float listed = std::floor(service_cost_detail::Health01(health) * 100.0f) * 0.01f;
  return service_cost_detail::Repair(listed, std::max<uint64_t>(moduleValue, 10), balance);
}
