// The tunnel and hull-dirt holders: which parameter sets of a binding take
// their sources, what the first synchronisation pushes, and the
// compare-before-store writes.
#include <gtest/gtest.h>

#include "engine/modelparts/material_binding.h"
#include "game/hud/cockpit_effect_params.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

namespace {

class CockpitEffectParamsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }

  static oSymbol Name(const char* text) { return oSymbol(oStringA(text)); }
  static uint32_t Floats(MaterialParamSet* set) {
    return set == nullptr || set->Overrides() == nullptr ? 0u
                                                         : set->Overrides()->ParameterCount(MaterialParamKind::kFloat);
  }
};

TEST_F(CockpitEffectParamsTest, TheAlphaReachesTheSixTunnelEffectsOnlyAndKeepsTheirOtherParameters) {
  MaterialParamBindings bindings;
  FloatParamValue shared("pShared");
  FloatParamValue wakeOwn("pWakeGlow");
  bindings.Default().AddScalarParamB(&shared);
  // The wake already has a set of its own with a parameter the default lacks.
  bindings.FindOrInsert(Name("Hyperspace_Wake")).AddScalarParamB(&wakeOwn);
  bindings.FindOrInsert(Name("Hull"));

  TunnelEffectParams* tunnel = new TunnelEffectParams();
  EXPECT_EQ(tunnel->Alpha().Version(), 1u);
  tunnel->ApplyTo(bindings);
  EXPECT_EQ(tunnel->Alpha().UseCount(), 6u);
  EXPECT_EQ(bindings.PerMaterialCount(), 7u);
  bindings.CompileAll();

  for (const char* effect : TunnelEffectParams::kEffectNames) {
    SCOPED_TRACE(effect);
    MaterialParamSet* set = bindings.Find(Name(effect));
    ASSERT_NE(set, nullptr);
    // The wake keeps its own parameter and takes the alpha (no copy of the
    // default set); the other five start from the default set.
    EXPECT_EQ(set->ReferenceCount(), 2u);
    EXPECT_EQ(Floats(set), 2u);
  }
  EXPECT_EQ(bindings.Default().ReferenceCount(), 1u);
  EXPECT_EQ(bindings.Find(Name("Hull"))->ReferenceCount(), 0u);
  EXPECT_EQ(wakeOwn.header.useCount, 1u);
  // The default plus the five effect sets made from it.
  EXPECT_EQ(shared.header.useCount, 6u);

  // The fresh source pushes 0.0 to the six effects (and the default set
  // and five copies push pShared) although nobody wrote the alpha.
  EXPECT_EQ(bindings.SyncAll(), 6u + 6u + 1u);
  EXPECT_EQ(bindings.SyncAll(), 0u);
  EXPECT_FALSE(tunnel->Alpha().SetValue(0.0f));
  EXPECT_EQ(bindings.SyncAll(), 0u);
  EXPECT_TRUE(tunnel->Alpha().SetValue(0.5f));
  EXPECT_EQ(tunnel->Alpha().Version(), 2u);
  EXPECT_EQ(bindings.SyncAll(), 6u);

  bindings.ClearAll();
  EXPECT_EQ(tunnel->Alpha().UseCount(), 0u);
  tunnel->Retain();
  tunnel->Release();
  EXPECT_EQ(tunnel->References(), 1);
  tunnel->Release();
}

TEST_F(CockpitEffectParamsTest, TheDirtScalarsJoinTheDefaultAndEveryNamedSetInOrder) {
  MaterialParamBindings bindings;
  bindings.FindOrInsert(Name("Hull"));
  bindings.FindOrInsert(Name("Canopy"));

  HullDirtParams* dirt = new HullDirtParams();
  dirt->ApplyTo(bindings);
  for (uint32_t i = 0; i < HullDirtParams::kSources; ++i) {
    SCOPED_TRACE(HullDirtParams::kSourceNames[i]);
    EXPECT_STREQ(dirt->Source(i).header.name.Text(), HullDirtParams::kSourceNames[i]);
    EXPECT_EQ(dirt->Source(i).UseCount(), 3u);
  }
  bindings.CompileAll();
  EXPECT_EQ(Floats(&bindings.Default()), 3u);
  EXPECT_EQ(Floats(bindings.Find(Name("Hull"))), 3u);
  EXPECT_EQ(Floats(bindings.Find(Name("Canopy"))), 3u);
  // Three sets of three fresh sources: all pushed once.
  EXPECT_EQ(bindings.SyncAll(), 9u);
  EXPECT_TRUE(dirt->Source(HullDirtParams::kFadeLevel).SetValue(0.25f));
  EXPECT_EQ(bindings.SyncAll(), 3u);
  EXPECT_EQ(dirt->Source(HullDirtParams::kFadeLevel).Value(), 0.25f);
  bindings.ClearAll();
  dirt->Release();
}

}  // namespace
