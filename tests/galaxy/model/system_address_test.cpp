/*
 * Checks how a galaxy cell or system address is packed into 64 bits, and how positions, parents,
 * sectors and body ids are derived from it. A table of field positions fixes the raw bits, and the
 * later tests mostly compare results through the accessors. Cell coordinates go in and come out on
 * the finest, level-0 grid; a coarser level drops low bits, so values read back are rounded down
 * to a multiple of 2^level. The last test repeats the relations between these operations over
 * random input at each level.
 */
#include "galaxy/model/system_address.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace system_address_test {

// Bit numbers count from the lowest bit. One level up, each coordinate loses one bit and the index
// gains the three that are freed: at level 3 the index has 11 + 3 * 3 = 20 bits and starts at bit
// 44 - 3 * 3 = 35.
struct FieldLayout {
  uint32_t level;
  uint32_t zFirst, zWidth, yFirst, yWidth, xFirst, xWidth, indexFirst, indexWidth;
};

// Field positions per level as the address layout gives them.
constexpr FieldLayout kLayouts[] = {
    {0, 3, 14, 17, 13, 30, 14, 44, 11}, {1, 3, 13, 16, 12, 28, 13, 41, 14}, {2, 3, 12, 15, 11, 26, 12, 38, 17},
    {3, 3, 11, 14, 10, 24, 11, 35, 20}, {4, 3, 10, 13, 9, 22, 10, 32, 23},  {5, 3, 9, 12, 8, 20, 9, 29, 26},
    {6, 3, 8, 11, 7, 18, 8, 26, 29},    {7, 3, 7, 10, 6, 16, 7, 23, 32},
};

// Width must stay below 64. The 64-bit one matters for the 32-bit index field of level 7, where
// shifting a 32-bit one by 32 would be undefined.
uint64_t Ones(uint32_t width) { return (uint64_t{1} << width) - 1u; }

TEST(SystemAddressTest, FieldsSitWhereTheLayoutPutsThemAtEveryLevel) {
  for (const FieldLayout& f : kLayouts) {
    SCOPED_TRACE(f.level);
    // The level sits in the lowest three bits, so it is or-ed into each expected value unshifted.
    const uint32_t l = f.level;
    // A field filled with ones, alone.
    EXPECT_EQ(SystemAddress::Pack(0, 0, 0x3FFFu, l).Value(), l | (Ones(f.zWidth) << f.zFirst));
    // Inputs are level-0 coordinates, so low bits are shifted out: at level 3, 0x1FFF becomes
    // 0x3FF, the ten ones of the y field.
    EXPECT_EQ(SystemAddress::Pack(0, 0x1FFFu, 0, l).Value(), l | (Ones(f.yWidth) << f.yFirst));
    EXPECT_EQ(SystemAddress::Pack(0x3FFFu, 0, 0, l).Value(), l | (Ones(f.xWidth) << f.xFirst));
    // An index wider than its field is cut to the field and must not spill into bit 55 and above.
    EXPECT_EQ(SystemAddress::PackSystem(0, 0, 0, l, 0xFFFFFFFFu).Value(), l | (Ones(f.indexWidth) << f.indexFirst));
    // The nine bits above these 55 belong to the body id.
    EXPECT_EQ(f.indexFirst + f.indexWidth, 55u);
  }
}

TEST(SystemAddressTest, CornerCoordinatesAtLevelsZeroAndSeven) {
  const SystemAddress a0 = SystemAddress::Pack(16383, 8191, 16383, 0);
  EXPECT_EQ(a0.CellLevel(), 0u);
  EXPECT_EQ(a0.FullX(), 16383u);
  EXPECT_EQ(a0.FullY(), 8191u);
  EXPECT_EQ(a0.FullZ(), 16383u);
  const SystemAddress a7 = SystemAddress::Pack(16383, 8191, 16383, 7);
  EXPECT_EQ(a7.CellLevel(), 7u);
  // Level 7 clears seven low bits: 16383 - 127 = 16256 and 8191 - 127 = 8064.
  EXPECT_EQ(a7.FullX(), 16256u);
  EXPECT_EQ(a7.FullY(), 8064u);
  EXPECT_EQ(a7.FullZ(), 16256u);
}

