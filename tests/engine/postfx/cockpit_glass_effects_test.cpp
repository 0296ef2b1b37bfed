// The cockpit glass record: which effect dominates by the ice and
// condensation values, and the four values reaching the shader globals.
#include "engine/postfx/cockpit_glass_effects.h"

#include <gtest/gtest.h>

#include <cstring>

#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace {

class CockpitGlassEffectsTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    const o3dxBuiltinImage* image = o3dxFindBuiltinImage("GlobalInclude");
    ASSERT_NE(image, nullptr);
    globals = effects->GetEffect(image->bytes, image->size);
    ASSERT_NE(globals, nullptr);
    loaded.push_back(globals);
  }
  // The four bytes stored for a float parameter.
  float Float(int i) const {
    const int32_t bits = globals->ReadInt(globals->FindParameter(CockpitGlassEffects::kParamNames[i])->handle);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  int32_t State() const {
    return globals->ReadInt(globals->FindParameter(CockpitGlassEffects::kParamNames[3])->handle);
  }

  o3dxEffect* globals = nullptr;
};

TEST_F(CockpitGlassEffectsTest, TheDominantEffectAndTheValuesArePublished) {
  CockpitGlassEffects glass(globals);
  struct Case {
    float ice, condensation, cracks;
    int32_t state;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 0.0f, 1},            // equal: ice
      {0.4f, 0.5f, 0.25f, 2},           // condensation above the ice
      {0.0f, 0.0f, 0.75f, 0},           // neither
      {1.1920929e-7f, 1e-7f, 0.0f, 0},  // both at most 2^-23
      {0.0f, 2.4e-7f, 0.0f, 2},         // just above on one side
      {0.9f, 0.0f, 1.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ice << " / " << c.condensation);
    glass.iceScale = c.ice;
    glass.condensationScale = c.condensation;
    glass.crackAmount = c.cracks;
    glass.Publish();
    EXPECT_EQ(glass.state, c.state);
    EXPECT_EQ(Float(0), c.ice);
    EXPECT_EQ(Float(1), c.condensation);
    EXPECT_EQ(Float(2), c.cracks);
    EXPECT_EQ(State(), c.state);
  }
  // Without the globals the state is still worked out.
  CockpitGlassEffects alone;
  EXPECT_EQ(alone.state, 0);
  alone.condensationScale = 0.3f;
  alone.Publish();
  EXPECT_EQ(alone.state, 2);
}

}  // namespace
