// The contact category of a contact's value: ships by their relation's
// bands, missiles and drones by their handle, flag and the jamming radius.
#include <gtest/gtest.h>

#include "game/interfaces/sensor_contacts.h"

namespace {

// Both sides of each band edge are pinned: -80 is still hostile and -79.999 neutral, 25 is neutral
// and 25.001 friendly, 80 is friendly and 80.001 allied. Swapping a strict comparison for an
// inclusive one breaks one of these rows.
TEST(ContactCategory, ShipsGoByTheBandsOfTheirRelation) {
  struct Case {
    float relation;
    ContactCategory category;
  };
  const Case cases[] = {
      {contact_relation::kUnresolved, ContactCategory::kUnresolvedShip},
      {contact_relation::kForcedHostile, ContactCategory::kHostileShip},
      {-80.0f, ContactCategory::kHostileShip},
      {-79.999f, ContactCategory::kNeutralShip},
      {-25.0f, ContactCategory::kNeutralShip},  // unfriendly counts as neutral
      {0.0f, ContactCategory::kNeutralShip},
      {25.0f, ContactCategory::kNeutralShip},
      {25.001f, ContactCategory::kFriendlyShip},
      {80.0f, ContactCategory::kFriendlyShip},
      {80.001f, ContactCategory::kAlliedShip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relation);
    // Handle, flag and jamming play no part for ships.
    EXPECT_EQ(ClassifyContactValue(ContactKind::kShip, c.relation, true, true, true, 0.0f, 1e9f), c.category);
    // The second call turns the handle, flag and jamming off and shrinks the radius from 1e9 to 0,
    // so a ship result that depended on them could not match in both calls.
    EXPECT_EQ(ClassifyContactValue(ContactKind::kShip, c.relation, false, false, false, 0.0f, 0.0f), c.category);
  }
  EXPECT_TRUE(IsHostileRelation(-80.0f));
  EXPECT_FALSE(IsHostileRelation(-79.9f));
}

TEST(ContactCategory, WeaponsAreJammedOnlyInsideTheRadiusWhileJammed) {
  struct Case {
    const char* what;
    ContactKind kind;
    bool valid;
    bool flag;
    bool jammed;
    float distance;
    ContactCategory category;
  };
  // A missile counts as jammed only with its handle, its flag, jamming and a distance strictly
  // below the radius: 499 of 500 is inside, 500 is not. A drone is jammed even without the flag.
  // With an invalid handle a missile stays a plain weapon, while a drone drops to other contact.
  const Case cases[] = {
      {"missile with its flag, jammed, inside", ContactKind::kMissile, true, true, true, 499.0f,
       ContactCategory::kJammedWeapon},
      {"missile at the radius", ContactKind::kMissile, true, true, true, 500.0f, ContactCategory::kWeapon},
      {"missile, not jammed", ContactKind::kMissile, true, true, false, 10.0f, ContactCategory::kWeapon},
      {"missile without its flag", ContactKind::kMissile, true, false, true, 10.0f, ContactCategory::kWeapon},
      {"missile gone", ContactKind::kMissile, false, true, true, 10.0f, ContactCategory::kWeapon},
      {"drone, jammed, inside", ContactKind::kDrone, true, false, true, 10.0f, ContactCategory::kJammedWeapon},
      {"drone, not jammed", ContactKind::kDrone, true, false, false, 10.0f, ContactCategory::kWeapon},
      {"drone gone", ContactKind::kDrone, false, false, true, 10.0f, ContactCategory::kOtherContact},
      {"other", ContactKind::kOther, true, true, true, 10.0f, ContactCategory::kOtherContact},
      {"unknown kind", static_cast<ContactKind>(7), true, true, true, 10.0f, ContactCategory::kOtherContact},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A relation of -100 would make a ship hostile, so a weapon judged by its relation would show
    // up here as the wrong category.
    EXPECT_EQ(ClassifyContactValue(c.kind, -100.0f, c.valid, c.flag, c.jammed, c.distance, 500.0f), c.category);
  }
}

}  // namespace
