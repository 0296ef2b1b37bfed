// The contact relation rule and the relation a ping gives each kind.
#include <gtest/gtest.h>

#include "game/radar/contact_relation.h"

namespace {

constexpr float kUnresolved = contact_relation::kUnresolved;

// The starting point of the cases: facts that pass the early checks and show no hostility, so the
// relation is the standing itself. Each case then changes one fact.
RelationFacts Neutral(float standing = 10.0f) {
  RelationFacts x;
  x.goingLive = true;
  x.hasRelations = true;
  x.ownStanding = standing;
  return x;
}

// Checks the order of the rule. Not going live or having no relations leaves it unresolved;
// hostility from either side gives -100, unless the selected target is shared; otherwise the
// standing of 10 comes through.
TEST(ContactRelation, TheRuleInItsOrder) {
  struct Case {
    const char* what;
    RelationFacts x;
    float relation;
  };
  RelationFacts notLive = Neutral();
  notLive.goingLive = false;
  RelationFacts noRelations = Neutral();
  noRelations.hasRelations = false;
  RelationFacts theyHate = Neutral();
  theyHate.hostileTowardsOwn = true;
  RelationFacts weHate = Neutral();
  weHate.ownHostileTowards = true;
  // Starts from a hostile subject on purpose: from a neutral one, the result of 10 would not show
  // which fact won.
  RelationFacts sharing = theyHate;  // sharing the selected target wins over hostility
  sharing.sharesSelectedTarget = true;
  const Case cases[] = {
      {"not live", notLive, kUnresolved},
      {"no relations", noRelations, kUnresolved},
      {"neutral", Neutral(), 10.0f},
      {"hostile towards us", theyHate, -100.0f},
      {"we are hostile towards it", weHate, -100.0f},
      {"shares our target", sharing, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An exact comparison, good here because the results are passed through or fixed. It also
    // needs kUnresolved to be a number equal to itself, which NaN is not.
    EXPECT_EQ(ContactRelation(c.x), c.relation);
  }
}

// Checks what each kind adds before the common rule is asked. The fixed answers are 0 and -100,
// and the rule answers with the standing.
TEST(ContactRelation, EachKindsRelation) {
  struct Case {
    const char* what;
    ItemRelationFacts item;
    float relation;
  };
  // Uses a standing of 30, unlike 0, -100 and the 10 of the other test, so a result of 30 proves
  // that the subject's facts went through the rule.
  auto make = [](ContactKind kind, auto change) {
    ItemRelationFacts item;
    item.kind = kind;
    item.subject = Neutral(30.0f);
    change(item);
    return item;
  };
  // For cases that rest on the defaults of ItemRelationFacts: a drone changed by nothing has no
  // known owner and stays unresolved.
  const auto none = [](ItemRelationFacts&) {};
  const Case cases[] = {
      {"ship at raw 0.9: unresolved", make(ContactKind::kShip, [](ItemRelationFacts& i) { i.raw = 0.9f; }),
       kUnresolved},
      {"ship at raw 1: the rule", make(ContactKind::kShip, [](ItemRelationFacts& i) { i.raw = 1.0f; }), 30.0f},
      {"missile without its interface", make(ContactKind::kMissile, none), 0.0f},
      {"missile whose launcher is gone", make(ContactKind::kMissile, [](ItemRelationFacts& i) { i.hasMissile = true; }),
       -100.0f},
      {"missile on us",
       make(ContactKind::kMissile, [](ItemRelationFacts& i) { i.hasMissile = i.launcherValid = i.targetsOwn = true; }),
       -100.0f},
      {"missile on one of our modules",
       make(ContactKind::kMissile,
            [](ItemRelationFacts& i) { i.hasMissile = i.launcherValid = i.targetParentIsOwn = true; }),
       -100.0f},
      {"missile of a neutral launcher",
       make(ContactKind::kMissile, [](ItemRelationFacts& i) { i.hasMissile = i.launcherValid = true; }), 30.0f},
      {"drone on us", make(ContactKind::kDrone, [](ItemRelationFacts& i) { i.targetsOwn = true; }), -100.0f},
      {"drone of a known owner", make(ContactKind::kDrone, [](ItemRelationFacts& i) { i.ownerParentKnown = true; }),
       30.0f},
      {"drone of an unknown owner", make(ContactKind::kDrone, none), kUnresolved},
      {"other", make(ContactKind::kOther, none), 0.0f},
      {"an unknown kind", make(static_cast<ContactKind>(9), none), kUnresolved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ItemRelation(c.item), c.relation);
  }
}

}  // namespace
