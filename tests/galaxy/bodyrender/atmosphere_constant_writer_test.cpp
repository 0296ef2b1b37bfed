// The atmosphere layer's scattering constants in the globals: the
// instance's values or the override values with their decay term, the
// fixed settings, and nothing of the light part without a primary light.
#include "galaxy/bodyrender/atmosphere_constant_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace {

// Loads an effect that declares the writer's whole parameter list, so that a test can call Write
// and read the constants back from the effect. The instance has a planet centre and radii that
// differ from one another, which makes a mixed-up value visible.
class AtmosphereConstantWriterTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    o3dx_test::EffectDescription description = o3dx_test::SimpleEffect("AtmosphereGlobals");
    using C = AtmosphereConstantWriter;
    // The names come from the writer's own table, so a parameter added there is declared here too.
    // One that is a matrix or an integer must also be added to the conditions below, or it is
    // declared as a vector.
    for (uint32_t p = 0; p < C::kParameterCount; ++p) {
      const char* name = C::kParameterNames[p];
      const bool matrix4 =
          p == C::kWorldMatrixAtmo || p == C::kInverseWorldMatrixAtmo || p == C::kInverseWorldMatrixPlanet;
      const bool matrix3 = p == C::kObjectRotationMatrix || p == C::kSquashRotation || p == C::kInverseSquashRotation;
      const bool integer = p == C::kNumInScatter || p == C::kNumOutScatter;
      if (matrix4) {
        description.params.push_back(o3dx_test::Param(name, 8, 4, 4, 1, true));
      } else if (matrix3) {
        description.params.push_back(o3dx_test::Param(name, 8, 3, 4, 1, true));
      } else if (integer) {
        description.params.push_back(o3dx_test::Param(name, 2, 1, 1, 1, true));
      } else {
        // Everything else is declared with four lanes, single numbers included, which is why Value
        // reads those at lane 0.
        description.params.push_back(o3dx_test::Param(name, 8, 1, 4, 1, true));
      }
    }
    globals_ = LoadOne(description);
    ASSERT_NE(globals_, nullptr) << effects->LastNote();
    instance_.innerRadius = 6.0f;
    instance_.outerRadius = 6.5f;
    instance_.frame.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  }
  // Lane `lane` of a parameter's value.
  float Value(const char* name, uint32_t lane = 0) {
    // A name that is not found gives -1, a value no test here expects, so a missing parameter
    // cannot pass for a constant that is still 0.
    const o3dxEffectParam* p = globals_->FindParameter(name, true);
    if (p == nullptr) return -1.0f;
    float lanes[16] = {};
    const int32_t first = globals_->ReadInt(p->handle);
    // ReadInt hands back the raw 32 bits, which are reinterpreted as a float and not converted.
    std::memcpy(&lanes[0], &first, 4);
    if (lane == 0) return lanes[0];
    // Lanes are 4 bytes apart, so lane 2 is read at the handle plus 8.
    const int32_t bits = globals_->ReadInt(static_cast<uint16_t>(p->handle + 4 * lane));
    return std::bit_cast<float>(bits);
  }

  o3dxEffect* globals_ = nullptr;
  AtmosphereInstance instance_;
};

