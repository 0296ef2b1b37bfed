/*
 * Checks group records built word by word in the resource arena, without a pack file. Pointers
 * inside a record are arena offsets, so parts are placed from the inside out: texts, then entries,
 * then the record that names them. The cases cover slot positions by mode and kind, the search for
 * entries and free slots, and the reasons given for records that reach outside their block or hold
 * numbers that are not finite.
 */
#include "game/ai_groups/group_resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "tests/support/arena_data_block.h"

namespace group_resources_test {

using Words = std::vector<uint32_t>;

class GroupResourcesTest : public ArenaDataTest {
 protected:
  uint32_t At(const void* placed) const { return ResourceArena::Get()->OffsetOf(placed); }
  ResourceBlock Block() const { return {Span().start, Span().bytes}; }
  // A formation of one entry for the role.
  const FormationData* Formation(uint32_t mode, uint32_t kind, float s, float d, uint32_t hasMax = 0, uint32_t max = 0,
                                 float ox = 0, float oy = 0, float oz = 0) {
    // Nine words in the entry's order: role, kind, two distances, three offsets, the flag for a
    // maximum and the maximum. The record around it has three: mode, offset of the entries and
    // their count.
    const uint32_t entry =
        At(Place({Text("Escort"), kind, Bits(s), Bits(d), Bits(ox), Bits(oy), Bits(oz), hasMax, max}));
    return reinterpret_cast<const FormationData*>(Place({mode, entry, 1}));
  }
  static void ExpectAt(const FormationData& f, int32_t slot, float x, float y, float z) {
    const oVector4 p = FormationSlotPosition(f, *f.entries.Get(), slot);
    EXPECT_NEAR(p.x(), x, 1e-4f) << "slot " << slot;
    EXPECT_NEAR(p.y(), y, 1e-4f) << "slot " << slot;
    EXPECT_NEAR(p.z(), z, 1e-4f) << "slot " << slot;
  }
};

TEST_F(GroupResourcesTest, SlotsFollowTheLayoutOfTheModeAndKind) {
  {
    SCOPED_TRACE("two columns");
    // Slots fill in pairs: x alternates between -5 and 5, and z drops by 10 after slot 1.
    const FormationData& f = *Formation(0, 2, 10, 5);
    ExpectAt(f, 0, -5, 0, 0);
    ExpectAt(f, 1, 5, 0, 0);
    ExpectAt(f, 2, -5, 0, -10);
    ExpectAt(f, 3, 5, 0, -10);
  }
  {
    SCOPED_TRACE("a line behind, with an offset");
    // Three steps of 20 behind give -60; the offset's 3 makes it -57.
    const FormationData& f = *Formation(0, 1, 20, 0, 0, 0, 1, 2, 3);
    ExpectAt(f, 0, 1, 2, 3);
    ExpectAt(f, 3, 1, 2, -57);
  }
  {
    SCOPED_TRACE("a wedge");
    // Row r holds r + 1 slots, lies r x 8.660254 back and starts at x = -5r. Slot 5 is the third
    // of row 2, at -10 + 2 x 10 = 10.
    const FormationData& f = *Formation(1, 4, 10, 0);
    ExpectAt(f, 0, 0, 0, 0);
    ExpectAt(f, 1, -5, 0, -8.660254f);
    ExpectAt(f, 2, 5, 0, -8.660254f);
    ExpectAt(f, 3, -10, 0, -17.320508f);
    ExpectAt(f, 5, 10, 0, -17.320508f);
  }
  {
    SCOPED_TRACE("a chevron");
    // The second distance moves the tip forward to 30, and the rows fall back from there.
    const FormationData& f = *Formation(1, 5, 10, 30);
    ExpectAt(f, 0, 0, 0, 30);
    ExpectAt(f, 1, -5, 0, 30 - 8.660254f);
    ExpectAt(f, 2, 5, 0, 30 - 8.660254f);
    ExpectAt(f, 3, -10, 0, 30 - 17.320508f);
  }
  {
    SCOPED_TRACE("kinds a mode has no rule for");
    // Without a rule the slot falls back to the bare offset: 7 here, 0 in the next two.
    ExpectAt(*Formation(0, 4, 10, 5, 0, 0, 7, 0, 0), 3, 7, 0, 0);
    ExpectAt(*Formation(1, 1, 10, 5), 3, 0, 0, 0);
    ExpectAt(*Formation(3, 0, 10, 5), 3, 0, 0, 0);
  }
}

TEST_F(GroupResourcesTest, SpheresSpreadTheirMaximumOverRingsAndAMaximumOfOneStaysAtTheOffset) {
  // m = 8: j = 2 (the smallest divisor not below the root 2), four rings
  // of two from the bottom up.
  const FormationData& f = *Formation(2, 0, 100, 0, 0, 8);
  // Slot / 2 is the ring, slot % 2 the place in it. Rings rise from the bottom by 45 degrees:
  // slots 0 and 1 share the pole, slot 2 lies at 100 x cos 45 degrees = 70.710678, and slot 5 is
  // half a turn round the equator at x = -100. The flag for a maximum is 0, yet the maximum still
  // shapes the sphere.
  ExpectAt(f, 0, 0, -100, 0);
  ExpectAt(f, 1, 0, -100, 0);
  ExpectAt(f, 2, 70.710678f, -70.710678f, 0);
  ExpectAt(f, 5, -100, 0, 0);
  for (int32_t slot = 0; slot < 8; ++slot) {
    const oVector4 p = FormationSlotPosition(f, *f.entries.Get(), slot);
    EXPECT_NEAR(std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z()), 100.0f, 1e-3f) << slot;
  }
  // m = 7 is prime: j = 7, one ring at the bottom.
  const FormationData& prime = *Formation(2, 0, 10, 0, 0, 7);
  ExpectAt(prime, 3, 0, -10, 0);
  for (uint32_t max : {0u, 1u}) {
    const FormationData& one = *Formation(2, 0, 50, 0, 1, max, 4, 5, 6);
    ExpectAt(one, 0, 4, 5, 6);
    ExpectAt(one, 3, 4, 5, 6);
  }
  const oMatrix44 t = FormationSlotTransform(f, *f.entries.Get(), 0);
  EXPECT_EQ(t.rows[0].x(), 1.0f);
  EXPECT_EQ(t.rows[2].z(), 1.0f);
  EXPECT_NEAR(t.translation.y(), -100.0f, 1e-4f);
}

