// The holographic parameter blocks: their names and starting values, the
// setters that move a version only when the compared components change,
// and the bind into the set of the block's name, by reference, so that a
// compiled set pushes every value once and then only what changed.
#include "game/radar/holo_parameters.h"

#include <gtest/gtest.h>

#include "src/core/text/symbol.h"

namespace holo_parameters_test {
namespace {

// Block names are symbols, so the global symbol table has to exist before a block is built. The
// blocks, sets and symbols of a test are locals of its body, so they are gone before TearDown
// releases the table.
class HoloParametersTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

MaterialParamVector V(float x, float y, float z, float w) { return MaterialParamVector{{x, y, z, w}}; }

// K is deduced from the record, so one helper serves vector records of different kinds. A fresh
// record has version 1, not 0, and use count 0 because nothing has contributed it to a set yet.
// The floats are compared exactly, which holds for starting values stored without arithmetic.
template <MaterialParamKind K>
void ExpectRecord(const MaterialParamValue<K>& record, const char* name, MaterialParamVector start) {
  SCOPED_TRACE(name);
  EXPECT_STREQ(record.header.name.Text(), name);
  EXPECT_EQ(record.header.version, 1u);
  EXPECT_EQ(record.header.useCount, 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(record.value.v[i], start.v[i]) << i;
}

TEST_F(HoloParametersTest, BlocksStartWithTheirNamedValues) {
  HoloParameterBlock holo("Holo");
  EXPECT_STREQ(holo.AlphaTexture().header.name.Text(), "pDiffuse_AlphaTexture");
  EXPECT_EQ(holo.AlphaTexture().value, nullptr);
  EXPECT_EQ(holo.AlphaTexture().header.version, 1u);
  ExpectRecord(holo.SobelTintHigh(), "pSobelTintHigh", V(10.0f, 3.5f, 0, 0));
  ExpectRecord(holo.SobelTintLow(), "pSobelTintLow", V(10.0f, 3.5f, 0, 0));
  ExpectRecord(holo.ReferenceUp(), "pReferenceUp", V(0, 1, 0, 0));
  ExpectRecord(holo.ReferenceRight(), "pReferenceRight", V(1, 0, 0, 0));
  ExpectRecord(holo.ScanlineOffset(), "pScanlineOffset", V(0, 0, 0, 0));
  ExpectRecord(holo.ScaleA(), "pSchematicScaleA", V(0, 0, 0, 0));
  ExpectRecord(holo.ScaleB(), "pSchematicScaleB", V(0, 0, 0, 0));
  ExpectRecord(holo.ElementId(), "pSchematicElementId", V(0, 0, 0, 0));

  HoloGridParameterBlock grid("Grid");
  ExpectRecord(grid.GridXColour(), "pGridXColour", V(1.0f, 0.6f, 0, 0));
  ExpectRecord(grid.GridYColour(), "pGridYColour", V(1.0f, 0.6f, 0, 0));
  ExpectRecord(grid.RadialColour(), "pRadialColour", V(1.0f, 0.6f, 0, 0));

  HoloColourParameterBlock stalk(HoloColourParameterBlock::Kind::kStalk, "Stalk");
  HoloColourParameterBlock silhouette(HoloColourParameterBlock::Kind::kSilhouette, "Silhouette");
  ExpectRecord(stalk.Colour(), "pStalkColour", V(1.0f, 0.6f, 0, 0));
  ExpectRecord(silhouette.Colour(), "pSilhouetteColour", V(1.0f, 0.6f, 0, 0));
}

TEST_F(HoloParametersTest, SettersStoreAndCountOnlyAChangeOfTheComparedComponents) {
  HoloParameterBlock holo("Holo");
  HoloGridParameterBlock grid("Grid");
  HoloColourParameterBlock stalk(HoloColourParameterBlock::Kind::kStalk, "Stalk");
  struct Case {
    const char* what;
    MaterialParamVector value;
    // In the three-component table this is counted from a base read per target; in the scanline
    // table it is the record's own version.
    uint32_t version;  // after the set
  };
  // Each row is applied in turn to every vector setter of one kind.
  const Case threeComponents[] = {
      {"only the fourth float differs", V(10.0f, 3.5f, 0, 9), 1},
      {"the third float differs", V(10.0f, 3.5f, 2, 9), 2},
      {"the same value again", V(10.0f, 3.5f, 2, 9), 2},
      {"the first float differs", V(11.0f, 3.5f, 2, 9), 3},
  };
  using Setter =
      void (*)(HoloParameterBlock&, HoloGridParameterBlock&, HoloColourParameterBlock&, const MaterialParamVector&);
  using Reader = const VectorParamValueA& (*)(HoloParameterBlock&, HoloGridParameterBlock&, HoloColourParameterBlock&);
  // Lambdas without captures convert to these plain function pointers. Each takes all three blocks
  // and uses one, so a single table of rows can run over setters that belong to different classes.
  struct Target {
    const char* name;
    Setter set;
    Reader read;
  };
  const Target targets[] = {
      {"tint high", [](auto& h, auto&, auto&, const auto& v) { h.SetSobelTintHigh(v); },
       [](auto& h, auto&, auto&) -> const VectorParamValueA& { return h.SobelTintHigh(); }},
      {"tint low", [](auto& h, auto&, auto&, const auto& v) { h.SetSobelTintLow(v); },
       [](auto& h, auto&, auto&) -> const VectorParamValueA& { return h.SobelTintLow(); }},
      {"up", [](auto& h, auto&, auto&, const auto& v) { h.SetReferenceUp(v); },
       [](auto& h, auto&, auto&) -> const VectorParamValueA& { return h.ReferenceUp(); }},
      {"right", [](auto& h, auto&, auto&, const auto& v) { h.SetReferenceRight(v); },
       [](auto& h, auto&, auto&) -> const VectorParamValueA& { return h.ReferenceRight(); }},
      {"grid x", [](auto&, auto& g, auto&, const auto& v) { g.SetFirstColour(v); },
       [](auto&, auto& g, auto&) -> const VectorParamValueA& { return g.GridXColour(); }},
      {"grid y", [](auto&, auto& g, auto&, const auto& v) { g.SetGridYColour(v); },
       [](auto&, auto& g, auto&) -> const VectorParamValueA& { return g.GridYColour(); }},
      {"radial", [](auto&, auto& g, auto&, const auto& v) { g.SetRadialColour(v); },
       [](auto&, auto& g, auto&) -> const VectorParamValueA& { return g.RadialColour(); }},
      {"stalk", [](auto&, auto&, auto& s, const auto& v) { s.SetFirstColour(v); },
       [](auto&, auto&, auto& s) -> const VectorParamValueA& { return s.Colour(); }},
  };
  for (const Target& t : targets) {
    // Start every target from the same stored value, one counted change.
    t.set(holo, grid, stalk, V(10.0f, 3.5f, 0, 0));
    // The base is read because the seeding value is not a change for every target. The tints
    // already start at (10, 3.5, 0, 0), so they stay at version 1 and base is 0; the up vector
    // starts at (0, 1, 0, 0), moves to 2, and base is 1. Its rows then expect 2, 3, 3 and 4.
    const uint32_t base = t.read(holo, grid, stalk).header.version - 1;
    for (const Case& c : threeComponents) {
      SCOPED_TRACE(testing::Message() << t.name << ": " << c.what);
      t.set(holo, grid, stalk, c.value);
      const VectorParamValueA& record = t.read(holo, grid, stalk);
      EXPECT_EQ(record.header.version, base + c.version);
      // The first row differs in the fourth float alone and is not stored, so that float is still
      // 0 there. From the second row on a compared component has changed and the 9 came in with
      // it.
      if (c.version > 1) {
        EXPECT_EQ(record.value.v[3], 9.0f) << "the whole value is stored";
      }
    }
  }

  // The scanline offset compares its first two floats only.
  const Case scanline[] = {
      {"only the third float differs", V(0, 0, 5, 0), 1},
      {"only the fourth float differs", V(0, 0, 0, 5), 1},
      {"the second float differs", V(0, 0.25f, 5, 5), 2},
      {"the same first two floats", V(0, 0.25f, 7, 7), 2},
  };
  // The record starts at zero with version 1. The third row changes the second float to 0.25 and
  // so brings in its third float, 5; the fourth row repeats the first two floats, so its 7 is
  // dropped and the check below still finds 5.
  for (const Case& c : scanline) {
    SCOPED_TRACE(c.what);
    holo.SetScanlineOffset(c.value);
    EXPECT_EQ(holo.ScanlineOffset().header.version, c.version);
  }
  EXPECT_EQ(holo.ScanlineOffset().value.v[2], 5.0f) << "stored with the counted change";

  // There is no object behind this address. The test only compares the pointer, and puts null back
  // before the block is destroyed.
  o3dTexture* const texture = reinterpret_cast<o3dTexture*>(uintptr_t{0x1000});
  holo.SetAlphaTexture(nullptr);
  // Null over the starting null is no change. Of the two sets of the same texture that follow, the
  // first moves the version to 2 and the second leaves it.
  EXPECT_EQ(holo.AlphaTexture().header.version, 1u);
  holo.SetAlphaTexture(texture);
  holo.SetAlphaTexture(texture);
  EXPECT_EQ(holo.AlphaTexture().header.version, 2u);
  EXPECT_EQ(holo.AlphaTexture().value, texture);
  holo.SetAlphaTexture(nullptr);  // the set is not compiled: nothing holds the fake
}

TEST_F(HoloParametersTest, BindAddsEveryValueToTheSetOfTheBlockNameByReference) {
  struct Case {
    const char* name;
    const char* set;
  };
  for (const Case& c : {Case{"HoloMaterial", "HoloMaterial"}, Case{nullptr, ""}, Case{"", ""}}) {
    SCOPED_TRACE(c.set);
    HoloParameterBlock holo(c.name);
    HoloGridParameterBlock grid(c.name);
    HoloColourParameterBlock stalk(HoloColourParameterBlock::Kind::kStalk, c.name);
    // A block with another name makes the second per-material set. Its one value must not show up
    // in the 13 counted for the first set.
    HoloColourParameterBlock silhouette(HoloColourParameterBlock::Kind::kSilhouette, "Other");
    // The sets refer to records inside the blocks, so the bindings are declared after the four
    // blocks and are destroyed before them.
    MaterialParamBindings bindings;
    holo.Contribute(bindings);
    grid.Contribute(bindings);
    stalk.Contribute(bindings);
    silhouette.Contribute(bindings);
    EXPECT_EQ(bindings.PerMaterialCount(), 2u);
    MaterialParamSet* set = bindings.Find(oSymbol(oStringA(c.set)));
    ASSERT_NE(set, nullptr);
    // Nine values come from the main block (the texture and eight vectors), three from the grid
    // block and one from the stalk block. By kind that is 1 + 11 + 1, as checked after the
    // compile.
    EXPECT_EQ(set->ReferenceCount(), 13u);
    EXPECT_EQ(bindings.Default().ReferenceCount(), 0u) << "never the default set";
    EXPECT_EQ(holo.ScanlineOffset().header.useCount, 1u);
    EXPECT_EQ(grid.RadialColour().header.useCount, 1u);

    set->Compile();
    const MaterialParamOverrides* overrides = set->Overrides();
    ASSERT_NE(overrides, nullptr);
    EXPECT_EQ(overrides->ParameterCount(MaterialParamKind::kReference), 1u);
    EXPECT_EQ(overrides->ParameterCount(MaterialParamKind::kVectorA), 11u);
    EXPECT_EQ(overrides->ParameterCount(MaterialParamKind::kVectorB), 1u);
    EXPECT_EQ(set->Sync(), 13u) << "every value on the first sync";
    EXPECT_EQ(set->Sync(), 0u);
    holo.SetReferenceUp(V(0, 1, 0, 3));
    EXPECT_EQ(set->Sync(), 0u) << "a fourth float alone is no change";
    holo.SetScanlineOffset(V(0.5f, 0, 0, 0));
    grid.SetRadialColour(V(0, 0, 1, 0));
    // The up vector's fourth float did not move its version, so the two records pushed here are
    // the scanline offset and the radial colour.
    EXPECT_EQ(set->Sync(), 2u);
    // Clearing gives the references back, which the use count shows while the block itself is
    // still alive.
    bindings.ClearAll();
    EXPECT_EQ(holo.ScanlineOffset().header.useCount, 0u);
  }
}

}  // namespace
}  // namespace holo_parameters_test
