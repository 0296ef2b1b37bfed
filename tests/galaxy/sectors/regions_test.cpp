/*
 * Checks how regions are looked up by name and position, and how system overrides are looked up by
 * address. Test records are written to a block, placed in an arena image, accepted by Bind and
 * then indexed, and queries go to the index only after that. A position query answers with a
 * region id, 0 meaning none, while naming takes the smallest sphere around the point. Bind is also
 * given damaged images and has to refuse them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <limits>

#include "galaxy/sectors/system_overrides.h"
#include "sector_fixture.h"

namespace {

class RegionsTest : public SectorArenaTest {};

TEST_F(RegionsTest, TheFirstRegionOfANameWinsAndItsTwinsSpheresStayOut) {
  // Names are compared without case, so ALPHA is a duplicate of Alpha. Its sphere is left out of
  // the index altogether, which is why its own centre gives 0 below.
  const GalaxyRegions* root = PlaceRegions(
      {SphereRegion("Alpha", 1, 0, 1000, 1000, 1000, 50), SphereRegion("ALPHA", 2, 0, 5000, 5000, 5000, 50)});
  ASSERT_NE(root, nullptr);
  RegionIndex index;
  ASSERT_TRUE(index.Build(*root));
  // Asserted because the next line reads through the pointer.
  ASSERT_NE(index.FindRegion("alpha"), nullptr);
  EXPECT_EQ(index.FindRegion("alpha")->id, 1);
  EXPECT_EQ(index.FindRegion("Beta"), nullptr);
  const float inTwin[3] = {5000, 5000, 5000};
  EXPECT_EQ(index.RegionOfPosition(inTwin), 0);
}

// The level-3 cell at the end has its centre 80 LY from the region's on each axis, so a box test
// would take it in; only the sphere keeps it out.
TEST_F(RegionsTest, PositionQueriesUseBoxesWhileNamingAndCellCentresUseSpheres) {
  // The arguments are name, id, flag, centre and radius; Open has flag 0 and Flagged has 1.
  const GalaxyRegions* root = PlaceRegions(
      {SphereRegion("Open", 7, 0, 1000, 1000, 1000, 100), SphereRegion("Flagged", 8, 1, 3000, 1000, 1000, 100)});
  ASSERT_NE(root, nullptr);
  RegionIndex index;
  ASSERT_TRUE(index.Build(*root));
  // A box reaches 100 from the centre on each axis. At (1095, 1095, 1000) both offsets are 95,
  // inside the box, but the distance is about 134, outside the sphere, so the point has a region
  // id and no naming region.
  struct Case {
    float p[3];
    uint16_t region;   // RegionOfPosition
    bool named;        // NamingRegion finds a region
    bool outsideOpen;  // IsOutsideUnflaggedRegions
  } cases[] = {
      {{1000, 1000, 1000}, 7, true, false},
      {{1095, 1095, 1000}, 7, false, false},  // in the box's corner, outside the sphere
      {{3000, 1000, 1090}, 8, true, true},    // a flagged region
      {{2000, 1000, 1000}, 0, false, true},   // no region
      {{0, 0, 0}, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p[0] << "," << c.p[1] << "," << c.p[2]);
    EXPECT_EQ(index.RegionOfPosition(c.p), c.region);
    EXPECT_EQ(index.NamingRegion(c.p) != nullptr, c.named);
    // This query goes by the boxes as well, and a flagged region counts as outside just like empty
    // space.
    EXPECT_EQ(index.IsOutsideUnflaggedRegions(c.p), c.outsideOpen);
  }
  // The level-0 cell (100, 100, 100) has its centre at 1005 LY: inside.
  EXPECT_TRUE(index.IsCellCentreInRegion(SystemAddress::Pack(100, 100, 100, 0)));
  // The level-3 cell from (104, 104, 104) is centred at 1080 LY on each axis: 138 LY away.
  EXPECT_FALSE(index.IsCellCentreInRegion(SystemAddress::Pack(104, 104, 104, 3)));
}

TEST_F(RegionsTest, TheSmallestSphereAroundThePointNamesIt) {
  const GalaxyRegions* root = PlaceRegions({SphereRegion("Wide", 1, 0, 1000, 1000, 1000, 400),
                                            SphereRegion("Narrow", 2, 0, 1100, 1000, 1000, 50),
                                            SphereRegion("Same", 3, 0, 1000, 1000, 1000, 400)});
  ASSERT_NE(root, nullptr);
  RegionIndex index;
  ASSERT_TRUE(index.Build(*root));
  // The point is 10 from Narrow's centre and 110 from that of the two large spheres, so all three
  // contain it and the radius decides.
  const float inNarrow[3] = {1110, 1000, 1000};
  ASSERT_NE(index.NamingRegion(inNarrow), nullptr);
  EXPECT_STREQ(index.NamingRegion(inNarrow)->name.Get(), "Narrow");
  // The point is 300 from the centre of the large spheres and 400 from Narrow's, which leaves only
  // the equal pair.
  const float inWide[3] = {700, 1000, 1000};
  ASSERT_NE(index.NamingRegion(inWide), nullptr);
  const uint16_t id = index.NamingRegion(inWide)->id;
  EXPECT_TRUE(id == 1 || id == 3);  // equal spheres: the first in tree order
}

// A plain loop over the source spheres gives the expected answer, so a branch of the tree that is
// wrongly skipped shows up as a missing or larger sphere.
TEST_F(RegionsTest, TreeQueriesMatchAScanOverEverySphere) {
  // Spheres of many sizes, overlapping, some straddling the origin's axes.
  std::vector<standin::RegionSource> regions;
  uint32_t state = 12345;
  // A small generator with unsigned wrap-around gives the same spheres on each run. The lowest 8
  // bits of the state are dropped, and results run from 0 to 65535.
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return (state >> 8) & 0xFFFF;
  };
  for (uint16_t i = 0; i < 120; ++i) {
    // Every third sphere can have a radius of up to 3999.5, while the others stay at about 200 or
    // below.
    const float radius = 0.5f + static_cast<float>(next() % 4000) * (i % 3 == 0 ? 1.0f : 0.05f);
    // The names all differ so that the rule on duplicate names drops none of the spheres, and ids
    // start at 1 because 0 means no region.
    regions.push_back(SphereRegion(("R" + std::to_string(i)).c_str(), static_cast<uint16_t>(i + 1), 0,
                                   static_cast<float>(next()) - 30000.0f, static_cast<float>(next() % 8000),
                                   static_cast<float>(next()), radius));
  }
  // Far from the origin, where float rounding meets tiny spheres.
  for (uint16_t i = 0; i < 12; ++i) {
    // Floats near 5e8 are 32 apart, so steps of 64 stay distinct, but adding a radius of 0.001 to
    // such a centre changes nothing. A box taken as centre plus and minus radius would then have
    // no width, yet the centre must still be found.
    const float far = (i % 2 ? -5e8f : 5e8f) + static_cast<float>(i) * 64.0f;
    regions.push_back(SphereRegion(("F" + std::to_string(i)).c_str(), static_cast<uint16_t>(200 + i), 0, far, far, -far,
                                   i % 3 == 0 ? 0.001f : 3.0f * static_cast<float>(i)));
  }
  const GalaxyRegions* root = PlaceRegions(regions);
  ASSERT_NE(root, nullptr);
  RegionIndex index;
  ASSERT_TRUE(index.Build(*root));
  for (const standin::RegionSource& r : regions) {
    const float centre[3] = {r.spheres[0].x, r.spheres[0].y, r.spheres[0].z};
    ASSERT_NE(index.RegionOfPosition(centre), 0) << r.name;  // every sphere is reachable
  }
  for (int probe = 0; probe < 2000; ++probe) {
    // The probes use the ranges of the first 120 spheres and so stay far from those near 5e8.
    const float p[3] = {static_cast<float>(next()) - 30000.0f, static_cast<float>(next() % 8000),
                        static_cast<float>(next())};
    // The smallest sphere containing p, by a scan.
    float best = -1.0f;
    for (const standin::RegionSource& r : regions) {
      const auto& s = r.spheres[0];
      const float d = (p[0] - s.x) * (p[0] - s.x) + (p[1] - s.y) * (p[1] - s.y) + (p[2] - s.z) * (p[2] - s.z);
      // Squares are compared throughout. Inside means strictly closer than the radius, and -1
      // marks that no sphere has been found yet.
      if (d < s.radius * s.radius && (best < 0 || s.radius * s.radius < best)) best = s.radius * s.radius;
    }
    const RegionRecord* named = index.NamingRegion(p);
    if (best < 0) {
      ASSERT_EQ(named, nullptr) << probe;
    } else {
      ASSERT_NE(named, nullptr) << probe;
      const float r = named->spheres.Get()[0].radius;
      // Radii are compared instead of ids because either of two equal spheres may name the point.
      // Both squares come from the same stored radius, so exact equality can be asked for.
      ASSERT_EQ(r * r, best) << probe;
    }
  }
}

TEST_F(RegionsTest, BindRefusesDamagedRegions) {
  struct Case {
    const char* name;
    void (*damage)(uint8_t* image, size_t* size);
  } cases[] = {
      {"count past the image", [](uint8_t* image, size_t*) { reinterpret_cast<uint32_t*>(image)[1] = 1000; }},
      {"sphere count past the image",
       [](uint8_t* image, size_t*) {
         reinterpret_cast<GalaxyRegions*>(image)->records.Get();
         RegionRecord* r = const_cast<RegionRecord*>(reinterpret_cast<GalaxyRegions*>(image)->records.Get());
         // The count claims far more spheres than the image can hold, so it has to be checked
         // against the size before the spheres are read.
         r->sphereCount = 100000;
       }},
      {"not a number",
       [](uint8_t* image, size_t*) {
         RegionRecord* r = const_cast<RegionRecord*>(reinterpret_cast<GalaxyRegions*>(image)->records.Get());
         // NaN fails every ordered comparison, so a check that only asks for too small or too
         // large would let it pass.
         const_cast<RegionSphereRecord*>(r->spheres.Get())->x = std::numeric_limits<float>::quiet_NaN();
       }},
      {"name cut off", [](uint8_t*, size_t* size) { *size -= 20; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockBuilder block;
    standin::WriteGalaxyRegions({SphereRegion("Zed", 1, 0, 1, 2, 3, 4)}, &block);
    // 17 characters and the closing zero make 18 bytes, hence the Size() - 18 used further down to
    // find the start of this text.
    block.AppendText("a name at the end");
    RegionRecord* unused = nullptr;
    (void)unused;
    ArenaImage* image = Image(block);
    // Point the region's name at the last text so cutting the image cuts it.
    RegionRecord* record = const_cast<RegionRecord*>(reinterpret_cast<GalaxyRegions*>(image->Data())->records.Get());
    // Names are stored as 32-bit arena offsets, not as native pointers, so the address inside the
    // image has to be converted.
    record->name = Ptr32<const char>::FromOffset(ResourceArena::Get()->OffsetOf(image->At(block.Size() - 18)));
    // This is a copy, so a case can shorten the size passed to Bind without changing the image.
    size_t size = image->Size();
    oStringA error;
    // The intact image has to bind first; otherwise the refusal below could have another cause
    // than the damage.
    ASSERT_NE(GalaxyRegions::Bind(image->Data(), size, &error), nullptr) << error.Text();
    c.damage(image->Data(), &size);
    EXPECT_EQ(GalaxyRegions::Bind(image->Data(), size, &error), nullptr);
    EXPECT_GT(error.Length(), 0u);
  }
}

TEST_F(RegionsTest, OverridesAreFoundByCellThenAddressAndTheFirstRecordWins) {
  // Both systems lie in one level-3 cell and differ only in their index, 2 and 5, so finding the
  // cell is not enough to pick the record.
  const SystemAddress a = SystemAddress::PackSystem(40, 48, 56, 3, 2);
  const SystemAddress b = SystemAddress::PackSystem(40, 48, 56, 3, 5);
  std::vector<standin::OverrideSource> sources(3);
  sources[0].address = a.Value();
  // The first two records share an address; field 4 tells which of them the index returns.
  sources[0].fields[4] = 1;
  sources[1].address = a.Value();
  sources[1].fields[4] = 2;
  sources[2].address = b.Value();
  BlockBuilder block;
  standin::WriteSystemOverrides(sources, &block);
  ArenaImage* image = Image(block);
  oStringA error;
  const SystemOverrides* root = SystemOverrides::Bind(image->Data(), image->Size(), &error);
  ASSERT_NE(root, nullptr) << error.Text();
  SystemOverrideIndex overrides;
  ASSERT_TRUE(overrides.Add(*root));
  ASSERT_NE(overrides.GetOverride(a), nullptr);
  EXPECT_EQ(overrides.GetOverride(a)->fields[4], 1);
  EXPECT_NE(overrides.GetOverride(b), nullptr);
  // Index 3 lies in a known cell but has no record; the next line asks for a cell that has no
  // records at all.
  EXPECT_EQ(overrides.GetOverride(SystemAddress::PackSystem(40, 48, 56, 3, 3)), nullptr);
  EXPECT_EQ(overrides.GetOverride(SystemAddress::PackSystem(0, 0, 0, 3, 2)), nullptr);
  EXPECT_TRUE(overrides.HasOverridesInCell(a.CellPart()));
  EXPECT_FALSE(overrides.HasOverridesInCell(a));  // a system address is not a cell
  // A name past the image, then one that runs to its end unterminated.
  OverrideRecord* first = const_cast<OverrideRecord*>(root->cells.Get()[0].records.Get());
  // Arena offset of the first byte after the image.
  const uint32_t past = Ptr32<uint8_t>(image->Data()).Offset() + static_cast<uint32_t>(image->Size());
  // The first four bytes of fields hold the offset of the name, and memcpy writes them whatever
  // the type of the array.
  std::memcpy(first->fields, &past, 4);
  EXPECT_EQ(SystemOverrides::Bind(image->Data(), image->Size(), &error), nullptr);
  EXPECT_NE(std::string(error.Text()).find("name"), std::string::npos);
  // With x in the last byte, a name that starts there does not end inside the image.
  image->Data()[image->Size() - 1] = 'x';
  const uint32_t last = past - 1;
  std::memcpy(first->fields, &last, 4);
  EXPECT_EQ(SystemOverrides::Bind(image->Data(), image->Size(), &error), nullptr);
  // The same offset is accepted once that byte is 0, because the name is then an empty string that
  // ends inside the image. This also shows that the refusals above came from the name alone.
  image->Data()[image->Size() - 1] = 0;
  EXPECT_NE(SystemOverrides::Bind(image->Data(), image->Size(), &error), nullptr);
  reinterpret_cast<uint32_t*>(image->Data())[1] = 1000;  // cell count past the image
  EXPECT_EQ(SystemOverrides::Bind(image->Data(), image->Size(), &error), nullptr);
}

TEST_F(RegionsTest, TheStandInRegionsAndOverridesPlaceTheReferencePoint) {
  const GalaxyRegions* regions = PlaceRegions(standin::StandInRegions());
  ASSERT_NE(regions, nullptr);
  oStringA error;
  RegionIndex index;
  ASSERT_TRUE(index.Build(*regions));
  // Positions are in light years; divided by 10 this one falls in the level-0 cell (4998, 4098,
  // 2410).
  const float sol[3] = {49985.0f, 40985.0f, 24105.0f};
  EXPECT_EQ(index.RegionOfPosition(sol), 1);
  EXPECT_FALSE(index.IsOutsideUnflaggedRegions(sol));
  const float expanse[3] = {49985.0f, 40955.0f, 30600.0f};
  EXPECT_EQ(index.RegionOfPosition(expanse), 2);
  EXPECT_TRUE(index.IsOutsideUnflaggedRegions(expanse));  // the flagged region
  const float core[3] = {49985.0f, 40955.0f, 50105.0f};
  EXPECT_EQ(index.RegionOfPosition(core), 3);

  BlockBuilder overrideBlock;
  standin::WriteSystemOverrides(standin::StandInOverrides(), &overrideBlock);
  ArenaImage* overrideImage = Image(overrideBlock);
  const SystemOverrides* overrides = SystemOverrides::Bind(overrideImage->Data(), overrideImage->Size(), &error);
  ASSERT_NE(overrides, nullptr) << error.Text();
  SystemOverrideIndex overrideIndex;
  ASSERT_TRUE(overrideIndex.Add(*overrides));
  EXPECT_NE(overrideIndex.GetOverride(SystemAddress(10477373803ull)), nullptr);
  // This is the level-3 cell around that point, each coordinate rounded down to a multiple of 8:
  // 4998 to 4992, 4098 to 4096 and 2410 to 2408. The address 10477373803 decodes to the same cell,
  // with level 3 in its low three bits and index 0.
  EXPECT_TRUE(overrideIndex.HasOverridesInCell(SystemAddress::Pack(4992, 4096, 2408, 3)));
}

}  // namespace
