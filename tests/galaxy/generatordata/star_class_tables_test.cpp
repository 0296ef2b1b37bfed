/*
 * Checks the tables that turn a temperature in kelvin into a star class, a magnitude and a colour.
 * Entries are set by class key, and finalising compiles them into two arrays of cells, 10 K wide
 * below 10000 K and 100 K wide above, with a default for temperatures that no cell covers. The
 * first tests use the shared set of built tables, and the last two fill small tables by hand to
 * show the default and the cell limits. Magnitudes are integers in steps of 1/256.
 */
#include "galaxy/generatordata/star_class_tables.h"

#include <gtest/gtest.h>

namespace star_class_tables_test {

using K = StarClassKey;

// The tables are shared by the whole process, so each test builds them afresh and clears them
// afterwards; otherwise one test could lean on what another left behind.
class StarClassTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(BuildStarClassTables()); }
  void TearDown() override { ClearStarClassTables(); }
  // Dereferences without a check, so the index must be below kStarClassTableCount: an index past
  // the end gives null.
  static StarClassTable& Table(uint32_t i) { return *GetStarClassTable(i); }
};

TEST_F(StarClassTablesTest, ClassesAtTemperatures) {
  struct Case {
    uint32_t kelvin;
    int32_t kind;
    uint32_t digit;
  };
  // A band includes its lower bound and excludes its upper one, and digits fall as the temperature
  // rises. So 9999 is still A0, the hottest A, and 10000 is already B9, the coolest B.
  // Temperatures beyond the top band stay O0.
  const Case cases[] = {
      {5778, K::kKindG, 2},  {9999, K::kKindA, 0},        {10000, K::kKindB, 9}, {66299, K::kKindO, 1},
      {66300, K::kKindO, 0}, {4000000000u, K::kKindO, 0}, {0, K::kKindY, 9},     {699, K::kKindY, 0},
      {700, K::kKindT, 9},   {6000, K::kKindF, 9},        {5999, K::kKindG, 0},  {3699, K::kKindM, 0},
      {2000, K::kKindM, 9},  {1999, K::kKindL, 0},        {32999, K::kKindB, 0}, {33000, K::kKindO, 9},
      {7500, K::kKindA, 9},  {7499, K::kKindF, 0},
  };
  // The class does not depend on the table; the tables differ in their magnitudes.
  for (uint32_t t = 0; t < kStarClassTableCount; ++t) {
    for (const Case& c : cases) {
      EXPECT_EQ(Table(t).ClassAtTemperature(c.kelvin), K::Make(c.kind, c.digit)) << "table " << t << " " << c.kelvin;
    }
  }
}

TEST_F(StarClassTablesTest, CompiledLayout) {
  for (uint32_t t = 0; t < kStarClassTableCount; ++t) {
    const StarClassTable& table = Table(t);
    // Ten kinds, O to M and then L, T and Y, with ten digits each.
    EXPECT_EQ(table.EntryCount(), 100u);
    EXPECT_EQ(table.FineFirst(), 0u);
    // Cells are 10 K wide here, so 1000 of them reach 10000 K, and 5778 K falls into cell 577.
    EXPECT_EQ(table.FineEnd(), 1000u);
    EXPECT_EQ(table.FineLimit(), 10000u);
    // Coarse cells are numbered by temperature / 100, starting where the fine ones end: 10000 /
    // 100 = 100 and 66300 / 100 = 663.
    EXPECT_EQ(table.CoarseFirst(), 100u);
    EXPECT_EQ(table.CoarseEnd(), 663u);
    EXPECT_EQ(table.CoarseLimit(), 66300u);
    // O0 has no upper end that cells could cover, so it is held as the default and answers
    // everything from 66300 K up.
    EXPECT_EQ(table.DefaultKey(), K::Make(K::kKindO, 0));
    EXPECT_EQ(table.DefaultMagnitude(), table.Lookup(K::Make(K::kKindO, 0)).magnitude);
    EXPECT_EQ(table.MagnitudeAtTemperature(100000), table.DefaultMagnitude());
  }
  const StarClassEntry o0 = Table(0).Lookup(K::Make(K::kKindO, 0));
  EXPECT_EQ(o0.lower, 66300u);
  EXPECT_EQ(o0.upper, 4294967295u);
  const StarClassEntry g2 = Table(0).Lookup(K::Make(K::kKindG, 2));
  EXPECT_EQ(g2.lower, 5760u);
  EXPECT_EQ(g2.upper, 5840u);
}