TEST(SystemAddressTest, LevelAboveSevenPacksToNull) {
  // The level field holds 0..7 only; a larger level would shift by negative
  // amounts, so the packer answers the null address.
  EXPECT_TRUE(SystemAddress::Pack(8, 8, 8, 8).IsNull());
  EXPECT_TRUE(SystemAddress::PackSystem(8, 8, 8, 9, 1).IsNull());
}

TEST(SystemAddressTest, SystemIndexWidthGrowsWithLevel) {
  const SystemAddress a7 = SystemAddress::PackSystem(0, 0, 0, 7, 0xFFFFFFFFu);
  EXPECT_EQ(a7.SystemIndex(), 0xFFFFFFFFu);
  // Level 0 leaves 11 index bits, so only the low 0x7FF of the input survives.
  const SystemAddress a0 = SystemAddress::PackSystem(0, 0, 0, 0, 0xFFFFFFFFu);
  EXPECT_EQ(a0.SystemIndex(), 0x7FFu);
  // A body id above the index does not leak into it.
  EXPECT_EQ(BodyAddress::Make(a7, 511).System().SystemIndex(), 0xFFFFFFFFu);
  // Here the raw value still has the body id in it, so SystemIndex has to mask off what lies above
  // its 32 bits as well as shift.
  EXPECT_EQ(SystemAddress(BodyAddress::Make(a7, 511).Value()).SystemIndex(), 0xFFFFFFFFu);
}

TEST(SystemAddressTest, ParentCellClearsTheLevelBit) {
  // Level 1 drops bit 0 of each coordinate: 5, 3, 9 become 4, 2, 8.
  const SystemAddress a = SystemAddress::Pack(5, 3, 9, 0);
  const SystemAddress p = a.ParentCell();
  EXPECT_EQ(p.CellLevel(), 1u);
  EXPECT_EQ(p.FullX(), 4u);
  EXPECT_EQ(p.FullY(), 2u);
  EXPECT_EQ(p.FullZ(), 8u);

  const uint32_t x = 0x2ABC, y = 0x1357, z = 0x3FFF;
  SystemAddress s = SystemAddress::PackSystem(x, y, z, 0, 77);
  // Seven steps from level 0 clear the seven low bits one by one, which must equal packing at
  // level 7 directly.
  for (int i = 0; i < 7; ++i) s = s.ParentCell();
  EXPECT_EQ(s.CellLevel(), 7u);
  EXPECT_EQ(s.FullX(), x & 0x3F80u);
  EXPECT_EQ(s.FullY(), y & 0x1F80u);
  EXPECT_EQ(s.FullZ(), z & 0x3F80u);
  // A parent is a cell, so the index 77 is not carried upwards.
  EXPECT_EQ(s.SystemIndex(), 0u);
  EXPECT_EQ(s, SystemAddress::Pack(x, y, z, 7));
  // A sector has no parent: the level field cannot hold 8.
  EXPECT_TRUE(s.ParentCell().IsNull());
}

TEST(SystemAddressTest, CellFromPositionClampsIntoTheBox) {
  struct Case {
    float x, y, z;
    uint32_t level, fullX, fullY, fullZ;
  };
  // A level-0 cell is 10 LY wide: 25.0 falls in cell 2, 10.0 opens cell 1 and 9.99 is still in
  // cell 0. The box has 16384 x 8192 x 16384 such cells, so y = 90000 would be cell 9000 and is
  // held at 8191; at level 3 that rounds down to 8184.
  const Case cases[] = {
      {-5.0f, 90000.0f, 200000.0f, 0, 0, 8191, 16383},
      {-5.0f, 90000.0f, 200000.0f, 3, 0, 8184, 16376},
      {25.0f, 10.0f, 9.99f, 0, 2, 1, 0},
      {163839.0f, 81919.0f, 163839.0f, 0, 16383, 8191, 16383},
      {1e30f, -1e30f, 0.0f, 7, 16256, 0, 0},
  };
  for (const Case& c : cases) {
    const SystemAddress a = SystemAddress::CellFromPosition(oVector4(c.x, c.y, c.z), c.level);
    EXPECT_EQ(a.CellLevel(), c.level);
    EXPECT_EQ(a.FullX(), c.fullX) << c.x;
    EXPECT_EQ(a.FullY(), c.fullY) << c.y;
    EXPECT_EQ(a.FullZ(), c.fullZ) << c.z;
  }
  // NaN is clamped to the lower bound rather than converted undefined.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(SystemAddress::CellFromPosition(oVector4(nan, nan, nan), 0), SystemAddress::Pack(0, 0, 0, 0));
}

