// The render context's draw target applying a material's effect: the
// effect system's technique is whatever the frame's last draw chose, so the
// material's own technique is chosen for it.
#include "tests/core/o3dx/o3dx_fixture.h"

#include "engine/models/model2_draw.h"

namespace o3dx_test {
namespace {

// A material's effect drawn after other draws of the frame left technique
// 1 (a multi-pass item's second pass), 2 or 14 (screen passes) or none
// selected: it draws with its own technique's shaders, not the ones the
// earlier draw left bound. An effect of two techniques draws with the one
// its material names.
TEST_F(EffectTest, AMaterialDrawsWithItsTechniqueWhateverTheFramesLastDrawSelected) {
  o3dxEffect* single = LoadOne(SimpleEffect("Label"));
  EffectDescription twoDescription = SimpleEffect("Shell");
  TechniqueDescription second = twoDescription.techniques[0];
  second.name = "Second";
  second.variants = {Variant(Stage("ShellSecond_vs"), Stage("ShellSecond_ps"))};
  twoDescription.techniques.push_back(second);
  o3dxEffect* two = LoadOne(twoDescription);
  o3dxEffect* other = LoadOne(SimpleEffect("Earlier"));
  ASSERT_TRUE(single != nullptr && two != nullptr && other != nullptr) << effects->LastNote();

  Model2ContextDrawTarget target(nullptr);
  struct Case {
    o3dxEffect* effect;
    uint32_t effectPass;
    int32_t left;  // the technique the earlier draw left selected
    const char* kernel;
  } cases[] = {
      {single, 0, 1, "Label_vs"},  {single, 0, 2, "Label_vs"},    {single, 0, 14, "Label_vs"},
      {single, 0, -1, "Label_vs"}, {two, 1, 0, "ShellSecond_vs"}, {two, 0, 1, "Shell_vs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kernel << " after technique " << c.left);
    other->SetTechnique(0);
    ASSERT_TRUE(other->Apply());
    ASSERT_EQ(KernelOf(context->GetShader(0)), "Earlier_vs");
    effects->SetCurrentTechnique(c.left);
    Model2MaterialPass material;
    material.effect = c.effect;
    material.effectPass = c.effectPass;
    target.ApplyEffect(&material);
    EXPECT_EQ(KernelOf(context->GetShader(0)), c.kernel);
  }
  target.ApplyEffect(nullptr);  // nothing to apply
  EXPECT_EQ(KernelOf(context->GetShader(0)), "Shell_vs");
}

}  // namespace
}  // namespace o3dx_test