TEST_F(StarClassTablesTest, AnchorMagnitudesAndColours) {
  // In steps of 1/256: 4.598 x 256 = 1177.
  EXPECT_EQ(Table(0).MagnitudeAtTemperature(5778), 1177);  // 4.598
  struct Case {
    uint32_t table;
    int32_t kind;
    uint32_t digit;
    int16_t magnitude;
  };
  const Case cases[] = {
      {0, K::kKindO, 0, -1050}, {0, K::kKindB, 8, 0},     {0, K::kKindM, 9, 4864},  {0, K::kKindK, 6, 1920},
      {0, K::kKindG, 2, 1177},  {1, K::kKindG, 2, -2228}, {2, K::kKindG, 2, -1639}, {3, K::kKindG, 2, -871},
      {4, K::kKindG, 2, 204},   {5, K::kKindG, 2, 742},   {6, K::kKindG, 2, 1536},  {7, K::kKindG, 2, -461},
      {1, K::kKindO, 0, -2176}, {1, K::kKindM, 9, -2304}, {2, K::kKindA, 0, -1690}, {2, K::kKindM, 9, -1306},
      {4, K::kKindB, 0, -794},  {4, K::kKindM, 9, 0},     {5, K::kKindM, 9, 819},   {6, K::kKindM, 9, 4864},
      {7, K::kKindK, 0, -384},  {7, K::kKindM, 9, -768},  {3, K::kKindL, 4, 5120},  {6, K::kKindY, 9, 5120},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Table(c.table).Lookup(K::Make(c.kind, c.digit)).magnitude, c.magnitude)
        << "table " << c.table << " kind " << c.kind << " digit " << c.digit;
  }
  // The colours of the classes O to M are checked in table 0 alone, while those of L, T and Y must
  // be the same in every table.
  EXPECT_EQ(Table(0).Lookup(K::Make(K::kKindG, 2)).colour, 0xFFFFF5F2u);
  EXPECT_EQ(Table(0).Lookup(K::Make(K::kKindM, 0)).colour, 0xFFFFC38Bu);
  EXPECT_EQ(Table(0).Lookup(K::Make(K::kKindO, 9)).colour, 0xFF9AB2FFu);
  for (uint32_t t = 0; t < kStarClassTableCount; ++t) {
    EXPECT_EQ(Table(t).Lookup(K::Make(K::kKindL, 0)).colour, 0xFFFDAB61u);
    EXPECT_EQ(Table(t).Lookup(K::Make(K::kKindL, 9)).colour, 0xFFD93947u);
    EXPECT_EQ(Table(t).Lookup(K::Make(K::kKindT, 0)).colour, 0xFFD2374Au);
    EXPECT_EQ(Table(t).Lookup(K::Make(K::kKindT, 9)).colour, 0xFF8D4064u);
    EXPECT_EQ(Table(t).Lookup(K::Make(K::kKindY, 0)).colour, 0xFF844366u);
    EXPECT_EQ(Table(t).Lookup(K::Make(K::kKindY, 9)).colour, 0xFF000000u);
  }
}

TEST_F(StarClassTablesTest, CategoriesKeepTheirOrderOfBrightnessInEveryClass) {
  // Brighter (smaller magnitude) first; category 6 is never brighter than 0.
  const uint32_t order[] = {1, 2, 3, 7, 4, 5, 0};
  const int32_t kinds[] = {K::kKindO, K::kKindB, K::kKindA, K::kKindF, K::kKindG, K::kKindK, K::kKindM};
  for (int32_t kind : kinds) {
    for (uint32_t digit = 0; digit < 10; ++digit) {
      const K key = K::Make(kind, digit);
      for (size_t i = 0; i + 1 < sizeof(order) / sizeof(order[0]); ++i) {
        // Comparing neighbours is enough, because a strict order between each pair carries over to
        // the whole list.
        EXPECT_LT(Table(order[i]).Lookup(key).magnitude, Table(order[i + 1]).Lookup(key).magnitude)
            << "kind " << kind << " digit " << digit << " tables " << order[i] << "," << order[i + 1];
      }
      EXPECT_LE(Table(0).Lookup(key).magnitude, Table(6).Lookup(key).magnitude);
    }
  }
}