TEST(SystemAddressTest, FromGalacticUnitsRejectsOutsideTheBox) {
  struct Case {
    int32_t x, y, z;
    bool valid;
  };
  // One cell is 320 units, so the box ends at 16384 * 320 = 5242880 in x and z and at 8192 * 320 =
  // 2621440 in y, both exclusive. Unlike CellFromPosition, this conversion clamps nothing: outside
  // input gives the null address.
  const Case cases[] = {
      {0, 2621440, 0, false},   {0, 2621439, 0, true},  {5242879, 0, 5242879, true},
      {5242880, 0, 0, false},   {0, 0, 5242880, false}, {-1, 0, 0, false},
      {0, -1, 0, false},        {0, 0, -1, false},      {INT32_MIN, INT32_MIN, INT32_MIN, false},
      {INT32_MAX, 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!SystemAddress::FromGalacticUnits(c.x, c.y, c.z, 0).IsNull(), c.valid) << c.x << " " << c.y << " " << c.z;
  }
  // The last unit on an axis is still in the last cell, and 639 / 320 rounds down to cell 1.
  const SystemAddress a = SystemAddress::FromGalacticUnits(5242879, 2621439, 639, 0);
  EXPECT_EQ(a.FullX(), 16383u);
  EXPECT_EQ(a.FullY(), 8191u);
  EXPECT_EQ(a.FullZ(), 1u);
  EXPECT_EQ(SystemAddress::FromGalacticUnits(5242879, 2621439, 639, 5), SystemAddress::Pack(16383, 8191, 1, 5));
}

TEST(SystemAddressTest, CellPositionsAndMeasures) {
  // A level-2 cell spans 4 level-0 cells, or 40 LY, so its centre lies 20 LY from its origin on
  // each axis.
  const SystemAddress a = SystemAddress::PackSystem(12, 40, 100, 2, 9);
  const oVector4 origin = a.CellOriginLY();
  EXPECT_FLOAT_EQ(origin.x(), 120.0f);
  EXPECT_FLOAT_EQ(origin.y(), 400.0f);
  EXPECT_FLOAT_EQ(origin.z(), 1000.0f);
  EXPECT_FLOAT_EQ(origin.w(), 0.0f);
  const oVector4 centre = a.CellCentreLY();
  EXPECT_FLOAT_EQ(centre.x(), 140.0f);
  EXPECT_FLOAT_EQ(centre.y(), 420.0f);
  EXPECT_FLOAT_EQ(centre.z(), 1020.0f);
  EXPECT_FLOAT_EQ(centre.w(), 20.0f);  // half the edge is added on all four lanes
  // Units are counted from level-0 coordinates whatever the level: 320 to a 10 LY cell, so 32 to
  // the light year.
  EXPECT_EQ(a.CellYUnits(), 40 * 320);
  EXPECT_EQ(a.CellZUnits(), 100 * 320);
  // The end is exclusive and given in level-0 cells: 40 + 4 = 44.
  EXPECT_EQ(a.CellYEnd(), 44u);
  EXPECT_EQ(a.CellZEnd(), 104u);
  EXPECT_EQ(a.CellPart(), SystemAddress::Pack(12, 40, 100, 2));

  // The deltas are signed, first minus second, and run between cell origins even when the levels
  // differ, here 2 and 4.
  const SystemAddress b = SystemAddress::Pack(16, 32, 128, 4);
  EXPECT_EQ(SystemAddress::DeltaXUnits(a, b), (12 - 16) * 320);
  EXPECT_EQ(SystemAddress::DeltaYUnits(a, b), (40 - 32) * 320);
  EXPECT_EQ(SystemAddress::DeltaZUnits(a, b), (100 - 128) * 320);

  // Star offsets are in 1/32 LY from the cell origin, so 16 adds 0.5 LY to z. The 65535 in y
  // reaches about 2048 LY, far past the 40 LY cell, and must not be cut to it.
  const oVector4 star = a.StarPositionLY(1, 65535, 16);
  EXPECT_FLOAT_EQ(star.x(), (12.0f * 320 + 1) / 32.0f);
  EXPECT_FLOAT_EQ(star.y(), (40.0f * 320 + 65535) / 32.0f);
  EXPECT_FLOAT_EQ(star.z(), 1000.5f);
  EXPECT_FLOAT_EQ(star.w(), 0.0f);
}

