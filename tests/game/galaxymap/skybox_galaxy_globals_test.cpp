// The in-flight sky's globals reach the global effect under their names:
// the transposed rotation, the black holes below their count only, the
// local stars and their info, counts in the declared type.
#include "game/galaxymap/skybox_galaxy_globals.h"

#include <gtest/gtest.h>

#include <cstring>

#include "src/core/o3dx/o3dx_effect_param.h"
#include "src/core/o3dx/o3dx_records.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace skybox_galaxy_globals_test {

using namespace skybox_galaxy;

class Holes final : public IBlackHoleList {
 public:
  BlackHoleRecord records[3];
  uint32_t count = 0;
  void SetRecord(uint32_t index, const BlackHoleRecord& record) override { records[index < 3 ? index : 2] = record; }
  const BlackHoleRecord& GetRecord(uint32_t index) const override { return records[index < 3 ? index : 2]; }
  void SetCount(uint32_t c) override { count = c; }
  uint32_t GetCount() const override { return count; }
};

class SkyGlobalsTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    o3dx_test::EffectDescription d = o3dx_test::SimpleEffect("SkyGlobals");
    d.params.push_back(o3dx_test::Param("gGalaxyRotation", 9, 3, 4, 1, true));
    const std::vector<uint8_t> unset = o3dx_test::Bytes<float>({7, 7, 7, 7});
    for (const char* name :
         {"gDirectionAndSizeBH1", "gDirectionAndSizeBH2", "gDirectionAndSizeBH3", "gLocalStarDirectionSize1",
          "gLocalStarDirectionSize2", "gLocalStarDirectionSize3", "gLocalStarAdditionalInfo"}) {
      d.params.push_back(o3dx_test::Param(name, 8, 1, 4, 1, true, unset));
    }
    d.params.push_back(o3dx_test::Param("gBlackHoleNumActive", 4, 1, 1, 1, true));  // an integer
    d.params.push_back(o3dx_test::Param("gLocalStarNumActive", 7, 1, 1, 1, true));  // a float
    d.params.push_back(o3dx_test::Param("gBlackHolePower", 7, 1, 1, 1, true));
    d.params.push_back(o3dx_test::Param("gBlackHoleRadiusMult", 7, 1, 1, 1, true));
    effect = LoadOne(d);
    ASSERT_NE(effect, nullptr) << effects->LastNote();
  }
  const float* Floats(const char* name) {
    const o3dxEffectParam* p = effect->FindParameter(name, true);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<const float*>(effect->Bank(HandleBank(p->handle)) + HandleOffset(p->handle));
  }
  int32_t Int(const char* name) { return effect->ReadInt(effect->FindParameter(name, true)->handle); }

  o3dxEffect* effect = nullptr;
};

TEST_F(SkyGlobalsTest, AFrameWritesTheRotationTheActiveBlackHolesAndTheLocalStars) {
  Holes holes;
  holes.count = 2;
  holes.records[0].directionSize = oVector4(1, 0, 0, 0.01f);
  holes.records[1].directionSize = oVector4(0, 1, 0, 0.02f);
  holes.records[2].directionSize = oVector4(0, 0, 1, 0.03f);
  std::vector<LocalStarRecord> stars(2);
  stars[0].directionSize = oVector4(0, 0, 1, 0.5f);
  SkyFrame frame;
  frame.orientation.rows[0] = oVector4(0, 1, 0, 0);
  frame.orientation.rows[1] = oVector4(-1, 0, 0, 0);
  frame.orientation.rows[2] = oVector4(0, 0, 1, 0);
  frame.blackHoles = &holes;
  frame.localStars = &stars;
  frame.localStarCount = 1;

  SkyGlobals globals;
  globals.Upload(frame);  // unbound: nothing written
  EXPECT_EQ(Floats("gDirectionAndSizeBH1")[0], 7.0f);
  globals.Bind(effect);
  globals.Upload(frame);

  const float* rotation = Floats("gGalaxyRotation");
  const float transposed[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rotation[i], transposed[i]) << i;
  EXPECT_EQ(Int("gBlackHoleNumActive"), 2);
  EXPECT_EQ(Floats("gBlackHolePower")[0], 3.0f);
  EXPECT_EQ(Floats("gBlackHoleRadiusMult")[0], 1.0f);
  EXPECT_EQ(Floats("gDirectionAndSizeBH1")[3], 0.01f);
  EXPECT_EQ(Floats("gDirectionAndSizeBH2")[1], 1.0f);
  EXPECT_EQ(Floats("gDirectionAndSizeBH3")[0], 7.0f) << "past the count";
  EXPECT_EQ(Floats("gLocalStarDirectionSize1")[3], 0.5f);
  EXPECT_EQ(Floats("gLocalStarDirectionSize2")[3], -1.0f) << "an unset record";
  EXPECT_EQ(Floats("gLocalStarDirectionSize3")[0], 7.0f) << "no third record";
  EXPECT_EQ(Floats("gLocalStarNumActive")[0], 1.0f);
  const float* info = Floats("gLocalStarAdditionalInfo");
  EXPECT_EQ(info[0], 1.2f);
  EXPECT_EQ(info[1], 3.0f);
  EXPECT_EQ(info[2], 0.0f);
}

TEST_F(SkyGlobalsTest, WithNoBlackHolesTheCountIsZeroAndNoDirectionIsWritten) {
  Holes holes;
  holes.count = 1;
  holes.records[0].directionSize = oVector4(1, 2, 3, 4);
  SkyFrame frame;
  frame.blackHoles = &holes;
  SkyGlobals globals;
  globals.Bind(effect);
  globals.Upload(frame);
  EXPECT_EQ(Int("gBlackHoleNumActive"), 1);
  holes.count = 0;
  holes.records[0].directionSize = oVector4(9, 9, 9, 9);
  globals.Upload(frame);
  EXPECT_EQ(Int("gBlackHoleNumActive"), 0);
  EXPECT_EQ(Floats("gDirectionAndSizeBH1")[0], 1.0f) << "last frame's value stays";
  frame.blackHoles = nullptr;  // no black-hole list at all
  globals.Upload(frame);
  EXPECT_EQ(Int("gBlackHoleNumActive"), 0);
}

}  // namespace skybox_galaxy_globals_test
