/*
 * Checks how sets of material pointers are laid out, sized and pooled. A set's shape, meaning its
 * entry count and whether it has extras, fixes a size class, and classes up to 16 share a pool
 * that exists while at least one set of the class is alive. Because pool state is global, the
 * tests destroy each set they create, and a leaked one would upset later pool checks.
 */
#include "engine/renderer/fragment_material_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fragment_material_set_test {
namespace {

// Makes distinct non-null pointers, 16 for n = 1, that are stored and compared here but point at
// no object.
MaterialInstance* Fake(uintptr_t n) { return reinterpret_cast<MaterialInstance*>(n * 16); }

// The size class is the number of pointers plus 2. Three entries with an extra each give 3 + 3 + 2
// = 8, with a single shared extra 3 + 1 + 2 = 6. Class 16 is the last with a pool, so 14 plain
// entries are pooled and 15 are not.
TEST(FragmentMaterialSetTest, ShapesAndSizeClasses) {
  struct Case {
    uint32_t count;
    bool withExtra, singleExtra;
    uint32_t sizeClass, extras;
  } cases[] = {
      {0, false, false, 2, 0}, {1, false, false, 3, 0}, {14, false, false, 16, 0},    {15, false, false, 17, 0},
      {3, true, false, 8, 3},  {3, true, true, 6, 1},   {7, true, false, 16, 7},      {8, true, false, 18, 8},
      {14, true, true, 17, 1}, {13, true, true, 16, 1}, {300, true, false, 602, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " " << c.withExtra << " " << c.singleExtra);
    EXPECT_EQ(oFragmentMaterialSet::SizeClass(c.count, c.withExtra, c.singleExtra), c.sizeClass);
    // Two sets of the shape side by side: filling one leaves the other null.
    oFragmentMaterialSet* a = oFragmentMaterialSet::Create(c.count, c.withExtra, c.singleExtra);
    oFragmentMaterialSet* b = oFragmentMaterialSet::Create(c.count, c.withExtra, c.singleExtra);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(oFragmentMaterialSet::HasPool(c.sizeClass), c.sizeClass <= 16);
    // Both sets are alive here, so a pooled class counts two users.
    EXPECT_EQ(oFragmentMaterialSet::PoolUsers(c.sizeClass), c.sizeClass <= 16 ? 2u : 0u);
    for (oFragmentMaterialSet* set : {a, b}) {
      EXPECT_EQ(set->Header() & 0x1FFFFu, 1u);
      EXPECT_EQ(set->Count(), c.count);
      EXPECT_EQ(set->WithExtra(), c.withExtra);
      EXPECT_EQ(set->SingleExtra(), c.singleExtra);
      EXPECT_EQ(set->ExtraCount(), c.extras);
      // Extras follow the entries directly, which lets the loops below walk both as one array.
      EXPECT_EQ(set->Extras(), set->Entries() + c.count);
    }
    const uint32_t pointers = c.count + c.extras;
    for (uint32_t i = 0; i < pointers; ++i) a->Entries()[i] = Fake(i + 1);
    for (uint32_t i = 0; i < pointers; ++i) {
      ASSERT_EQ(b->Entries()[i], nullptr) << i;
      ASSERT_EQ(a->Entries()[i], Fake(i + 1)) << i;
    }
    oFragmentMaterialSet::Destroy(a);
    oFragmentMaterialSet::Destroy(b);
    // With both sets gone the pool must be gone too; classes above 16 had none to begin with.
    EXPECT_FALSE(oFragmentMaterialSet::HasPool(c.sizeClass));
  }
}

TEST(FragmentMaterialSetTest, PoolLivesFromTheFirstToTheLastSetOfItsClass) {
  std::vector<oFragmentMaterialSet*> sets;
  EXPECT_FALSE(oFragmentMaterialSet::HasPool(16));
  for (int i = 0; i < 100; ++i) sets.push_back(oFragmentMaterialSet::Create(14, false, false));  // past one block
  EXPECT_TRUE(oFragmentMaterialSet::HasPool(16));
  EXPECT_EQ(oFragmentMaterialSet::PoolUsers(16), 100u);
  // A freed element is handed out again, cleared.
  sets[10]->Entries()[3] = Fake(9);
  oFragmentMaterialSet::Destroy(sets[10]);
  // Another shape of the same class: 7 + 7 + 2 is 16, just as 14 + 2 is. It can therefore reuse
  // the freed element, whose entry 3 was set just before.
  sets[10] = oFragmentMaterialSet::Create(7, true, false);
  ASSERT_NE(sets[10], nullptr);
  for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(sets[10]->Entries()[i], nullptr);
  // One set destroyed and one created leaves the count at 100.
  EXPECT_EQ(oFragmentMaterialSet::PoolUsers(16), 100u);
  for (oFragmentMaterialSet* set : sets) oFragmentMaterialSet::Destroy(set);
  EXPECT_FALSE(oFragmentMaterialSet::HasPool(16));
  EXPECT_EQ(oFragmentMaterialSet::PoolUsers(16), 0u);
  // The next set of the class makes a new pool.
  oFragmentMaterialSet* again = oFragmentMaterialSet::Create(14, false, false);
  EXPECT_TRUE(oFragmentMaterialSet::HasPool(16));
  oFragmentMaterialSet::Destroy(again);
  // Destroying null is allowed and does nothing to the pool.
  oFragmentMaterialSet::Destroy(nullptr);
  EXPECT_FALSE(oFragmentMaterialSet::HasPool(16));
}

}  // namespace
}  // namespace fragment_material_set_test