TEST(SystemAddressTest, SectorIndices) {
  // Sector numbers run x + 128 * y + 16384 * z. The y field has only 6 bits at level 7, so rows 64
  // to 127 fit the number but name no sector.
  EXPECT_TRUE(SectorIndexToCell(64u << 7).IsNull());
  EXPECT_TRUE(SectorIndexToCell(127u << 7).IsNull());
  const SystemAddress sector = SectorIndexToCell(5u + 128u * 63u + 16384u * 127u);
  EXPECT_EQ(sector.CellLevel(), 7u);
  EXPECT_EQ(sector.FullX(), 5u << 7);
  EXPECT_EQ(sector.FullY(), 63u << 7);
  EXPECT_EQ(sector.FullZ(), 127u << 7);
  EXPECT_EQ(SectorIndexOfCell(sector), 5u + 128u * 63u + 16384u * 127u);
}

TEST(SystemAddressTest, BodyAddressCarriesTheIdInTheTopBits) {
  // All 55 system bits are set here, so a System() that cut off one of its own bits or let a body
  // bit through would not compare equal.
  const SystemAddress system = SystemAddress::PackSystem(16383, 8191, 16383, 7, 0xFFFFFFFFu);
  const BodyAddress body = BodyAddress::Make(system, 511);
  EXPECT_EQ(body.Value() >> 55, 511u);
  EXPECT_EQ(body.BodyId(), 511u);
  EXPECT_EQ(body.System(), system);
  EXPECT_EQ(BodyAddress::Make(system, 3).Value(), system.Value() | (uint64_t{3} << 55));
}

TEST(SystemAddressTest, PackUnpackRoundTripsAtEveryLevel) {
  // The fixed seed makes a failing case come back on the next run.
  std::mt19937 rng(20261217u);
  for (uint32_t level = 0; level <= 7; ++level) {
    // Mask of the coordinate bits a level keeps; at level 3 its last hex digit is 8.
    const uint32_t low = ~((1u << level) - 1u);
    // At level 7 this is Ones(32), which still fits the 32-bit mask.
    const uint32_t indexMask = static_cast<uint32_t>(Ones(11 + 3 * level));
    for (int i = 0; i < 2000; ++i) {
      const uint32_t x = rng() & 0x3FFFu, y = rng() & 0x1FFFu, z = rng() & 0x3FFFu;
      const uint32_t index = rng();
      const SystemAddress a = SystemAddress::PackSystem(x, y, z, level, index);
      ASSERT_EQ(a.CellLevel(), level);
      ASSERT_EQ(a.FullX(), x & low);
      ASSERT_EQ(a.FullY(), y & low);
      ASSERT_EQ(a.FullZ(), z & low);
      ASSERT_EQ(a.SystemIndex(), index & indexMask);
      ASSERT_EQ(a.Value() >> 55, 0u);
      ASSERT_EQ(a.CellPart(), SystemAddress::Pack(x, y, z, level));
      // Coordinates read back are already rounded, so packing them again must change nothing.
      ASSERT_EQ(SystemAddress::Pack(a.FullX(), a.FullY(), a.FullZ(), level), a.CellPart());
      const uint32_t body = rng() & 511u;
      ASSERT_EQ(BodyAddress::Make(a, body).System(), a);
      ASSERT_EQ(BodyAddress::Make(a, body).BodyId(), body);
      // The sector of any address is its level-7 ancestor.
      SystemAddress ancestor = a.CellPart();
      while (ancestor.CellLevel() < 7) ancestor = ancestor.ParentCell();
      ASSERT_EQ(SectorIndexToCell(SectorIndexOfCell(a)), ancestor);
      // The cell found from any position inside it is the cell itself.
      const oVector4 inside = a.CellCentreLY();
      // The centre's w lane holds half the edge, so a fresh vector is built from x, y and z alone.
      ASSERT_EQ(SystemAddress::CellFromPosition(oVector4(inside.x(), inside.y(), inside.z()), level), a.CellPart());
    }
  }
}

}  // namespace system_address_test
