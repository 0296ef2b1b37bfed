// The relation of an object X as the own ship sees it, and the relation a
// ping gives an item by its kind.
//
// ContactRelation (the contact relation rule):
//   1. X not going live or later, or without faction relations: unresolved
//      (the largest finite float);
//   2. X shares the own ship's selected target: the own standing towards X;
//   3. X hostile towards the own ship, or the own ship hostile towards X:
//      -100 (forced hostile);
//   4. otherwise the own standing towards X.
//
// ItemRelation, by kind:
//   Ship     the rule's relation once the raw strength reached 1, else
//            unresolved;
//   Missile  without its missile interface 0; -100 when it targets the own
//            ship or an object whose parent is the own ship, or when its
//            launcher is gone; else the rule for the launcher;
//   Drone    -100 when it targets the own ship; else the rule for its
//            owner's parent when the owner is valid and has a parent;
//            else unresolved;
//   Other    0 (the standing of factions the table does not hold);
//   any other kind unresolved.
// Pure; the ping job and the contacts component gather the facts.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/sensor_contacts.h"

struct RelationFacts {
  bool goingLive = false;  // X going live or later
  bool hasRelations = false;
  bool sharesSelectedTarget = false;
  bool hostileTowardsOwn = false;  // X's relations say so
  bool ownHostileTowards = false;  // the own ship's relations say so
  float ownStanding = 0.0f;
};

float ContactRelation(const RelationFacts& x);

struct ItemRelationFacts {
  ContactKind kind = ContactKind::kShip;
  float raw = 0.0f;
  RelationFacts subject;  // the ship itself, the launcher, or the drone owner's parent
  bool hasMissile = false;
  bool targetsOwn = false;         // the missile's or drone's target is the own ship
  bool targetParentIsOwn = false;  // the missile's target's parent is the own ship
  bool launcherValid = false;
  bool ownerParentKnown = false;  // the drone's owner is valid and its parent has a handle
};

float ItemRelation(const ItemRelationFacts& item);

class IFactionRelations;
class ISensorContacts;

// The facts of the contact relation rule for object x as the own ship sees
// it, read from x's and the own ship's interfaces (own relations and own
// contacts may be null: a standing of 0, nothing hostile, no shared
// target).
RelationFacts GatherRelationFacts(const GameObjectHandle& x, const GameObjectHandle& ownShip,
                                  const IFactionRelations* ownRelations, const ISensorContacts* ownContacts);
inline float ContactRelationRule(const GameObjectHandle& x, const GameObjectHandle& ownShip,
                                 const IFactionRelations* ownRelations, const ISensorContacts* ownContacts) {
  return ContactRelation(GatherRelationFacts(x, ownShip, ownRelations, ownContacts));
}
