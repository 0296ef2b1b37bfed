// The star texture's four globals reach the renderer's global storage under
// their names; before a global effect is bound nothing is written.
#include <gtest/gtest.h>

#include <cstring>

#include "galaxy/bodyrender/star_texture_generator.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace {

class StarTextureGlobalsTest : public o3dx_test::EffectTest {
 protected:
  // Reads the first lane of a global by fetching its raw 32 bits as an integer and copying them
  // into a float, which avoids a numeric conversion. A missing parameter gives -1, a value no
  // check here expects.
  float Lane0(o3dxEffect* effect, const char* name) {
    const o3dxEffectParam* p = effect->FindParameter(name, true);
    if (p == nullptr) return -1.0f;
    const int32_t bits = effect->ReadInt(p->handle);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
};

TEST_F(StarTextureGlobalsTest, TheFourGlobalsAreWrittenByName) {
  o3dx_test::EffectDescription description = o3dx_test::SimpleEffect("StarTextureGlobals");
  description.params.push_back(o3dx_test::Param("gStarBurnTextureAvailable", 7, 1, 1, 1, true));
  for (const char* name : {"gStarTexGenCamPos", "gStarTexGenStarPos", "gStarTexGenStarBBUp"}) {
    description.params.push_back(o3dx_test::Param(name, 8, 1, 4, 1, true));
  }
  o3dxEffect* effect = LoadOne(description);
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  EffectStarTextureGlobals globals;
  EXPECT_FALSE(globals.IsBound());
  globals.SetBurnTextureAvailable(1.0f);  // unbound: nothing
  // 0 rather than -1 shows that the parameter exists and simply was not written.
  EXPECT_EQ(Lane0(effect, "gStarBurnTextureAvailable"), 0.0f);
  globals.Bind(effect);
  ASSERT_TRUE(globals.IsBound());
  globals.SetBurnTextureAvailable(1.0f);
  // Only the first lane is read back, so each vector carries its own number there; two swapped
  // names would then fail.
  globals.SetCameraPosition(oVector4(3.0f, 0.0f, 0.0f, 1.0f));
  globals.SetStarPosition(oVector4(5.0f, 0.0f, 0.0f, 1.0f));
  globals.SetBillboardUp(oVector4(0.25f, 1.0f, 0.0f, 0.0f));
  EXPECT_EQ(Lane0(effect, "gStarBurnTextureAvailable"), 1.0f);
  EXPECT_EQ(Lane0(effect, "gStarTexGenCamPos"), 3.0f);
  EXPECT_EQ(Lane0(effect, "gStarTexGenStarPos"), 5.0f);
  EXPECT_EQ(Lane0(effect, "gStarTexGenStarBBUp"), 0.25f);
  // Writing 0 after 1 shows that the flag can be withdrawn, and that later writes still reach the
  // effect.
  globals.SetBurnTextureAvailable(0.0f);
  EXPECT_EQ(Lane0(effect, "gStarBurnTextureAvailable"), 0.0f);
}

}  // namespace