TEST_F(GroupResourcesTest, EntriesAreFoundByExactRoleAndSlotsAreTheSmallestFree) {
  const uint32_t escortName = Text("Escort");
  const uint32_t leadName = Text("Lead");
  // Two entries back to back, nine words apart. Escort has a maximum of 3; Lead's flag is 0, so
  // its maximum of 0 sets no limit.
  const uint32_t entries = At(Place({escortName, 2, Bits(10), Bits(5), 0, 0, 0, 1, 3,  //
                                     leadName, 0, Bits(10), 0, 0, 0, 0, 0, 0}));
  const auto* f = reinterpret_cast<const FormationData*>(Place({0, entries, 2}));
  EXPECT_EQ(FindFormationEntry(*f, "Escort"), f->entries.Get());
  EXPECT_EQ(FindFormationEntry(*f, "Lead"), f->entries.Get() + 1);
  // Roles must match in case and full length, unlike the names of formations in a catalogue.
  EXPECT_EQ(FindFormationEntry(*f, "escort"), nullptr);
  EXPECT_EQ(FindFormationEntry(*f, "Escor"), nullptr);
  EXPECT_EQ(FindFormationEntry(*f, "Capital"), nullptr);
  std::set<int32_t> used = {0, 2};
  // Captures the set by reference, so the slot inserted below is seen too.
  const auto taken = [&](int32_t i) { return used.count(i) != 0; };
  EXPECT_EQ(FirstFreeFormationSlot(*f->entries.Get(), taken), 1);
  used.insert(1);
  EXPECT_EQ(FirstFreeFormationSlot(*f->entries.Get(), taken), -1);  // the maximum is 3
  EXPECT_EQ(FirstFreeFormationSlot(f->entries.Get()[1], taken), 3);
}

