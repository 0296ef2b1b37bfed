// The shared "pDiffuse_AlphaTexture" sets: one per texture, counted by use.
#include "engine/particles/alpha_texture_parameters.h"

#include <gtest/gtest.h>

#include "engine/renderer/material_param_block.h"
#include "src/core/text/symbol.h"

namespace {

TEST(AlphaTextureParameters, InstancesOfOneTextureShareOneSetUntilTheLastUseGoes) {
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  // An effect without a texture still gets its set (a null reference).
  PackedParameterSet* first = AlphaTextureParameters::Acquire(nullptr);
  ASSERT_NE(first, nullptr);
  PackedParameterSet* second = AlphaTextureParameters::Acquire(nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(AlphaTextureParameters::Uses(nullptr), 2u);
  ASSERT_EQ(first->RecordCount(), 1u);
  EXPECT_STREQ(oSymbolTable::Global()->GetText(first->GetRecord(0).name), "pDiffuse_AlphaTexture");
  EXPECT_EQ(first->GetRecord(0).kind, MaterialParamBlock::kTexture);
  AlphaTextureParameters::Release(nullptr);
  EXPECT_EQ(AlphaTextureParameters::Uses(nullptr), 1u);
  AlphaTextureParameters::Release(nullptr);
  EXPECT_EQ(AlphaTextureParameters::Uses(nullptr), 0u);
  AlphaTextureParameters::Release(nullptr);  // no use left: nothing happens
  oSymbolTable::ReleaseGlobal();
}

}  // namespace
