/*
 * Keeps per body slot the display facts that change only with the system's body stamp, so that the
 * orbit display need not work them out each frame. Refresh compares system and stamp and rebuilds
 * the whole table on a difference; KindRules supplies the kind's part of the flags.
 */
#include "game/travel/supercruise/orbit_body_table.h"

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/travel/supercruise/orbit_display_rules.h"

namespace supercruise {

uint8_t OrbitBodyTable::KindRules(uint32_t kind) {
  switch (kind) {
    case kBodyStar:
      return OrbitTableEntry::kMarker;
    case kBodyPlanet:
      return OrbitTableEntry::kMarker | OrbitTableEntry::kOrbit;
    case kBodyStation:
      return OrbitTableEntry::kMarker | OrbitTableEntry::kStation;
    case kBodyCluster:
      return OrbitTableEntry::kOrbit;
    default:
      return 0;
  }
}

bool OrbitBodyTable::Refresh(const StarSystem& system) {
  const uint64_t stamp = system.BodyChanges();
  if (system_ == &system && stamp_ == stamp) return false;
  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  // Starts each slot from the defaults, so a slot without a body keeps rules 0 and parent -1,
  // which the display reads as nothing to show.
  entries_.assign(table.Count(), OrbitTableEntry{});
  for (uint32_t i = 0; i < table.Count(); ++i) {
    const SystemBody* body = table[i].body;
    if (body == nullptr) continue;
    OrbitTableEntry& entry = entries_[i];
    entry.rules = KindRules(body->Kind());
    if (const SystemBody* parent = body->Parent()) entry.parent = parent->TableIndex();
    const Orbit& orbit = body->GetOrbit();
    // kAxis and kEllipse are set independently, because the axis length alone does not decide
    // whether an ellipse could be made.
    if (orbit.semiMajorAxis > 0.0) entry.rules |= OrbitTableEntry::kAxis;
    if (OrientedOrbitEllipse(orbit.semiMajorAxis, orbit.eccentricity, orbit.orientation, &entry.ellipse)) {
      entry.rules |= OrbitTableEntry::kEllipse;
    }
  }
  system_ = &system;
  stamp_ = stamp;
  return true;
}

OrbitBodyVisibility BodyVisibility(const SystemBody& body, bool known) {
  return OrbitBodyTable::Visibility(OrbitBodyTable::KindRules(body.Kind()), body, known);
}

}  // namespace supercruise
