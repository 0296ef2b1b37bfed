/*
 * Gathers plain facts from live objects first, then decides relations from those facts alone, so
 * the decisions need no interface. The order of the tests is the rule: the first one that matches
 * wins.
 */
#include "game/radar/contact_relation.h"

#include "game/interfaces/faction_relations.h"

float ContactRelation(const RelationFacts& x) {
  if (!x.goingLive || !x.hasRelations) return contact_relation::kUnresolved;
  // Tested before hostility, so a hostile object that shares the target keeps its own standing,
  // for example 20 instead of the forced value.
  if (x.sharesSelectedTarget) return x.ownStanding;
  if (x.hostileTowardsOwn || x.ownHostileTowards) return contact_relation::kForcedHostile;
  return x.ownStanding;
}

float ItemRelation(const ItemRelationFacts& item) {
  switch (item.kind) {
    case ContactKind::kShip:
      // A raw value of 0.99 stays unresolved, and so does one that is not a number, since the
      // comparison is then false.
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

RelationFacts GatherRelationFacts(const GameObjectHandle& x, const GameObjectHandle& ownShip,
                                  const IFactionRelations* ownRelations, const ISensorContacts* ownContacts) {
  RelationFacts facts;
  facts.goingLive = x.IsGoingLiveOrLater();
  // An early return leaves the later facts at their defaults, which ContactRelation does not read
  // in that case.
  if (!facts.goingLive) return facts;
  const auto* relations = x.GetInterfacePlain<IFactionRelations>();
  facts.hasRelations = relations != nullptr;
  if (!facts.hasRelations) return facts;
  facts.sharesSelectedTarget = ownContacts != nullptr && ownContacts->SharesSelectedTarget(x);
  facts.hostileTowardsOwn = relations->IsHostileTowards(ownShip);
  if (ownRelations != nullptr) {
    facts.ownHostileTowards = ownRelations->IsHostileTowards(x);
    facts.ownStanding = ownRelations->GetStandingTowards(x);
  }
  return facts;
}
