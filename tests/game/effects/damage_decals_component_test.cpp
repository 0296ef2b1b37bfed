/*
 * Exercises the single-decal half of DamageDecalsService: reading settings, placing hits in an
 * owner's ring and producing the instances to draw. The fixture loads settings and sets the ring
 * count, then Hit sends a mark along a fixed direction to an owner, which counts the notifications
 * it gets. Tests look at the same state from two sides, the ring found by RingOf and the instances
 * from DrawKind. Sharing of the limited rings goes by the owners' distance, and the shutdown check
 * passes once no owner holds marks.
 */
#include "game/effects/damage_decals_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/objects/readiness_reporter.h"

namespace damage_decals_test {

// The middle of every float range and a fixed integer.
class MiddleRandom final : public IDecalRandom {
 public:
  float Uniform(float low, float high) override { return 0.5f * (low + high); }
  // The result is capped at bound - 1, and a bound of 0 is handled apart because the unsigned
  // subtraction would wrap. With the default cell and four atlas cells the answer is 3.
  uint32_t Below(uint32_t bound) override { return bound > 0 ? std::min(cell, bound - 1) : 0; }
  uint32_t cell = 3;
};

// Counts its notifications, which lets a test tell a newly added mark from one that merged into an
// existing mark.
class Owner final : public DamageDecalOwner {
 public:
  explicit Owner(float x, uint32_t kind = 0) : x_(x), kind_(kind) {}
  void GetDecalTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(x_, 0.0f, 0.0f, 1.0f);
  }
  uint32_t DecalKind() const override { return kind_; }
  void OnSingleDecalAdded() override { ++added; }
  int added = 0;

 private:
  float x_;
  uint32_t kind_;
};

// Eight header bytes, then per kind: min, max, merge, two names, cells, two
// names.
std::vector<uint8_t> Data(float minimum, float maximum, float merge, uint16_t cells) {
  std::vector<uint8_t> bytes(DamageDecalsService::kDataBytes, 0);
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
    // Sizes and merge threshold fill the first 12 bytes of the record, the cell count sits at byte
    // 20, and the names stay zero.
    uint8_t* record = bytes.data() + 8 + 32 * k;
    std::memcpy(record, &minimum, 4);
    std::memcpy(record + 4, &maximum, 4);
    std::memcpy(record + 8, &merge, 4);
    std::memcpy(record + 20, &cells, 2);
  }
  return bytes;
}

// The service is built with the address of random, so random has to come first among the members.
// With the default bounds of 1 and 3 each mark gets size 2, and a merge threshold of 1 keeps
// repeated hits apart.
struct DecalsFixture {
  MiddleRandom random;
  DamageDecalsService decals{&random};

  explicit DecalsFixture(float merge = 1.0f, float minimum = 1.0f, float maximum = 3.0f, uint32_t rings = 4) {
    const std::vector<uint8_t> data = Data(minimum, maximum, merge, 4);
    EXPECT_TRUE(decals.ReadSettings(data.data(), data.size(), "Decals"));
    decals.SetQuality(rings, true);
  }
  // The y argument sets the direction of the hit's normal: 1 for a hit from above and -1 for one
  // from the opposite side.
  void Hit(Owner* owner, float x, float y = 1.0f) {
    decals.AddSingleDamageDecal(oVector4(x, 0, 0, 1), oVector4(0, y, 0, 0), oVector4(1, 0, 0, 0), owner);
  }
};

}  // namespace damage_decals_test

using damage_decals_test::DecalsFixture;
using damage_decals_test::Owner;

