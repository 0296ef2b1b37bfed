// Material parameter sets: slots per added record, versioned pushes into the
// compiled overrides, copies of a default set, clearing and the record that
// dies while counted.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/modelparts/material_param_set.h"
#include "engine/renderer/material_param_block.h"
#include "src/core/text/symbol.h"

namespace {

class ParamSetTest : public ::testing::Test {
 protected:
  void SetUp() override { oSymbolTable::Acquire(); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }

  // The 32-bit value of slot `slot` of a kind in the overrides.
  static uint32_t Word(const MaterialParamOverrides& o, MaterialParamKind kind, uint32_t slot) {
    const MaterialParamBlock& b = o.Block();
    const MaterialParamBlock::Record r = b.GetRecord(b.FirstRecordOf(static_cast<uint16_t>(kind)) + slot);
    uint32_t v = 0;
    std::memcpy(&v, b.Data() + r.offset, 4);
    return v;
  }
  static float Float(const MaterialParamOverrides& o, uint32_t slot) {
    const uint32_t bits = Word(o, MaterialParamKind::kFloat, slot);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
};

TEST_F(ParamSetTest, ARecordAddedTwiceGetsTwoSlotsBothWrittenOnEveryChange) {
  FloatParamValue paint("pPaint");
  paint.Set(0.25f);
  MaterialParamSet set;
  set.AddScalarParamB(&paint);
  set.AddScalarParamB(&paint);
  EXPECT_EQ(paint.header.useCount, 2u);
  set.Compile();
  ASSERT_NE(set.Overrides(), nullptr);
  EXPECT_FALSE(set.HasSlotValues());
  EXPECT_EQ(set.Overrides()->ParameterCount(MaterialParamKind::kFloat), 2u);
  // The first sync writes both even though nothing changed since the add.
  EXPECT_EQ(set.Sync(), 2u);
  EXPECT_EQ(set.Sync(), 0u);
  paint.Set(0.75f);
  EXPECT_EQ(set.Sync(), 2u);
  EXPECT_EQ(Float(*set.Overrides(), 0), 0.75f);
  EXPECT_EQ(Float(*set.Overrides(), 1), 0.75f);
  // A value written without a version step is not pushed.
  paint.value = 9.0f;
  EXPECT_EQ(set.Sync(), 0u);
  EXPECT_EQ(Float(*set.Overrides(), 0), 0.75f);
  set.Clear();
  EXPECT_EQ(paint.header.useCount, 0u);
  EXPECT_EQ(set.Overrides(), nullptr);
}

TEST_F(ParamSetTest, EveryKindReachesItsSlotThroughItsSetter) {
  MatrixParamValue matrix("pM");
  VectorParamValueA a("pA");
  VectorParamValueB b("pB");
  VectorParamValueC c("pC");
  IntParamValue whole("pI");
  BoolParamValue flag("pFlag");
  ArrayParamValue empty("pArr");
  MaterialParamMatrix m{};
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i);
  matrix.Set(m);
  a.Set({{1, 2, 3, 4}});
  b.Set({{5, 6, 7, 0}});
  c.Set({{8, 9, 0, 0}});
  whole.Set(-7);
  flag.Set(0x101);  // the low byte is the value
  empty.Set(MaterialParamArray{});
  MaterialParamSet set;
  set.AddMatrixParam(&matrix);
  set.AddVectorParamA(&a);
  set.AddVectorParamB(&b);
  set.AddVectorParamC(&c);
  set.AddScalarParamC(&whole);
  set.AddBoolParam(&flag);
  set.AddArrayParam(&empty);
  set.Compile();
  ASSERT_NE(set.Overrides(), nullptr);
  // All seven are pushed, the count-0 array included (no element written).
  EXPECT_EQ(set.Sync(), 7u);
  const MaterialParamBlock& block = set.Overrides()->Block();
  struct Case {
    MaterialParamKind kind;
    float first;
  } cases[] = {{MaterialParamKind::kMatrix, 0},
               {MaterialParamKind::kVectorA, 1},
               {MaterialParamKind::kVectorB, 5},
               {MaterialParamKind::kVectorC, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    const MaterialParamBlock::Record r = block.GetRecord(block.FirstRecordOf(static_cast<uint16_t>(k.kind)));
    EXPECT_EQ(r.kind, static_cast<uint16_t>(k.kind));
    float f;
    std::memcpy(&f, block.Data() + r.offset, 4);
    EXPECT_EQ(f, k.first);
  }
  EXPECT_EQ(static_cast<int32_t>(Word(*set.Overrides(), MaterialParamKind::kInt, 0)), -7);
  const MaterialParamBlock::Record r = block.GetRecord(block.FirstRecordOf(MaterialParamBlock::kByte));
  EXPECT_EQ(block.Data()[r.offset], 1u);
  EXPECT_EQ(set.Overrides()->ArrayCapacity(0), 0u);
  set.Clear();
}

TEST_F(ParamSetTest, CompileWithoutReferencesOrWithEmptySlotsLeavesNoOverrides) {
  MaterialParamSet none;
  none.Compile();
  EXPECT_EQ(none.Overrides(), nullptr);
  EXPECT_EQ(none.Sync(), 0u);  // never compiled: nothing happens
  none.Clear();                // an empty set only drops a null filter
  EXPECT_EQ(none.Overrides(), nullptr);
}

TEST_F(ParamSetTest, AppendFromCopiesValuesAndCountsEveryReferenceAgain) {
  FloatParamValue wear("pWear");
  IntParamValue id("pId");
  MaterialParamSet base;
  base.StaticValues().Append<MaterialParamKind::kFloat>(oSymbol(oStringA("pGloss")), 0.5f);
  base.AddScalarParamB(&wear);
  base.AddScalarParamC(&id);

  MaterialParamSet empty, copy;
  copy.AppendFrom(empty);
  EXPECT_EQ(copy.ReferenceCount(), 0u);
  EXPECT_TRUE(copy.StaticValues().IsEmpty());

  copy.AppendFrom(base);
  EXPECT_EQ(wear.header.useCount, 2u);
  EXPECT_EQ(id.header.useCount, 2u);
  EXPECT_EQ(copy.ReferenceCount(), 2u);
  const auto* gloss = copy.StaticValues().FindByName<MaterialParamKind::kFloat>("PGLOSS");
  ASSERT_NE(gloss, nullptr);
  EXPECT_EQ(gloss->value, 0.5f);
  // The source did not change.
  EXPECT_EQ(base.ReferenceCount(), 2u);
  EXPECT_EQ(base.StaticValues().Count(MaterialParamKind::kFloat), 1u);
  copy.Clear();
  base.Clear();
  EXPECT_EQ(wear.header.useCount, 0u);
}

TEST_F(ParamSetTest, DescribeListsStaticValuesInKindOrder) {
  MaterialParamSet set;
  set.StaticValues().Append<MaterialParamKind::kBool>(oSymbol(oStringA("pOn")), 1u);
  set.StaticValues().Append<MaterialParamKind::kVectorA>(oSymbol(oStringA("pTint")), MaterialParamVector{{1, 0, 0, 1}});
  MaterialParamValues::Description d;
  set.Describe(&d);
  EXPECT_EQ(d.descriptor.counts[1], 1u);
  EXPECT_EQ(d.descriptor.counts[8], 1u);
  EXPECT_EQ(d.descriptor.counts[5], 0u);
  EXPECT_STREQ(oSymbol(d.descriptor.lists[8][0].name).Text(), "pOn");
  set.Clear();
}

TEST_F(ParamSetTest, OnlyTheRecordsWhoseVersionMovedAreWrittenWhereverTheyLie) {
  // Nine floats with two ints between them: the changed ones may sit in any
  // group of four or in the tail, and next to records of another kind.
  struct Case {
    const char* name;
    std::vector<int> changed;  // record numbers 0-10 (9 and 10 are the ints)
  } cases[] = {
      {"none", {}},
      {"first", {0}},
      {"end of the first four", {3}},
      {"start of the second four", {4}},
      {"last float", {8}},
      {"an int", {10}},
      {"both ends", {0, 10}},
      {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FloatParamValue floats[9];
    IntParamValue ints[2];
    MaterialParamSet set;
    set.AddScalarParamC(&ints[0]);
    for (int i = 0; i < 9; ++i) {
      floats[i].Set(static_cast<float>(i));
      set.AddScalarParamB(&floats[i]);
    }
    set.AddScalarParamC(&ints[1]);
    set.Compile();
    ASSERT_NE(set.Overrides(), nullptr);
    ASSERT_EQ(set.Sync(), 11u);
    for (int r : c.changed) {
      if (r < 9) {
        floats[r].Set(100.0f + static_cast<float>(r));
      } else {
        ints[r - 9].Set(1000 + r);
      }
    }
    EXPECT_EQ(set.Sync(), c.changed.size());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Float(*set.Overrides(), i), floats[i].value) << i;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(static_cast<int32_t>(Word(*set.Overrides(), MaterialParamKind::kInt, i)), ints[i].value) << i;
    }
    EXPECT_EQ(set.Sync(), 0u);
    set.Clear();
  }
}

TEST_F(ParamSetTest, ARebuiltSetPushesIntoItsNewSlotsAndForgetsTheOldRecords) {
  FloatParamValue gone("pGone"), kept("pKept"), fresh("pFresh");
  MaterialParamSet set, other;
  set.AddScalarParamB(&gone);
  set.AddScalarParamB(&kept);
  set.Compile();
  EXPECT_EQ(set.Sync(), 2u);
  // Rebuilt with the kept record first and a new one; another set compiled
  // in between takes storage of the same length.
  set.Clear();
  other.AddScalarParamB(&gone);
  other.AddScalarParamB(&gone);
  other.Compile();
  set.AddScalarParamB(&kept);
  set.AddScalarParamB(&fresh);
  set.Compile();
  EXPECT_EQ(set.Sync(), 2u);  // the first sync after a compile writes all
  EXPECT_EQ(other.Sync(), 2u);
  gone.Set(1.0f);
  kept.Set(2.0f);
  fresh.Set(3.0f);
  EXPECT_EQ(set.Sync(), 2u);
  EXPECT_EQ(Float(*set.Overrides(), 0), 2.0f);
  EXPECT_EQ(Float(*set.Overrides(), 1), 3.0f);
  EXPECT_EQ(other.Sync(), 2u);
  EXPECT_EQ(Float(*other.Overrides(), 0), 1.0f);
  EXPECT_EQ(Float(*other.Overrides(), 1), 1.0f);
  // A reference added after the compile has no slot in these overrides:
  // nothing is written for it until the next compile.
  FloatParamValue late("pLate");
  set.AddScalarParamB(&late);
  late.Set(4.0f);
  EXPECT_EQ(set.Sync(), 0u);
  EXPECT_EQ(Float(*set.Overrides(), 0), 2.0f);
  set.Clear();
  other.Clear();
  EXPECT_EQ(gone.header.useCount, 0u);
  EXPECT_EQ(late.header.useCount, 0u);
}

using ParamSetDeathTest = ParamSetTest;

TEST_F(ParamSetDeathTest, ARecordDestroyedWhileCountedIsAContractFault) {
  EXPECT_DEATH(
      {
        auto* set = new MaterialParamSet();
        {
          FloatParamValue shortLived("pGone");
          set->AddScalarParamB(&shortLived);
        }
      },
      "useCount == 0");
}

}  // namespace
