// The galaxy backdrop's settings (defaults, the copy rule, the texture
// reference) and the parameters one view's draw writes.
#include "engine/graphics/background_node_settings.h"

#include <gtest/gtest.h>

#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace background_node_settings_test {
namespace {

using o3dx_test::Param;

// Loads an effect that declares the parameters the backdrop's draw writes, then reads the results
// straight from the effect's own parameter storage.
class BackgroundParamsTest : public o3dx_test::EffectTest {
 protected:
  // The names are the link to the code under test: a parameter left out or spelled differently
  // here could not be found by name when its value is read back.
  o3dxEffect* Backdrop() {
    o3dx_test::EffectDescription e = o3dx_test::SimpleEffect("Backdrop");
    e.params.push_back(Param("c_nebulaTexture", 10));
    for (const char* name : {"p_nebulaAlphaScale", "p_backgroundScale", "p_GammaValue", "p_starAlphaScale"}) {
      e.params.push_back(Param(name, 7));
    }
    e.params.push_back(Param("p_unpackMode", 4));
    for (const char* name : {"p_localStar1", "p_localStarRadDim", "p_nebulaColorScale"}) {
      e.params.push_back(Param(name, 8, 1, 4));
    }
    e.params.push_back(Param("c_inverseViewProjectionMatrix", 9, 4, 4));
    return LoadOne(e);
  }
  // The handle splits into a bank and an offset within it, and the result points into that live
  // storage, so it shows the latest write. An undeclared name gives null, and the callers index
  // the result directly, so ask only for names declared in Backdrop.
  const float* Floats(o3dxEffect* effect, const char* name) const {
    const o3dxEffectParam* p = effect->FindParameter(name);
    return p != nullptr ? reinterpret_cast<const float*>(effect->Bank(HandleBank(p->handle)) + HandleOffset(p->handle))
                        : nullptr;
  }
};

TEST_F(BackgroundParamsTest, TheDrawWritesTheSettingsScaledByTheViewsBrightnessAndNothingWithoutATexture) {
  o3dxEffect* effect = Backdrop();
  ASSERT_NE(effect, nullptr);
  BackgroundNodeSettings settings;
  const BackgroundBodies bodies;
  const oMatrix44 identity = oMatrix44::Identity();
  // The brightness of 1 passed here would give a background scale of 1, so the 0 read next shows
  // that Write returned before touching the effect.
  EXPECT_FALSE(GalaxyBackgroundParams::Write(effect, settings, bodies, 1.0f, identity, identity));
  EXPECT_EQ(Floats(effect, "p_backgroundScale")[0], 0.0f) << "nothing written without a nebula texture";

  o3dTexture* nebula = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 8, 4, 1, 0));
  settings.SetTexture(nebula);
  struct Case {
    const char* what;
    uint32_t viewFlags;
    float viewBrightness;
    float alpha, scale;
  };
  // Without the flag the view's 0.5 is ignored and the settings' brightness of 1 applies: alpha
  // 0.36 * 1 = 0.36, scale 1. With the flag the 0.5 wins: alpha 0.36 * 0.5 = 0.18, scale 0.5.
  const Case cases[] = {{"the settings' brightness", 0, 0.5f, 0.36f, 1.0f},
                        {"the view's override", GalaxyBackgroundParams::kBrightnessOverride, 0.5f, 0.18f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float brightness = GalaxyBackgroundParams::Brightness(settings, c.viewFlags, c.viewBrightness);
    ASSERT_TRUE(GalaxyBackgroundParams::Write(effect, settings, bodies, brightness, identity, identity));
    EXPECT_FLOAT_EQ(Floats(effect, "p_nebulaAlphaScale")[0], c.alpha);
    EXPECT_FLOAT_EQ(Floats(effect, "p_backgroundScale")[0], c.scale);
    // Gamma is the same in both cases: the brightness does not scale it.
    EXPECT_FLOAT_EQ(Floats(effect, "p_GammaValue")[0], 2.1f);
    EXPECT_EQ(effect->ReadObject(effect->FindParameter("c_nebulaTexture")->handle), nebula);
  }
  // The orientation turns the local stars and enters the clip-to-world
  // matrix: a quarter turn about z.
  settings.rows[0] = oVector4(0, 1, 0, 0);
  // With these rows x turns into y and y into -x. The star direction (1, 0, 0) therefore comes out
  // as row 0, (0, 1, 0), and the fourth component carries the star's value, 0.25.
  settings.rows[1] = oVector4(-1, 0, 0, 0);
  BackgroundBodies stars;
  stars.localStarDirections[0] = oVector4(1, 0, 0, 0);
  stars.localStarValues[0] = 0.25f;
  ASSERT_TRUE(GalaxyBackgroundParams::Write(effect, settings, stars, 1.0f, identity, identity));
  const float* star = Floats(effect, "p_localStar1");
  EXPECT_FLOAT_EQ(star[0], 0.0f);
  EXPECT_FLOAT_EQ(star[1], 1.0f);
  EXPECT_FLOAT_EQ(star[3], 0.25f);
  EXPECT_FLOAT_EQ(Floats(effect, "p_localStarRadDim")[0], 0.7f);
  // With identity view and projection only the orientation is left to invert. The inverse of a
  // rotation is its transpose, so the 1 moves from row 0, y to row 1, x, and the -1 the other way.
  const oMatrix44 inverse = GalaxyBackgroundParams::InverseViewProjection(settings, identity, identity);
  EXPECT_FLOAT_EQ(inverse.rows[1].x(), 1.0f) << "the inverse of the quarter turn";
  EXPECT_FLOAT_EQ(inverse.rows[0].y(), -1.0f);
}

TEST_F(BackgroundParamsTest, ACopyTakesTheValuesAndAReferenceToTheTextureButNotThePerViewWords) {
  o3dTexture* nebula = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 8, 4, 1, 0));
  // Taken as a baseline so the checks count only the references the settings add, whatever the
  // device and the fixture hold.
  const int32_t refs = nebula->RefCount();
  BackgroundNodeSettings source;
  EXPECT_FLOAT_EQ(source.nebulaAlphaScale, 0.36f);
  EXPECT_FLOAT_EQ(source.gamma, 2.1f);
  EXPECT_EQ(source.rows[2].z(), 1.0f);
  source.SetTexture(nebula);
  // All three differ from what a fresh object holds, so the copy's brightness of 3 must come from
  // the source and its zero words must have been left behind on purpose.
  source.brightness = 3.0f;
  source.present = 1;
  source.valueWord = 9;
  {
    // The inner block ends the copy's life before the next count: source and copy make refs + 2,
    // and the copy's destructor brings it back to refs + 1.
    BackgroundNodeSettings copy(source);
    EXPECT_EQ(copy.Texture(), nebula);
    EXPECT_EQ(nebula->RefCount(), refs + 2);
    EXPECT_EQ(copy.brightness, 3.0f);
    EXPECT_EQ(copy.present, 0u);
    EXPECT_EQ(copy.valueWord, 0u);
    copy.SetTexture(copy.Texture());
    EXPECT_EQ(nebula->RefCount(), refs + 2) << "setting the held texture again keeps it";
  }
  EXPECT_EQ(nebula->RefCount(), refs + 1);
  source.SetTexture(nullptr);
  EXPECT_EQ(nebula->RefCount(), refs);
}

}  // namespace
}  // namespace background_node_settings_test