TEST(DamageDecalsTest, ConstructionDataIsReadPerKindAndBadDataIsRefused) {
  damage_decals_test::MiddleRandom random;
  DamageDecalsService decals(&random);
  std::vector<uint8_t> data = damage_decals_test::Data(0.5f, 2.0f, 0.25f, 9);
  ASSERT_TRUE(decals.ReadSettings(data.data(), data.size(), "Decals"));
  EXPECT_EQ(decals.Settings(3).sizeMaximum, 2.0f);
  EXPECT_EQ(decals.Settings(3).mergeThreshold, 0.25f);
  EXPECT_EQ(decals.Settings(3).atlasCells, 9u);
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
  };
  const Case bad[] = {{"short", std::vector<uint8_t>(100, 0)},
                      {"NaN size", damage_decals_test::Data(std::numeric_limits<float>::quiet_NaN(), 1, 1, 4)},
                      {"no atlas cells", damage_decals_test::Data(1, 2, 1, 0)}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.label);
    // The same service has already accepted good settings, so this also shows that a refusal does
    // not leave it drawing with the earlier ones.
    EXPECT_FALSE(decals.ReadSettings(c.bytes.data(), c.bytes.size(), "Decals"));
    // Refused data draws nothing.
    decals.SetQuality(1, true);
    Owner owner(0);
    decals.AddSingleDamageDecal(oVector4(0, 0, 0, 1), oVector4(0, 1, 0, 0), oVector4(1, 0, 0, 0), &owner);
    EXPECT_EQ(owner.added, 0);
  }
}

TEST(DamageDecalsTest, TheThirtySixthDecalOverwritesTheFirst) {
  DecalsFixture f;
  Owner owner(0);
  // Hits 10 apart with merging off, so each takes a slot of its own. The ring has 35: the last
  // hit, at x 350, lands in slot 0 while slot 1 keeps x 10.
  for (int i = 0; i < 36; ++i) f.Hit(&owner, static_cast<float>(10 * i));
  const SingleDecalRing* ring = f.decals.RingOf(&owner);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->decals[0].position[0], 350.0f);
  EXPECT_EQ(ring->decals[1].position[0], 10.0f);
  EXPECT_EQ(ring->next, 1u);
  // Notifications count hits added, overwritten ones included, so 36 here against 35 marks drawn.
  EXPECT_EQ(owner.added, 36);
  EXPECT_EQ(f.decals.DrawKind(0).size(), 35u);
}

