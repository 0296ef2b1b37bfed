#include "game/radar/contact_relation.h"

float ContactRelation(const RelationFacts& x) {
  if (!x.goingLive || !x.hasRelations) return contact_relation::kUnresolved;
  if (x.sharesSelectedTarget) return x.ownStanding;
  if (x.hostileTowardsOwn || x.ownHostileTowards) return contact_relation::kForcedHostile;
  return x.ownStanding;
}

float ItemRelation(const ItemRelationFacts& item) {
  switch (item.kind) {
    case ContactKind::kShip:
      return item.raw >= 1.0f ? ContactRelation(item.subject) : contact_relation::kUnresolved;
    case ContactKind::kMissile:
      if (!item.hasMissile) return contact_relation::kDefault;
      if (item.targetsOwn || item.targetParentIsOwn || !item.launcherValid) return contact_relation::kForcedHostile;
      return ContactRelation(item.subject);
    case ContactKind::kDrone:
      if (item.targetsOwn) return contact_relation::kForcedHostile;
      return item.ownerParentKnown ? ContactRelation(item.subject) : contact_relation::kUnresolved;
    case ContactKind::kOther:
      return contact_relation::kDefault;
  }
  return contact_relation::kUnresolved;
}
