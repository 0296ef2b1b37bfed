// The depth-of-field node's passes as calls on its effect.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/graphics/depth_of_field.h"

namespace graphics_test {
namespace {

// Stands in for the real effect and draws nothing. It logs each parameter by name, each pass by
// number and each vector in the order set, so the tests can compare whole sequences. Apply reports
// success so that the node goes on to draw.
class RecordingDofEffect final : public DepthOfFieldEffectBinder {
 public:
  void SetTexture(Parameter p, o3dTexture*) override { calls.push_back("tex " + std::string(kParameterNames[p])); }
  void SetFloat(Parameter p, float value) override {
    // Keeps only the last value for each parameter, unlike the vectors, which are all kept because
    // several passes set them.
    floats[p] = value;
    calls.push_back("float " + std::string(kParameterNames[p]));
  }
  void SetVector(Parameter p, float x, float y) override {
    vectors.push_back({p, x, y});
    calls.push_back("vector " + std::string(kParameterNames[p]));
  }
  void SetInt(Parameter p, int32_t) override { calls.push_back("int " + std::string(kParameterNames[p])); }
  bool Apply(uint32_t pass) override {
    passes.push_back(pass);
    return true;
  }
  void DrawFullScreenTriangle() override { ++draws; }

  struct Vector {
    Parameter p;
    float x, y;
  };
  std::vector<std::string> calls;
  std::vector<uint32_t> passes;
  std::vector<Vector> vectors;
  float floats[kParameterCount] = {};
  int draws = 0;
};

TEST(DepthOfFieldNode, ModeWordZeroDrawsTheCopyPassOnly) {
  RecordingDofEffect effect;
  DepthOfFieldNode node(nullptr, &effect);
  node.settings.modeWord = 0;
  node.Render(nullptr);
  EXPECT_EQ(effect.passes, std::vector<uint32_t>{0});
  EXPECT_EQ(effect.draws, 1);
  // Comparing the whole list also proves that no float, vector or int was set on this path.
  EXPECT_EQ(effect.calls, std::vector<std::string>{"tex c_colourTexture"});
  EXPECT_EQ(node.Target(0), nullptr) << "no intermediate target is touched";
  EXPECT_EQ(node.settings.combineSelector, 0u);
}

TEST(DepthOfFieldNode, PassOrderAndCombineSelection) {
  for (uint32_t mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    RecordingDofEffect effect;
    DepthOfFieldNode node(nullptr, &effect);
    node.settings.modeWord = mode;
    node.Render(nullptr);
    // The first six passes are the same for both modes; only the last differs, 8 for mode 1 and 4
    // for mode 2.
    const uint32_t combine = mode == 1 ? 8 : 4;
    EXPECT_EQ(effect.passes, (std::vector<uint32_t>{1, 5, 6, 2, 2, 7, combine}));
    EXPECT_EQ(effect.draws, 7);
  }
}

TEST(DepthOfFieldNode, ZeroBlurSizeGivesZeroDirectionsAndTheLensFollowsTheFieldOfView) {
  RecordingDofEffect effect;
  DepthOfFieldNode node(nullptr, &effect);
  node.settings.blurSize = 0.0f;
  node.camera.fieldOfView = 1.5707963f;
  node.Render(nullptr);
  // Two directions for each of four passes: 5, 6, the second 2, and 7.
  ASSERT_EQ(effect.vectors.size(), 8u);
  for (const auto& v : effect.vectors) {
    EXPECT_EQ(std::fabs(v.x), 0.0f);
    EXPECT_EQ(std::fabs(v.y), 0.0f);
  }
  EXPECT_NEAR(effect.floats[DepthOfFieldEffectBinder::kLensFocalLength], 0.12f, 1e-6f);
  // Focus distance and aperture still reach the effect with the blur size at zero.
  EXPECT_EQ(effect.floats[DepthOfFieldEffectBinder::kFocalPlaneDistance], 50.0f);
  EXPECT_EQ(effect.floats[DepthOfFieldEffectBinder::kAperture], 10.0f);
}

TEST(DepthOfFieldNode, BlurDirectionsFormTheHexagon) {
  RecordingDofEffect effect;
  DepthOfFieldNode node(nullptr, &effect);
  // With a radius of 1 the results show the scales directly: pass 5 and the second pass 2 use four
  // times the radius, passes 6 and 7 the radius itself. For example, 4 * cos(0.52) is about 3.47.
  node.settings.blurSize = 1.0f;
  node.Render(nullptr);
  // Without targets the texel size is 1: directions come out as given.
  const float c = std::cos(0.52f), s = std::sin(0.52f);
  // Stops the test here, since the checks below index up to element 7.
  ASSERT_EQ(effect.vectors.size(), 8u);
  EXPECT_FLOAT_EQ(effect.vectors[0].y, 4.0f);  // pass 5, direction 0 = (0, 4r)
  EXPECT_FLOAT_EQ(effect.vectors[1].x, -4 * c);
  EXPECT_FLOAT_EQ(effect.vectors[3].y, -s);     // pass 6, direction 1
  EXPECT_FLOAT_EQ(effect.vectors[5].x, 4 * c);  // second pass 2
  EXPECT_FLOAT_EQ(effect.vectors[7].x, c);      // pass 7, direction 1
  EXPECT_FLOAT_EQ(effect.vectors[7].y, -s);
}

}  // namespace
}  // namespace graphics_test