TEST(DamageDecalsTest, SizesAndMergingFollowTheKindSettings) {
  struct Case {
    const char* label;
    float merge, minimum, maximum;
    float size;
    uint32_t decals;  // after two hits at one point
  };
  const Case cases[] = {{"equal bounds give size 1", 1.0f, 2.0f, 2.0f, 1.0f, 2},
                        {"a random size between the bounds", 1.0f, 1.0f, 3.0f, 2.0f, 2},
                        {"merge 0.5: the same hit renews", 0.5f, 1.0f, 3.0f, 2.0f, 1},
                        {"merge 1.0: every hit adds", 1.0f, 1.0f, 3.0f, 2.0f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DecalsFixture f(c.merge, c.minimum, c.maximum);
    Owner owner(0);
    f.Hit(&owner, 5.0f);
    // Puts 0.25 between the two hits, so a renewed mark can be told from an untouched one by its
    // time.
    f.decals.FrameUpdate(0.25f);
    f.Hit(&owner, 5.0f);
    const SingleDecalRing* ring = f.decals.RingOf(&owner);
    // Equal bounds of 2 and 2 give size 1 and not 2: the bounds are used for a size just when they
    // differ, as in 1 to 3 giving 2.
    EXPECT_EQ(ring->decals[0].size, c.size);
    uint32_t active = 0;
    for (const SingleDamageDecal& d : ring->decals) active += d.active;
    EXPECT_EQ(active, c.decals);
    // On a merge the old mark takes the new time and the owner is not notified again.
    if (c.decals == 1) {
      EXPECT_EQ(ring->decals[0].time, 0.25f);
      EXPECT_EQ(owner.added, 1);
    }
  }
  // A hit from the opposite side never merges.
  DecalsFixture f(0.5f);
  Owner owner(0);
  f.Hit(&owner, 5.0f, 1.0f);
  f.Hit(&owner, 5.0f, -1.0f);
  // Even at threshold 0.5 and the same position, the opposed normals make two entries, so the next
  // write goes to slot 2.
  EXPECT_EQ(f.decals.RingOf(&owner)->next, 2u);
}

TEST(DamageDecalsTest, InstancesCarryTheBasisAtlasCellAndAge) {
  DecalsFixture f;
  Owner owner(10.0f);
  f.Hit(&owner, 1.0f);
  f.decals.FrameUpdate(0.5f);
  const std::vector<SingleDecalInstance> drawn = f.decals.DrawKind(0);
  ASSERT_EQ(drawn.size(), 1u);
  // Size 2, angle 0: X, Y and Z of the hit scaled, then the owner-space
  // position moved by the owner.
  const float rows[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 11, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(drawn[0].rows[i], rows[i], 1e-5f) << i;
  // Four cells make a 2 x 2 atlas; cell 3 is the second of the second row.
  const float atlas[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(drawn[0].atlas[i], atlas[i]);
  EXPECT_EQ(drawn[0].age[0], 0.5f);
  // The second value is the owner's x position, not a time; the first is the 0.5 that passed since
  // the hit.
  EXPECT_EQ(drawn[0].age[1], 10.0f);
  EXPECT_TRUE(f.decals.DrawKind(1).empty());
}

TEST(DamageDecalsTest, WithOneRingTheFartherOwnerLosesItsMarks) {
  struct Case {
    const char* label;
    float firstAt;
    bool taken;
  };
  const Case cases[] = {{"first away from the camera", 50.0f, true}, {"first at the camera", 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DecalsFixture f(1.0f, 1.0f, 3.0f, 1);
    // The distances are 50 against 5, then 0 against 5. In the second case the newcomer is the
    // farther one and gets no ring, so its hit leaves no mark.
    Owner first(c.firstAt), second(5.0f);
    f.Hit(&first, 0.0f);
    f.Hit(&second, 0.0f);
    EXPECT_EQ(f.decals.RingOf(&first) == nullptr, c.taken);
    EXPECT_EQ(f.decals.RingOf(&second) != nullptr, c.taken);
    EXPECT_EQ(f.decals.RingsInUse(), 1u);
    EXPECT_EQ(f.decals.DrawKind(0).size(), 1u);
  }
}

TEST(DamageDecalsTest, ShrinkingThePoolKeepsTheNearestOwners) {
  DecalsFixture f;
  // Distances 40, 10, 30 and 20: a pool of two keeps the second and fourth owners, which are
  // neither first nor last as a pair.
  Owner owners[4] = {Owner(40), Owner(10), Owner(30), Owner(20)};
  for (Owner& o : owners) f.Hit(&o, 0.0f);
  f.decals.SetQuality(2, true);
  EXPECT_EQ(f.decals.Rings().size(), 2u);
  EXPECT_EQ(f.decals.RingsInUse(), 2u);
  EXPECT_EQ(f.decals.RingOf(&owners[0]), nullptr);
  EXPECT_EQ(f.decals.RingOf(&owners[2]), nullptr);
  ASSERT_NE(f.decals.RingOf(&owners[1]), nullptr);
  // Checks that looking up a kept owner leads to a ring that names that same owner after the pool
  // was rebuilt.
  EXPECT_EQ(f.decals.RingOf(&owners[1])->owner, &owners[1]);
  EXPECT_EQ(f.decals.RingOf(&owners[3])->owner, &owners[3]);
  // Turned off by the quality level: nothing is added or drawn.
  f.decals.SetQuality(2, false);
  // The count stays at 1 from the earlier hit, since a hit while decals are off does not notify
  // the owner.
  f.Hit(&owners[1], 3.0f);
  EXPECT_EQ(owners[1].added, 1);
  EXPECT_TRUE(f.decals.DrawKind(0).empty());
}

TEST(DamageDecalsTest, ShutdownWaitsForOwnersKindByKind) {
  DecalsFixture f;
  // Kind 2 shows up as the index in the expected container name, so the wait points to the kind
  // still in use.
  Owner owner(5.0f, 2);
  f.Hit(&owner, 0.0f);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(f.decals.ShutdownReady(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for container 'm_decals[ 2 ].m_singleDamageDecals' with 1 element.");
  f.decals.RemoveOwner(&owner);
  EXPECT_EQ(f.decals.RingsInUse(), 0u);
  EXPECT_TRUE(f.decals.ShutdownReady(reporter));
}
