// The writers' rule for parameter values (store and move the version only
// on a change) as the syncs of a binding's sets see it, and the
// add-to-all operations of the parameter sources.
#include <gtest/gtest.h>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_param_set.h"
#include "src/core/text/symbol.h"

namespace material_param_change_test {
namespace {

class ParamChangeTest : public ::testing::Test {
 protected:
  void SetUp() override { oSymbolTable::Acquire(); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

// Each row starts from the values and versions that the row before it left, so the order of the
// steps is part of the test.
TEST_F(ParamChangeTest, AValueIsPushedOnceAfterItsAddAndAgainOnlyWhenAWriteChangesIt) {
  FloatParamValue alpha("pAlpha");
  alpha.Set(0.5f);
  VectorParamValueB tint("pTint");
  MaterialParamBindings sets;
  sets.AddScalarToAll(&alpha);
  sets.AddVectorParamBToAll(&tint);
  // Gives the added references their slots. SyncAll writes into compiled overrides, so nothing
  // would be pushed without this.
  sets.CompileAll();
  struct Step {
    const char* what;
    float alpha;
    MaterialParamVector tint;
    bool xyzOnly;
    bool alphaChanged, tintChanged;
    uint32_t pushed;
  };
  // In the first row no write changes a value, yet two slots are pushed, because a fresh compile
  // owes each slot one write. In the fourth row ChangeXyz ignores the new w of 9 and doesn't store
  // it either, which is why the whole comparison in the fifth row still sees 0 against 9 and
  // pushes once.
  const Step steps[] = {
      {"the first sync pushes what was added", 0.5f, {{0, 0, 0, 0}}, false, false, false, 2},
      {"the same values again", 0.5f, {{0, 0, 0, 0}}, false, false, false, 0},
      {"a new alpha", 0.25f, {{0, 0, 0, 0}}, false, true, false, 1},
      {"a tint that differs only in w, compared on x, y and z", 0.25f, {{0, 0, 0, 9}}, true, false, false, 0},
      {"a tint that differs only in w, compared whole", 0.25f, {{0, 0, 0, 9}}, false, false, true, 1},
      {"a new tint", 0.25f, {{1, 0, 0, 9}}, true, false, true, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Read before the write, since a change must move the version by exactly one and an equal
    // value must leave it alone.
    const uint32_t version = alpha.header.version;
    EXPECT_EQ(alpha.Change(s.alpha), s.alphaChanged);
    EXPECT_EQ(alpha.header.version, version + (s.alphaChanged ? 1 : 0));
    EXPECT_EQ(s.xyzOnly ? tint.ChangeXyz(s.tint) : tint.Change(s.tint), s.tintChanged);
    EXPECT_EQ(sets.SyncAll(), s.pushed);
  }
  // Clearing gives back the counts that the sets hold on both records, which have to reach zero
  // before the records are destroyed.
  sets.ClearAll();
  EXPECT_EQ(alpha.header.useCount, 0u);
}

TEST_F(ParamChangeTest, AddToAllReachesTheDefaultSetAndEveryMaterialsSetAndFalseSwitchesAreKept) {
  BoolParamValue fields("pDecalBlendDistanceFields");
  ReferenceParamValue colours("pPaintColours");
  MaterialParamBindings sets;
  sets.AddByteFlagToAll(&fields);
  EXPECT_EQ(fields.header.useCount, 1u) << "no per-material sets: the default set only";
  sets.FindOrInsert(oSymbol(oStringA("Hull")));
  sets.FindOrInsert(oSymbol(oStringA("Glass")));
  sets.AddTextureToAll(&colours);
  // One count each for the default set, Hull and Glass.
  EXPECT_EQ(colours.header.useCount, 3u);
  sets.AddSwitchToAll("pPaintBlendActive", false);
  // The repeat is deliberate: switches are appended without a search for the name, so each set
  // ends up with two entries.
  sets.AddSwitchToAll("pPaintBlendActive", false);
  for (const MaterialParamSet* set :
       {&sets.Default(), sets.Find(oSymbol(oStringA("Hull"))), sets.Find(oSymbol(oStringA("Glass")))}) {
    ASSERT_NE(set, nullptr);
    const auto& switches = set->StaticValues().List<MaterialParamKind::kBool>();
    ASSERT_EQ(switches.Count(), 2u) << "a switch added twice is listed twice";
    // A false switch is stored as an entry with value 0, not left out, so it differs from a switch
    // that was never added.
    EXPECT_EQ(switches[0].value, 0u) << "off is still said";
  }
  sets.ClearAll();
}

}  // namespace
}  // namespace material_param_change_test