TEST_F(StarClassTablesTest, DigitsAboveNineReadAsNineAndMissingKeysReadAsZeros) {
  // The digit is limited when the key is made, so a lookup with 12 finds the entry of 9 without
  // any handling of its own.
  EXPECT_EQ(K::Make(K::kKindG, 12).digit, 9);
  EXPECT_EQ(Table(0).Lookup(K::Make(K::kKindG, 12)).magnitude, Table(0).Lookup(K::Make(K::kKindG, 9)).magnitude);
  const StarClassEntry none = Table(0).Lookup(K::Make(9, 0));
  EXPECT_EQ(none.colour, 0u);
  EXPECT_EQ(none.magnitude, 0);
  EXPECT_EQ(Table(0).EntryCount(), 100u);  // lookups do not insert
  EXPECT_EQ(GetStarClassTable(8), nullptr);
}

// Follows one table through its life: empty, filled, finalised and cleared. Before the first entry
// and after clearing it must give the same default answer.
TEST(StarClassTableTest, EmptyAndClearedTablesAnswerTheirDefault) {
  StarClassTable table;
  EXPECT_EQ(table.ClassAtTemperature(5778), K::Make(K::kKindX, 0));
  EXPECT_EQ(table.MagnitudeAtTemperature(5778), 0);
  ASSERT_TRUE(table.SetEntry(K::Make(K::kKindG, 2), 5760, 5840, 0xFF112233u, 100));
  // Set without a magnitude, so it takes kFaintStarMagnitude, as checked below.
  ASSERT_TRUE(table.SetEntry(K::Make(K::kKindB, 0), 30700, 33000, 0xFF445566u));
  ASSERT_TRUE(table.Finalise());
  // Cells between the bands hold the default ({43, 0} here: no entry is
  // outside both groups).
  EXPECT_EQ(table.ClassAtTemperature(5800), K::Make(K::kKindG, 2));
  EXPECT_EQ(table.MagnitudeAtTemperature(5800), 100);
  // 5759 / 10 is cell 575, one below the first fine cell, 576. In the same way 30000 K is coarse
  // cell 300, below the first one at 307.
  EXPECT_EQ(table.ClassAtTemperature(5759), K::Make(K::kKindX, 0));
  EXPECT_EQ(table.ClassAtTemperature(30000), K::Make(K::kKindX, 0));
  EXPECT_EQ(table.ClassAtTemperature(31000), K::Make(K::kKindB, 0));
  EXPECT_EQ(table.MagnitudeAtTemperature(31000), kFaintStarMagnitude);
  EXPECT_EQ(table.FineFirst(), 576u);
  EXPECT_EQ(table.FineLimit(), 5840u);
  EXPECT_EQ(table.CoarseFirst(), 307u);
  EXPECT_EQ(table.CoarseLimit(), 33000u);
  table.Clear();
  EXPECT_EQ(table.EntryCount(), 0u);
  EXPECT_EQ(table.FineLimit(), 0u);
  EXPECT_EQ(table.CoarseLimit(), 0u);
  EXPECT_EQ(table.ClassAtTemperature(5800), K::Make(K::kKindX, 0));
}

// The first and third entries both lie outside the cell groups, and the one set later replaces the
// earlier as the default.
TEST(StarClassTableTest, LaterEntryOutsideBothGroupsBecomesTheDefault) {
  StarClassTable table;
  ASSERT_TRUE(table.SetEntry(K::Make(K::kKindO, 0), 66300, 4294967295u, 0, -7));
  ASSERT_TRUE(table.SetEntry(K::Make(K::kKindO, 1), 62600, 66300, 0, -9));
  ASSERT_TRUE(table.SetEntry(K::Make(K::kKindB, 1), 12345, 12400, 0, -3));
  ASSERT_TRUE(table.Finalise());
  EXPECT_EQ(table.DefaultKey(), K::Make(K::kKindB, 1));
  EXPECT_EQ(table.DefaultMagnitude(), -3);
  EXPECT_EQ(table.ClassAtTemperature(64000), K::Make(K::kKindO, 1));
  // This lies in the band given for O0, but no cell covers it, so it gets the default, which B1
  // has taken over.
  EXPECT_EQ(table.ClassAtTemperature(70000), K::Make(K::kKindB, 1));
  // No fine group: nothing below the coarse band but the default.
  EXPECT_EQ(table.FineLimit(), 0u);
  EXPECT_EQ(table.ClassAtTemperature(100), K::Make(K::kKindB, 1));
}

}  // namespace star_class_tables_test
