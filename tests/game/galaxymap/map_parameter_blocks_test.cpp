// The map's parameter blocks: defaults, the compare-and-bump rule and
// binding into a registry's sets.
#include "game/galaxymap/map_parameter_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Checks parameter blocks, whose named cells carry a value, a version and a binding count, and the
// registry sets that refer to those cells. A cell starts at version 1 and moves up when its value
// changes; a set compares the version it last applied with the cell's to decide what to upload.
// The fixture acquires the global symbol table before each test and releases it afterwards,
// because cell names and set lookups go through symbols. Blocks come from Create and go back
// through Release within the test body, while the table is still there.
class MapParameterBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(MapParameterBlockTest, StarCellsStartWithTheirDefaults) {
  StarParameterBlock* block = StarParameterBlock::Create(oStringA("StarMapStars"));
  const StarParameterBlock& b = *block;
  // Two single-precision steps above 8.0, not 8.0.
  EXPECT_EQ(b[StarParameterBlock::pDimmestMag].value.f, std::nextafter(std::nextafter(8.0f, 9.0f), 9.0f));
  // The comparison is exact, so 0.33333f and 0.666667f stand for themselves and not for one third
  // and two thirds.
  struct Case {
    StarParameterBlock::Cell cell;
    float value;
  } floats[] = {{StarParameterBlock::gAlphaFadeRange, 0.725f},   {StarParameterBlock::gAlphaFadeRadiusFar, 2.0f},
                {StarParameterBlock::pSizeSuperBright, 0.2881f}, {StarParameterBlock::pGlowZ, 13.3f},
                {StarParameterBlock::pSpikeStart, 0.33333f},     {StarParameterBlock::pRingStart, 0.666667f},
                {StarParameterBlock::vISMDensityPower, 1.3f}};
  for (const Case& c : floats) EXPECT_EQ(b[c.cell].value.f, c.value) << StarParameterBlock::kNames[c.cell];
  EXPECT_EQ(b[StarParameterBlock::pBlendOp].value.i, 0);
  EXPECT_EQ(b[StarParameterBlock::pSrcBlend].value.i, 4);
  EXPECT_EQ(b[StarParameterBlock::pDestBlend].value.i, 1);
  EXPECT_EQ(b[StarParameterBlock::pRenderLayer].value.i, 7);
  EXPECT_EQ(b[StarParameterBlock::pDepthEnable].value.flag, 0);
  // Walks the cells by index, which ties the order of kNames to the order of the Cell values: a
  // name out of place fails here. bindings is 0 because Create alone binds nothing.
  for (uint32_t i = 0; i < StarParameterBlock::kCellCount; ++i) {
    const MapParameterCell& cell = b[static_cast<StarParameterBlock::Cell>(i)];
    EXPECT_EQ(cell.version, 1u);
    EXPECT_EQ(cell.bindings, 0u);
    EXPECT_STREQ(cell.name.Text(), StarParameterBlock::kNames[i]);
  }
  block->Release();
}

TEST_F(MapParameterBlockTest, OnlyAChangedValueBumpsTheVersion) {
  StarParameterBlock* block = StarParameterBlock::Create(oStringA("StarMapStars"));
  MapParameterCell& dimmest = (*block)[StarParameterBlock::pDimmestMag];
  // Writing back the value just read keeps version 1; the first 9.0 takes it to 2 and the repeated
  // 9.0 leaves it there.
  dimmest.SetFloat(dimmest.value.f);
  EXPECT_EQ(dimmest.version, 1u);
  dimmest.SetFloat(9.0f);
  dimmest.SetFloat(9.0f);
  EXPECT_EQ(dimmest.version, 2u);
  MapParameterCell& layer = (*block)[StarParameterBlock::pRenderLayer];
  // 7 is this cell's default, so only the 3 counts and the version ends at 1 + 1 = 2.
  layer.SetInt(7);
  layer.SetInt(3);
  EXPECT_EQ(layer.version, 2u);
  MapParameterCell& depth = (*block)[StarParameterBlock::pDepthEnable];
  // The switch starts off, so of these three writes only the first true is a change.
  depth.SetSwitch(false);
  depth.SetSwitch(true);
  depth.SetSwitch(true);
  EXPECT_EQ(depth.version, 2u);
  block->Release();
}

