/*
 * Finds the controlling faction through the owner, asks the commander's reputation for the
 * standing with it, and scans the pairs for a factor.
 */
#include "game/stationservices/price_factor.h"

#include "engine/activities/activity_owner.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/reputation.h"

float StandingPriceFactor(const IActivityOwner* owner, const GameObjectHandle& commander, const float* pairs,
                          uint32_t count) {
  if (pairs == nullptr || count == 0) return 1.0f;
  uint64_t faction = ~uint64_t{0};
  uint64_t allegiance = ~uint64_t{0};
  const auto* location = owner != nullptr ? owner->LookupInterface<ILocationInformation>() : nullptr;
  if (location != nullptr) {
    if (const FactionRecordRef controlling = location->GetControllingFaction().controlling.lock()) {
      faction = controlling->id;
      allegiance = controlling->majorFaction;
    }
  }
  const auto* reputation = commander.GetInterface<IReputation>();
  const float standing = reputation != nullptr ? reputation->GetStanding(faction, allegiance) : 0.0f;
  // The comparison is strict, so a standing equal to a threshold moves on: with {0, 1.2}, {10,
  // 1.0}, {50, 0.9} a standing of 10 gives 0.9.
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[2 * i] > standing) return pairs[2 * i + 1];
  }
  return pairs[2 * count - 1];
}
