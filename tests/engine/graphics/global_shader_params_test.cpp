/*
 * Sets named constants of the global effect through GlobalShaderParams and reads the raw bytes
 * back from the effect's banks. The object keeps its own scroll time and quality level beside what
 * it writes, so the tests check both sides. Those two can differ: the quality constant is clamped
 * while the getter returns the level as given. With a parameter missing, or with no effect at all,
 * the setters write nothing but can still be called.
 */
#include "engine/graphics/global_shader_params.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/core/o3dx/o3dx_fixture.h"

namespace {

using o3dx_test::Bytes;
using o3dx_test::EffectDescription;
using o3dx_test::Param;

class GlobalShaderParamsTest : public o3dx_test::EffectTest {
 protected:
  // Has every constant the tests set, some with starting values that tell a write by the
  // constructor from a value that was already there.
  o3dxEffect* GlobalEffect() {
    EffectDescription e = o3dx_test::SimpleEffect("GlobalInclude");
    e.params.push_back(Param("gUVScrollTime", 7));
    e.params.push_back(Param("gGuiBrightness", 7));
    // Starts as all nines, so the identity found later can only have been written by the
    // constructor.
    e.params.push_back(
        Param("gGuiColourMatrix", 9, 3, 4, 1, false, Bytes<float>({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9})));
    e.params.push_back(Param("gGlobalSelfIllumScale", 7));
    e.params.push_back(Param("gGlobalIBLScale", 7));
    // The starting 2 is what the constructor must take over as the current quality level.
    e.params.push_back(Param("gMaterialQualityLevel", 4, 1, 1, 1, false, Bytes<int32_t>({2})));
    e.params.push_back(Param("gClipToWorldTransform", 9, 4, 4));
    return LoadOne(e);
  }
  // A parameter's handle holds both its bank and its offset there. The array is taken by
  // reference, so sizeof(out) covers all N elements. A failed assertion leaves only this helper,
  // and the calling test runs on.
  template <class T, size_t N>
  static void Read(o3dxEffect* effect, const char* name, T (&out)[N]) {
    const o3dxEffectParam* p = effect->FindParameter(name);
    ASSERT_NE(p, nullptr) << name;
    std::memcpy(out, effect->Bank(HandleBank(p->handle)) + HandleOffset(p->handle), sizeof(out));
  }
  static float ReadFloat(o3dxEffect* effect, const char* name) {
    // Stays -1 when the parameter is missing, a value no caller expects.
    float v[1] = {-1.0f};
    Read(effect, name, v);
    return v[0];
  }
};

TEST_F(GlobalShaderParamsTest, ConstructionSetsTheIdentityColourMatrixAndReadsTheQualityLevel) {
  o3dxEffect* effect = GlobalEffect();
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  GlobalShaderParams params(effect);
  float rows[12];
  Read(effect, "gGuiColourMatrix", rows);
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rows[i], identity[i]) << i;
  EXPECT_EQ(params.MaterialQualityLevel(), 2);
  EXPECT_EQ(params.ScrollTime(), 0.0f);
}

TEST_F(GlobalShaderParamsTest, ScrollTimeWrapsAboveTenThousand) {
  o3dxEffect* effect = GlobalEffect();
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  GlobalShaderParams params(effect);
  struct Step {
    float seconds;
    float expected;
  };
  // The time wraps only above 10000, not at it. 9999.5 + 0.5 = 10000 stays, + 1 = 10001 becomes 1,
  // + 9999 = 10000 stays again, and + 0.5 = 10000.5 becomes 0.5. Floats hold all these sums
  // exactly, so the test can compare for equality.
  const Step steps[] = {{9999.5f, 9999.5f}, {0.5f, 10000.0f}, {1.0f, 1.0f}, {9999.0f, 10000.0f}, {0.5f, 0.5f}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.seconds);
    params.AdvanceUVScrollTime(step.seconds);
    EXPECT_EQ(params.ScrollTime(), step.expected);
    EXPECT_EQ(ReadFloat(effect, "gUVScrollTime"), step.expected);
  }
  // A new object starts at 0 although the effect's constant still holds 0.5. Had it taken that
  // over, the two steps would end at 1 instead of 0.5.
  GlobalShaderParams fresh(effect);
  fresh.AdvanceUVScrollTime(9999.5f);
  fresh.AdvanceUVScrollTime(1.0f);
  EXPECT_EQ(fresh.ScrollTime(), 0.5f);
}