TEST_F(MapParameterBlockTest, BindingSharesOneSetPerNameAndUploadsEveryCellOnFirstUse) {
  MapParameterRegistry registry;
  VolumeParameterBlock* defaults = VolumeParameterBlock::Create(oStringA("Defaults"));
  // Added before the first Bind, so that both named sets made further down begin with this
  // reference.
  registry.Defaults().Add(MapParameterKind::kInteger, &(*defaults)[VolumeParameterBlock::pSamplesCount]);

  StarParameterBlock* first = StarParameterBlock::Create(oStringA("StarMapStars"));
  StarParameterBlock* second = StarParameterBlock::Create(oStringA("StarMapStars"));
  first->Bind(registry);
  MapParameterSet* set = registry.Find(oSymbol(oStringA("StarMapStars")));
  ASSERT_NE(set, nullptr);
  // The default set's reference came first, then the block's cells by kind
  // in binding order.
  const auto& integers = set->List(MapParameterKind::kInteger);
  // One default reference plus the block's four integers, pBlendOp, pSrcBlend, pDestBlend and
  // pRenderLayer.
  ASSERT_EQ(integers.size(), 5u);
  EXPECT_EQ(integers[0].cell, &(*defaults)[VolumeParameterBlock::pSamplesCount]);
  EXPECT_EQ(integers[1].cell, &(*first)[StarParameterBlock::pBlendOp]);
  EXPECT_EQ(integers[4].cell, &(*first)[StarParameterBlock::pRenderLayer]);
  const auto& floats = set->List(MapParameterKind::kFloat);
  // No default float was added, so the list holds only the block's own 27 cells and its index i
  // lines up with index i of floatOrder.
  ASSERT_EQ(floats.size(), 27u);
  const StarParameterBlock::Cell floatOrder[] = {StarParameterBlock::gAlphaFadeRange,
                                                 StarParameterBlock::gAlphaFadeRadius,
                                                 StarParameterBlock::gAlphaFadeRangeFar,
                                                 StarParameterBlock::gAlphaFadeRadiusFar,
                                                 StarParameterBlock::pDimmestMag,
                                                 StarParameterBlock::pCappedMag,
                                                 StarParameterBlock::pSizeDimmestMag,
                                                 StarParameterBlock::pSizeCappedMag,
                                                 StarParameterBlock::pStarAlphaPow,
                                                 StarParameterBlock::pStarRadPow,
                                                 StarParameterBlock::pSuperBrightPow,
                                                 StarParameterBlock::pGlowX,
                                                 StarParameterBlock::pGlowY,
                                                 StarParameterBlock::pGlowZ,
                                                 StarParameterBlock::pInternalGlowParamsX,
                                                 StarParameterBlock::pInternalGlowParamsY,
                                                 StarParameterBlock::pInternalGlowParamsZ,
                                                 StarParameterBlock::pSizeSuperBright,
                                                 StarParameterBlock::pSuperBrightMag,
                                                 StarParameterBlock::vISMDensityPower,
                                                 StarParameterBlock::pGlowMult,
                                                 StarParameterBlock::pHaloStart,
                                                 StarParameterBlock::pHaloStrength,
                                                 StarParameterBlock::pSpikeStart,
                                                 StarParameterBlock::pSpikeStrength,
                                                 StarParameterBlock::pRingStart,
                                                 StarParameterBlock::pRingStrength};
  for (size_t i = 0; i < floats.size(); ++i) {
    // Compares addresses, not values: the set refers to the block's own cell, which is why a later
    // SetFloat on the block reaches the set without another Bind.
    EXPECT_EQ(floats[i].cell, &(*first)[floatOrder[i]]) << i;
    EXPECT_EQ(floats[i].applied, 0u);  // one behind version 1
  }
  ASSERT_EQ(set->List(MapParameterKind::kSwitch).size(), 1u);
  EXPECT_EQ(set->List(MapParameterKind::kSwitch)[0].cell, &(*first)[StarParameterBlock::pDepthEnable]);

  // First use uploads everything, even values never changed; then only
  // changes go up.
  EXPECT_EQ(set->ApplyChanges([](MapParameterKind, const MapParameterSet::Reference&) {}), 33u);
  // The first pass brought each reference up to its cell's version, so a second pass with no write
  // between finds nothing. Its 33 were 5 integers, 27 floats and 1 switch, the default's cell
  // included.
  EXPECT_EQ(set->ApplyChanges([](MapParameterKind, const MapParameterSet::Reference&) {}), 0u);
  (*first)[StarParameterBlock::pGlowMult].SetFloat(4.0f);
  (*first)[StarParameterBlock::pHaloStart].SetFloat(0.0f);  // unchanged
  // Filled by the callback; as the count is 1, the last name written is also the only one.
  // pHaloStart was already 0, so its version did not move and it is not reported.
  std::string changed;
  EXPECT_EQ(set->ApplyChanges([&changed](MapParameterKind, const MapParameterSet::Reference& reference) {
    changed = reference.cell->name.Text();
  }),
            1u);
  EXPECT_EQ(changed, "pGlowMult");

  // A second block of the same name adds to the same set; one slot per name.
  second->Bind(registry);
  EXPECT_EQ(registry.Find(oSymbol(oStringA("StarMapStars"))), set);
  // 27 + 27 references, one per block and cell. Index 27 is the second block's gAlphaFadeRange: a
  // different cell from index 0, but with the same name and so the same slot.
  EXPECT_EQ(set->List(MapParameterKind::kFloat).size(), 54u);
  EXPECT_EQ(set->List(MapParameterKind::kFloat)[27].slot, floats[0].slot);
  // Binding again counts again.
  first->Bind(registry);
  // The count belongs to the cell and not to the name, so first shows 2 and second 1 although both
  // feed one set.
  EXPECT_EQ((*first)[StarParameterBlock::pGlowMult].bindings, 2u);
  EXPECT_EQ((*second)[StarParameterBlock::pGlowMult].bindings, 1u);

  VolumeParameterBlock* volume = VolumeParameterBlock::Create(oStringA("StarMapVolume"));
  volume->Bind(registry);
  MapParameterSet* volumeSet = registry.Find(oSymbol(oStringA("StarMapVolume")));
  ASSERT_NE(volumeSet, nullptr);
  EXPECT_EQ(volumeSet->List(MapParameterKind::kTexture).size(), 2u);
  EXPECT_EQ(volumeSet->List(MapParameterKind::kInteger).size(), 2u);  // the default's and pSamplesCount
  // A texture cell starts out null and can still be bound; the reference goes into the set without
  // a texture behind it.
  EXPECT_EQ((*volume)[VolumeParameterBlock::pVolumeTexture].value.texture, nullptr);

  // Released only after the last look through the registry, whose references point at cells inside
  // these blocks.
  volume->Release();
  first->Release();
  second->Release();
  defaults->Release();
}

}  // namespace
