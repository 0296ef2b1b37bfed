/*
 * Picks a contact's display category by kind first, then by relation for ships or by jamming for
 * missiles and drones.
 */
#include "game/interfaces/sensor_contacts.h"

namespace {

ContactCategory EcmCategory(bool ecmJammed, float distance, float ecmRange) {
  // The bound is strict: a contact exactly at ecmRange stays kWeapon.
  return ecmJammed && distance < ecmRange ? ContactCategory::kJammedWeapon : ContactCategory::kWeapon;
}

}  // namespace

ContactCategory ClassifyContactValue(ContactKind kind, float relation, bool handleValid, bool munitionFlag,
                                     bool ecmJammed, float distance, float ecmRange) {
  switch (kind) {
    case ContactKind::kShip:
      // kUnresolved is the largest float, so tested later it would pass as allied.
      if (relation == contact_relation::kUnresolved) return ContactCategory::kUnresolvedShip;
      if (IsHostileRelation(relation)) return ContactCategory::kHostileShip;
      // Highest threshold first: 85 is allied, exactly 80 is friendly, exactly 25 or -50 is
      // neutral.
      if (relation > contact_relation::kAllied) return ContactCategory::kAlliedShip;
      if (relation > contact_relation::kFriendly) return ContactCategory::kFriendlyShip;
      return ContactCategory::kNeutralShip;
    case ContactKind::kMissile:
      if (handleValid && munitionFlag) return EcmCategory(ecmJammed, distance, ecmRange);
      return ContactCategory::kWeapon;
    case ContactKind::kDrone:
      return handleValid ? EcmCategory(ecmJammed, distance, ecmRange) : ContactCategory::kOtherContact;
    case ContactKind::kOther:
      break;
  }
  return ContactCategory::kOtherContact;
}