TEST_F(GlobalShaderParamsTest, QualityLevelIsWrittenClampedAndRememberedAsGiven) {
  o3dxEffect* effect = GlobalEffect();
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  GlobalShaderParams params(effect);
  struct Row {
    int32_t level;
    int32_t written;
  };
  // The constant is kept within 0 to 3, so 5 is written as 3 and -2 as 0, while the getter still
  // returns 5 and -2.
  const Row rows[] = {{5, 3}, {3, 3}, {-2, 0}, {1, 1}, {0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    params.SetMaterialQualityLevel(row.level);
    // -1 lies outside the clamped range, so a read that failed cannot pass for a written level.
    int32_t written[1] = {-1};
    Read(effect, "gMaterialQualityLevel", written);
    EXPECT_EQ(written[0], row.written);
    EXPECT_EQ(params.MaterialQualityLevel(), row.level);
  }
}

TEST_F(GlobalShaderParamsTest, SettersWriteTheirConstants) {
  o3dxEffect* effect = GlobalEffect();
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  GlobalShaderParams params(effect);
  params.SetGuiBrightness(0.5f);
  params.SetGlobalSelfIllumScale(1.5f);
  params.SetGlobalIBLScale(2.5f);
  EXPECT_EQ(ReadFloat(effect, "gGuiBrightness"), 0.5f);
  EXPECT_EQ(ReadFloat(effect, "gGlobalSelfIllumScale"), 1.5f);
  EXPECT_EQ(ReadFloat(effect, "gGlobalIBLScale"), 2.5f);
  // Not symmetric: 0.25 sits in row 0, column 1, and 7 at the end of row 2, so swapped rows and
  // columns would change the bytes.
  const float rows[12] = {0.5f, 0.25f, 0, 0, 0, 1, 0, 0, 0, 0, 2, 7};
  params.SetGuiColourMatrix(rows);
  float gotRows[12];
  Read(effect, "gGuiColourMatrix", gotRows);
  EXPECT_EQ(std::memcmp(gotRows, rows, sizeof(rows)), 0);
  float matrix[16];
  // Sixteen different values, all exact in a float, so comparing the bytes finds any element out
  // of place.
  for (int i = 0; i < 16; ++i) matrix[i] = float(i) + 0.5f;
  params.SetClipToWorldTransform(matrix);
  float got[16];
  Read(effect, "gClipToWorldTransform", got);
  EXPECT_EQ(std::memcmp(got, matrix, sizeof(matrix)), 0);
}

// Any float of the global effect by its name (the galaxy map's scene
// parameters): written where the effect has it, refused where it does not.
TEST_F(GlobalShaderParamsTest, AFloatIsWrittenByNameWhereTheEffectHasIt) {
  o3dxEffect* effect = GlobalEffect();
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  GlobalShaderParams params(effect);
  EXPECT_TRUE(params.SetFloat("gGlobalIBLScale", 0.75f));
  EXPECT_EQ(ReadFloat(effect, "gGlobalIBLScale"), 0.75f);
  EXPECT_EQ(ReadFloat(effect, "gGuiBrightness"), 0.0f) << "only the named constant";
  EXPECT_FALSE(params.SetFloat("gGlowCamFalloffEnable", 1.0f));
  EXPECT_FALSE(params.SetFloat(nullptr, 1.0f));
  // A null effect is accepted, and every name is then refused.
  GlobalShaderParams none(nullptr);
  EXPECT_FALSE(none.SetFloat("gGlobalIBLScale", 1.0f));
}

TEST_F(GlobalShaderParamsTest, MissingParametersMakeTheirSettersDoNothing) {
  o3dxEffect* effect = LoadOne(o3dx_test::SimpleEffect("Bare"));
  ASSERT_NE(effect, nullptr) << effects->LastNote();
  // A snapshot of the bank's first 16 bytes, taken before the object is made, so that a stray
  // write by the constructor would show as well.
  const std::vector<uint8_t> before(effect->Bank(0), effect->Bank(0) + 16);
  GlobalShaderParams params(effect);
  EXPECT_FALSE(params.HasGuiColourMatrix());
  EXPECT_FALSE(params.HasClipToWorldTransform());
  EXPECT_EQ(params.MaterialQualityLevel(), 0);
  params.AdvanceUVScrollTime(3.0f);
  params.SetGuiBrightness(0.5f);
  params.SetMaterialQualityLevel(7);
  const float matrix[16] = {};
  params.SetClipToWorldTransform(matrix);
  // The object remembers the time and the level even though the effect has no constants for them.
  // Callers can therefore not take these getters as proof that a shader received the value.
  EXPECT_EQ(params.ScrollTime(), 3.0f);
  EXPECT_EQ(params.MaterialQualityLevel(), 7);
  EXPECT_EQ(std::vector<uint8_t>(effect->Bank(0), effect->Bank(0) + 16), before);

  GlobalShaderParams none(nullptr);
  none.SetGuiBrightness(1.0f);
  none.AdvanceUVScrollTime(1.0f);
  EXPECT_EQ(none.MaterialQualityLevel(), 0);
}

}  // namespace