TEST_F(GroupResourcesTest, GroupMembersReadInPlaceAndBadRecordsAreRefusedWithTheirReason) {
  // Customisation records are reached in two steps: the entry points at an array of offsets, and
  // those point at the records.
  const uint32_t customiser = At(Place({0x12345678u, 9}));
  const uint32_t customisers = At(Place({customiser}));
  const Words good = {Text("StandInFighter"), customisers, Text("Escort"), 2, 1, 1};
  const auto* entries = reinterpret_cast<const GroupMembersEntry*>(Place(good));
  const auto* data = reinterpret_cast<const GroupMembersData*>(Place({At(entries), 1}));
  EXPECT_EQ(CheckGroupMembers(data, Block()), nullptr);
  EXPECT_STREQ(data->entries.Get()->shipName.Get(), "StandInFighter");
  EXPECT_EQ(data->entries.Get()->memberCount, 2u);
  EXPECT_EQ(data->entries.Get()->optional, 1u);
  EXPECT_EQ(*data->entries.Get()->customisers.Get()[0].Get(), 0x12345678u);

  struct Case {
    const char* name;
    Words entry;
    uint32_t count;
    const char* reason;
  };
  // The first address after the block.
  const uint32_t outside = ResourceArena::Get()->OffsetOf(Span().start + Span().bytes);
  // A case breaks one thing and leaves the rest valid, so the reason must come from that fault. In
  // the last, 0x20000000 entries of 24 bytes make 0x300000000 bytes, whose low 32 bits are 0: a
  // product cut to 32 bits would pass for an empty array.
  const Case cases[] = {
      {"no ship name", {0, 0, Text("Escort"), 1, 0, 0}, 1, "a ship name does not end inside the block"},
      {"no role", {Text("A"), 0, 0, 1, 0, 0}, 1, "a role does not end inside the block"},
      {"customisers past the block",
       {Text("A"), customisers, Text("B"), 1, 0, 0x10000000u},
       1,
       "customisation records outside the block"},
      {"a customiser outside",
       {Text("A"), At(Place({outside})), Text("B"), 1, 0, 1},
       1,
       "a customisation record lies outside the block"},
      {"a count past the block", {Text("A"), 0, Text("B"), 1, 0, 0}, 0x20000000u, "entries outside the block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* bad = reinterpret_cast<const GroupMembersData*>(Place({At(Place(c.entry)), c.count}));
    const char* reason = CheckGroupMembers(bad, Block());
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, c.reason);
  }
  // Admit keeps its outcome in two ways: Passed asks by record address, RefusalOf by item name.
  GroupResourceType type(GroupResourceType::Kind::kGroupMembers);
  EXPECT_STREQ(type.Name(), "GroupMembers");
  EXPECT_TRUE(type.Admit("Wing", data, Block()));
  EXPECT_TRUE(type.Passed(data));
  const auto* bad = reinterpret_cast<const GroupMembersData*>(Place({At(Place(cases[0].entry)), 1}));
  EXPECT_FALSE(type.Admit("Broken", bad, Block()));
  EXPECT_FALSE(type.Passed(bad));
  EXPECT_EQ(type.RefusalOf("Broken"), "a ship name does not end inside the block");
}

TEST_F(GroupResourcesTest, FormationsWithDistancesThatAreNotFiniteAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A sound formation passes first, so the refusals below are not the answer to everything.
  EXPECT_EQ(CheckFormationData(Formation(1, 4, 10, 0), Block()), nullptr);
  struct Case {
    const FormationData* formation;
    const char* reason;
  };
  // The fourth record claims three entries at a null offset; the fifth has an entry of zero words,
  // so its role is null.
  const Case cases[] = {
      {Formation(1, 4, nan, 0), "a distance is not finite"},
      {Formation(0, 2, 10, inf), "a distance is not finite"},
      {Formation(0, 2, 10, 5, 0, 0, 0, -inf, 0), "an offset is not finite"},
      {reinterpret_cast<const FormationData*>(Place({0, 0, 3})), "entries outside the block"},
      {reinterpret_cast<const FormationData*>(Place({0, At(Place({0, 0, 0, 0, 0, 0, 0, 0, 0})), 1})),
       "a role does not end inside the block"},
  };
  for (const Case& c : cases) {
    const char* reason = CheckFormationData(c.formation, Block());
    ASSERT_NE(reason, nullptr) << c.reason;
    EXPECT_STREQ(reason, c.reason);
  }
  // A record that begins inside the block but does not fit in it.
  EXPECT_STREQ(CheckFormationData(Span().start + Span().bytes - 8, Block()), "the record lies outside its block");
  GroupResourceType type(GroupResourceType::Kind::kFormationData);
  EXPECT_STREQ(type.Name(), "FormationData");
  EXPECT_FALSE(type.Admit("Wedge", cases[0].formation, Block()));
}

}  // namespace group_resources_test