TEST_F(AtmosphereConstantWriterTest, OverrideOffFollowsTheInstanceAndTheFixedSettingsStay) {
  AtmosphereConstantWriter constants(globals_);
  // Each handle is checked before any value, so a later failure points to what was written and not
  // to a parameter that was never found.
  for (uint32_t p = 0; p < AtmosphereConstantWriter::kParameterCount; ++p)
    ASSERT_NE(constants.Handle(static_cast<AtmosphereConstantWriter::Parameter>(p)), nullptr) << p;
  const oVector4 light(1.0f, 0.0f, 0.0f, 0.0f);
  const oVector4 camera(0.0f, 0.0f, 0.0f, 1.0f);
  // The same writer is used for both values, which shows that a second Write replaces the first.
  // Lane 0 of the decay term goes from 0.014 * 0.625 - 0.026 = -0.01725 to 0.02 * 0.625 - 0.026 =
  // -0.0135, while Scale_H does not move.
  for (float kR : {0.014f, 0.02f}) {
    SCOPED_TRACE(kR);
    instance_.scattering.kR = kR;
    constants.Write(instance_, camera, &light);
    EXPECT_FLOAT_EQ(Value("gAtmo2_K_R"), kR);
    EXPECT_FLOAT_EQ(Value("gAtmo2_ExponentialDecayTerm", 0), kR * 0.625f - 0.026f);
    EXPECT_FLOAT_EQ(Value("gAtmo2_ExponentialDecayTerm", 1), kR * 0.583f - 0.026f);
    EXPECT_FLOAT_EQ(Value("gAtmo2_Scale_H"), 3.2661f);
  }
  EXPECT_FLOAT_EQ(Value("gAtmo2_OutScatterScale_4PI"), 12.566371f);
  EXPECT_FLOAT_EQ(Value("gAtmo2_EyeOutScatterBalance", 0), 0.75f);
  EXPECT_FLOAT_EQ(Value("gAtmo2_EyeOutScatterBalance", 1), 0.25f);
  EXPECT_FLOAT_EQ(Value("gAtmo2_NoiseParams", 1), 0.4875f);
  EXPECT_FLOAT_EQ(Value("gNumOutScatterF"), 8.7f);
  // The in-scatter count is an integer parameter, so it is read directly; Value would reinterpret
  // its bits as a float.
  EXPECT_EQ(globals_->ReadInt(constants.Handle(AtmosphereConstantWriter::kNumInScatter)->handle), 8);
  EXPECT_FLOAT_EQ(Value("gAtmosphereOuterRadius"), 6.5f);
  // The camera 100 along -x of the planet's centre, in object space.
  EXPECT_FLOAT_EQ(Value("gAtmoCamPosOS", 0), -100.0f);
  EXPECT_FALSE(constants.LastOverrideMode());
}

TEST_F(AtmosphereConstantWriterTest, OverrideModeWritesTheOverrideValuesAndTheirDecayTerm) {
  AtmosphereConstantWriter constants(globals_);
  // The mode is switched on in the writer's own settings before Write. The instance keeps its
  // default scattering values, so finding 0.0727 for K_R shows that they were passed over.
  constants.Values().overrideMode = true;
  const oVector4 light(0.0f, 1.0f, 0.0f, 0.0f);
  constants.Write(instance_, oVector4(0.0f, 0.0f, 0.0f, 1.0f), &light);
  EXPECT_FLOAT_EQ(Value("gAtmo2_K_R"), 0.0727f);
  EXPECT_FLOAT_EQ(Value("gAtmo2_G_M"), -0.9273f);
  // The override decay term adds its constant where the default instance values subtract one: lane
  // 0 is 0.0727 * 0.235 + 0.0071 = 0.0241845.
  const float expected[3] = {0.0727f * 0.235f + 0.0071f, 0.0727f * 0.5149f + 0.0071f, 0.0727f * 0.6889f + 0.0071f};
  for (uint32_t lane = 0; lane < 3; ++lane)
    EXPECT_FLOAT_EQ(Value("gAtmo2_ExponentialDecayTerm", lane), expected[lane]) << lane;
  EXPECT_TRUE(constants.LastOverrideMode());
}

TEST_F(AtmosphereConstantWriterTest, WithoutAPrimaryLightOnlyTheFrameAndRadiiAreWritten) {
  AtmosphereConstantWriter constants(globals_);
  // The null light leaves the scattering constants alone. The effect is loaded anew for each test
  // and nothing wrote them before, so they still read 0, while the camera position and the radii
  // have arrived.
  constants.Write(instance_, oVector4(5.0f, 0.0f, 0.0f, 1.0f), nullptr);
  EXPECT_FLOAT_EQ(Value("gPlanetCameraPosition"), 5.0f);
  EXPECT_FLOAT_EQ(Value("gAtmosphereInnerRadius"), 6.0f);
  EXPECT_FLOAT_EQ(Value("gAtmo2_K_R"), 0.0f);
  EXPECT_FLOAT_EQ(Value("gAtmo2_OutScatterScale_4PI"), 0.0f);
}

}  // namespace
