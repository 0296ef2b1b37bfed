/*
 * Binds plain probe objects to the named spheres of hand-built hit layouts and checks which of
 * them the picks return. A test builds records in the resource arena, sets them as the external or
 * internal layout, registers modules by slot name and then picks. Point picks are tested against
 * the external spheres and segment picks against the internal ones, so tests of both set both
 * layouts. Registering comes after the layouts are set, since it is what claims an entry in each.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/ship_modules/module_hit_layout.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

struct Sphere {
  const char* name;
  float x, y, z, r;
};

class HitLayoutTest : public object_test::ObjectWorld {
 protected:
  // A layout record with its entries and names in the arena.
  const ModuleHitLayoutRecord* Layout(const std::vector<Sphere>& spheres) {
    ResourceArena* arena = ResourceArena::Get();
    auto* record = static_cast<ModuleHitLayoutRecord*>(arena->Allocate(sizeof(ModuleHitLayoutRecord)));
    auto* entries = static_cast<ModuleHitLayoutEntry*>(arena->Allocate(sizeof(ModuleHitLayoutEntry) * spheres.size()));
    for (size_t i = 0; i < spheres.size(); ++i) {
      const size_t length = std::strlen(spheres[i].name) + 1;
      char* name = static_cast<char*>(arena->Allocate(length));
      std::memcpy(name, spheres[i].name, length);
      ModuleHitLayoutEntry& e = entries[i];
      // The fill must come before the fields are written, as it covers the whole entry. Code that
      // read a byte it should not would then meet junk instead of a harmless zero.
      std::memset(static_cast<void*>(&e), 0xA5, sizeof e);  // the bytes not read
      e.name = name;
      e.centre[0] = spheres[i].x;
      e.centre[1] = spheres[i].y;
      e.centre[2] = spheres[i].z;
      e.radius = spheres[i].r;
    }
    record->entries = entries;
    record->count = static_cast<uint32_t>(spheres.size());
    return record;
  }
  // The tag just names the probe. The slot name is passed to RegisterModule separately, so it need
  // not match.
  GameObjectHandle Module(const char* tag) {
    GameObjectHandle module = Create(Prototype(tag, {object_test::MakeProbe(tag)}));
    modules_.push_back(module);
    return module;
  }
  std::vector<GameObjectHandle> modules_;
};

TEST_F(HitLayoutTest, ModulesOfOneSlotNameTakeSuccessiveEntriesAndTheInternalCentreWins) {
  ModuleHitLayout layout;
  layout.SetLayout(ModuleHitLayout::kExternal,
                   Layout({{"Gun", 1, 0, 0, 1}, {"Hull", 0, 0, 0, 9}, {"GUN", 2, 0, 0, 1}}));
  layout.SetLayout(ModuleHitLayout::kInternal, Layout({{"gun", 5, 6, 7, 1}}));
  const GameObjectHandle a = Module("a"), b = Module("b"), c = Module("c"), d = Module("d");
  // Slot names match without regard to case: a takes external entry 0 and the internal entry, and
  // the internal centre (5, 6, 7) is returned.
  const oVector4 centreA = layout.RegisterModule(a, oStringA("gun"));
  EXPECT_EQ(centreA.x(), 5.0f);  // internal
  EXPECT_EQ(centreA.z(), 7.0f);
  const oVector4 centreB = layout.RegisterModule(b, oStringA("Gun"));
  EXPECT_EQ(centreB.x(), 2.0f);  // only an external entry was left
  const oVector4 centreC = layout.RegisterModule(c, oStringA("Gun"));
  EXPECT_EQ(centreC.x(), 0.0f);
  EXPECT_EQ(layout.EntryOf(c, ModuleHitLayout::kExternal), -1);
  EXPECT_EQ(layout.RegisterModule(d, oStringA()).x(), 0.0f);  // an empty slot name matches nothing
  EXPECT_EQ(layout.EntryOf(a, ModuleHitLayout::kExternal), 0);
  // The index counts the layout's entries, not the matches: Hull sits at 1, so the second gun is
  // at 2.
  EXPECT_EQ(layout.EntryOf(b, ModuleHitLayout::kExternal), 2);
  // Picks never return a module without a sphere.
  for (int i = 0; i < 50; ++i) {
    const GameObjectHandle picked = layout.PickRandomModule();
    EXPECT_TRUE(picked == a || picked == b);
  }
}

// Registering a module again first frees its entries, so no used bit is
// left behind; a module registered again takes the first free entry.
TEST_F(HitLayoutTest, RegisteringAgainFreesTheEntriesItHeld) {
  ModuleHitLayout layout;
  layout.SetLayout(ModuleHitLayout::kExternal, Layout({{"Gun", 1, 0, 0, 1}, {"Gun", 2, 0, 0, 1}}));
  const GameObjectHandle a = Module("a"), b = Module("b");
  layout.RegisterModule(a, oStringA("Gun"));
  // Were the first claim not released, a would move on to entry 1 or hold both, and b would find
  // no free entry below.
  layout.RegisterModule(a, oStringA("Gun"));
  EXPECT_EQ(layout.SphereCount(ModuleHitLayout::kExternal), 1u);
  EXPECT_EQ(layout.EntryOf(a, ModuleHitLayout::kExternal), 0);
  layout.RegisterModule(b, oStringA("Gun"));
  EXPECT_EQ(layout.EntryOf(b, ModuleHitLayout::kExternal), 1);

  layout.UnregisterModule(a);
  EXPECT_EQ(layout.SphereCount(ModuleHitLayout::kExternal), 1u);
  // The point is 0.5 from the centre of a's sphere, inside its radius of 1, but 1.5 from b's.
  EXPECT_FALSE(layout.PickModuleAtPoint(oVector4(0.5f, 0, 0, 0)).IsSet());  // only a's sphere
  layout.UnregisterModule(b);
  layout.RegisterModule(b, oStringA("Gun"));
  EXPECT_EQ(layout.EntryOf(b, ModuleHitLayout::kExternal), 0);  // a different entry than before
}

TEST_F(HitLayoutTest, APointOnTheSurfaceHitsAndASegmentAtTheRadiusMisses) {
  ModuleHitLayout layout;
  layout.SetLayout(ModuleHitLayout::kExternal, Layout({{"A", 0, 0, 0, 2}}));
  layout.SetLayout(ModuleHitLayout::kInternal, Layout({{"A", 0, 0, 0, 2}}));
  const GameObjectHandle a = Module("a");
  layout.RegisterModule(a, oStringA("A"));
  // The surface belongs to the sphere for a point but not for a segment: at distance 2 from a
  // sphere of radius 2, the point hits and the segment misses. The last segment would pass through
  // the centre if it were extended backwards; it misses because its nearest point is its start, 3
  // away. The segment of no length must not divide by its squared length of 0.
  const struct {
    oVector4 start, end;
    bool point, segment;
  } cases[] = {
      {oVector4(2, 0, 0, 0), oVector4(2, 5, 0, 0), true, false},        // surface; segment at distance r
      {oVector4(2.001f, 0, 0, 0), oVector4(-5, 0, 0, 0), false, true},  // outside; segment through
      {oVector4(0, 0, 1, 0), oVector4(0, 0, 1, 0), true, true},         // a segment of no length
      {oVector4(0, 3, 0, 0), oVector4(0, 9, 0, 0), false, false},       // clamped to its start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start.x());
    EXPECT_EQ(layout.PickModuleAtPoint(c.start).IsSet(), c.point);
    EXPECT_EQ(layout.PickModuleAlongSegment(c.start, c.end).IsSet(), c.segment);
  }
}

TEST_F(HitLayoutTest, SegmentPicksFavourSpheresWhoseCentreLiesCloser) {
  ModuleHitLayout layout;
  // The segment runs along x through A's centre (weight 1) and at half B's
  // radius squared from B's (d^2 = 2, r^2 = 4: weight 1/2).
  const float offset = std::sqrt(2.0f);
  layout.SetLayout(ModuleHitLayout::kInternal, Layout({{"A", 0, 0, 0, 2}, {"B", 0, offset, 0, 2}}));
  const GameObjectHandle a = Module("a"), b = Module("b");
  layout.RegisterModule(a, oStringA("A"));
  layout.RegisterModule(b, oStringA("B"));
  SeedGlobalRandom(7);
  int hitsA = 0, hitsB = 0;
  for (int i = 0; i < 9000; ++i) {
    const GameObjectHandle picked = layout.PickModuleAlongSegment(oVector4(-5, 0, 0, 0), oVector4(5, 0, 0, 0));
    hitsA += picked == a ? 1 : 0;
    hitsB += picked == b ? 1 : 0;
  }
  // Both spheres are crossed, so each pick has to return one of them.
  EXPECT_EQ(hitsA + hitsB, 9000);
  // The weight is 1 - d²/r², so A has 1 and B has 1 - 2/4 = 0.5. A's share is 1 / 1.5, or 6000 of
  // 9000. The spread of such a count is about 45, which leaves the tolerance of 250 wide enough
  // for chance yet far from an even split of 4500.
  EXPECT_NEAR(hitsA, 6000, 250);
  // A layout with nothing registered gives an unset handle.
  EXPECT_FALSE(ModuleHitLayout().PickRandomModule().IsSet());
}

}  // namespace
