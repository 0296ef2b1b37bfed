// The UV scale-offset binding: the effect's block made when the context
// has none, the value set (not appended again) on every apply.
#include "engine/modelparts/uv_scale_offset_binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/text/symbol.h"

namespace {

class UVScaleOffsetBindingTest : public ::testing::Test {
 protected:
  void SetUp() override { oSymbolTable::Acquire(); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }

  // The block's "pUVScaleOffset" values, in entry order.
  static std::vector<MaterialParamVector> Offsets(const MaterialParamSet& block) {
    std::vector<MaterialParamVector> found;
    const auto& list = block.StaticValues().List<MaterialParamKind::kVectorA>();
    for (uint32_t i = 0; i < list.Count(); ++i) {
      if (list[i].name.Text() != nullptr && std::string(list[i].name.Text()) == "pUVScaleOffset") {
        found.push_back(list[i].value);
      }
    }
    return found;
  }
  static bool Equal(const MaterialParamVector& v, const float (&want)[4]) {
    return v.v[0] == want[0] && v.v[1] == want[1] && v.v[2] == want[2] && v.v[3] == want[3];
  }
};

TEST_F(UVScaleOffsetBindingTest, TheEffectsBlockIsMadeFromTheDefaultOnceAndItsValueReplacedOnEveryApply) {
  MaterialParamBindings context;
  const oSymbol tint(oStringA("pTint"));
  const MaterialParamVector red{{1, 0, 0, 1}};
  context.Default().StaticValues().Append<MaterialParamKind::kVectorA>(tint, red);

  const float cell[4] = {0.25f, 0.5f, 0.75f, 0.0f};
  UVScaleOffsetBinding binding("ScaleformLabel", cell);
  const oSymbol effect(oStringA("ScaleformLabel"));
  ASSERT_FALSE(context.Contains(effect));
  binding.Apply(context);
  MaterialParamSet* block = context.Find(effect);
  ASSERT_NE(block, nullptr);
  // The new block starts as the default's copy; the default gains nothing.
  EXPECT_NE(block->StaticValues().FindByName<MaterialParamKind::kVectorA>("pTint"), nullptr);
  ASSERT_EQ(Offsets(*block).size(), 1u);
  EXPECT_TRUE(Equal(Offsets(*block)[0], cell));
  EXPECT_TRUE(Offsets(context.Default()).empty());

  // Applied again with a new cell: the same block, one value, the new one.
  const float next[4] = {0.25f, 0.5f, 0.0f, 0.5f};
  binding.SetValue(next);
  binding.Apply(context);
  EXPECT_EQ(context.Find(effect), block);
  EXPECT_EQ(context.PerMaterialCount(), 1u);
  ASSERT_EQ(Offsets(*block).size(), 1u);
  EXPECT_TRUE(Equal(Offsets(*block)[0], next));
  context.ClearAll();
}

TEST_F(UVScaleOffsetBindingTest, AnExistingBlockIsUsedAsItIsAndNoEffectNameMeansTheDefault) {
  MaterialParamBindings context;
  const oSymbol effect(oStringA("Atlas"));
  // The effect's block exists and lacks the default's tint: it is not
  // made again.
  context.FindOrInsert(effect);
  context.Default().StaticValues().Append<MaterialParamKind::kVectorA>(oSymbol(oStringA("pTint")),
                                                                       MaterialParamVector{{1, 1, 1, 1}});
  const float cell[4] = {0.125f, 0.125f, 0.5f, 0.25f};
  UVScaleOffsetBinding("Atlas", cell).Apply(context);
  EXPECT_EQ(context.Find(effect)->StaticValues().FindByName<MaterialParamKind::kVectorA>("pTint"), nullptr);
  ASSERT_EQ(Offsets(*context.Find(effect)).size(), 1u);

  UVScaleOffsetBinding(nullptr, cell).Apply(context);
  EXPECT_EQ(context.PerMaterialCount(), 1u);
  ASSERT_EQ(Offsets(context.Default()).size(), 1u);
  EXPECT_TRUE(Equal(Offsets(context.Default())[0], cell));
  context.ClearAll();
}

}  // namespace
