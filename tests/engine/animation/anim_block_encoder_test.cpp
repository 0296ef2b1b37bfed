/*
 * Builds key values for a whole block, encodes them with EncodeAnimBlock and has the engine's own
 * omAnimDecodeBlock read the bytes back, so encoder and decoder are checked against each other.
 * Motion supplies the values, Decode repeats the block's counts as the decoder's shape, and the
 * Expect helpers compare integer keys with the float targets. Two further tests cover size and
 * refusal: still channels cost the same at two lengths, and values that disagree with their counts
 * give an empty result with an error text.
 */
#include "tools/modelblocks/anim_block_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/animation/anim_key_block.h"

namespace {

using modelblocks::AnimBlockValues;

// Stored keys take 32767 as 1.0, so this tolerance is about two key units (32767 / 16383).
constexpr double kStep = 1.0 / 16383.0;

// Channels of every kind over frames: still, smooth, a step, and values
// beyond the range at both ends.
AnimBlockValues Motion(uint32_t frames, uint16_t stepScale) {
  // Entries are pushed frame by frame: channel c of frame f lies at f * channelCount + c. The
  // tests below index the arrays by that rule.
  AnimBlockValues v;
  v.frames = frames;
  v.vectorCount = 3;
  v.rotationCount = 3;
  v.scalarCount = 3;
  v.scaleCount = 1;
  v.rotationStepScale = stepScale;
  for (uint32_t f = 0; f < frames; ++f) {
    // t reaches 1 at frame 31, so a shorter block holds the beginning of the same curves.
    const float t = static_cast<float>(f) / 31.0f;
    v.vectors.push_back({0.25f, -0.5f, 0.125f});                                          // still
    v.vectors.push_back({0.8f * std::sin(6.0f * t), 0.3f, -0.6f * t * t});                // x and z move
    v.vectors.push_back({f < frames / 2 ? -0.9f : 0.9f, 0.99f * std::cos(9 * t), 0.0f});  // a step
    const float a = 2.5f * t;
    v.rotations.push_back({0.0f, 0.0f, 0.0f, 1.0f});
    v.rotations.push_back({0.0f, std::sin(a / 2), 0.0f, std::cos(a / 2)});
    const float b = 0.4f * std::sin(5 * t);
    const float n = std::sqrt(3.0f);
    v.rotations.push_back({std::sin(b) / n, std::sin(b) / n, -std::sin(b) / n, -std::cos(b)});  // w < 0
    // About 4096 / 16383. It lies on a step, which lets the round trip demand the exact key 8192 =
    // 2 * 4096.
    v.scalars.push_back(0.2500153f);
    v.scalars.push_back(0.7f * std::sin(4 * t));
    // Spikes at frames 3, 10, 17, 24 and 31, with level runs between them.
    v.scalars.push_back(f % 7 == 3 ? -0.5f : 0.1f);
    v.scaleVectors.push_back({0.5f + 0.1f * t, 0.5f, 0.5f});
    v.scaleRotations.push_back({0.0f, 0.0f, std::sin(t / 2), std::cos(t / 2)});
  }
  return v;
}

struct Decoded {
  std::vector<int16_t> rotations, vectors, scaleVectors, scaleRotations, scalars;
};

Decoded Decode(const AnimBlockValues& v, const std::vector<uint8_t>& data) {
  omAnimBlockShape shape;
  shape.frames = v.frames;
  shape.vectorCount = v.vectorCount;
  shape.rotationCount = v.rotationCount;
  shape.scalarCount = v.scalarCount;
  shape.scaleCount = v.scaleCount;
  shape.rotationStepScale = v.rotationStepScale;
  Decoded d{std::vector<int16_t>(4 * v.frames * v.rotationCount), std::vector<int16_t>(4 * v.frames * v.vectorCount),
            std::vector<int16_t>(4 * v.frames * v.scaleCount), std::vector<int16_t>(4 * v.frames * v.scaleCount),
            std::vector<int16_t>(v.frames * v.scalarCount)};
  // keys holds plain pointers into d's vectors. They are sized first and must not be resized
  // before the decoder has written to them.
  omAnimKeyArrays keys{d.rotations.data(), d.vectors.data(), d.scaleVectors.data(), d.scaleRotations.data(),
                       d.scalars.data()};
  EXPECT_TRUE(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys));
  return d;
}

// A target as the decoder can hold it: clamped to [-1, 1].
double Held(float value) { return std::clamp(static_cast<double>(value), -1.0, 1.0); }

void ExpectVectors(const std::vector<std::array<float, 3>>& targets, const std::vector<int16_t>& keys, double tolerance,
                   const char* what) {
  for (size_t e = 0; e < targets.size(); ++e) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(keys[4 * e + i] / 32767.0, Held(targets[e][i]), tolerance) << what << " entry " << e << " axis " << i;
    }
    // The fourth component of a decoded vector key is filled with 1.0 (32767); the targets have
    // three components.
    EXPECT_EQ(keys[4 * e + 3], 32767) << what;
  }
}

void ExpectRotations(const std::vector<std::array<float, 4>>& targets, const std::vector<int16_t>& keys,
                     double tolerance, const char* what) {
  for (size_t e = 0; e < targets.size(); ++e) {
    // q and -q are the same rotation, so the worst component error is taken for both signs and the
    // better sign counts. Motion's third rotation has w < 0 and may come back negated.
    double plus = 0, minus = 0;
    for (int i = 0; i < 4; ++i) {
      plus = std::max(plus, std::fabs(keys[4 * e + i] / 32767.0 - targets[e][i]));
      minus = std::max(minus, std::fabs(keys[4 * e + i] / 32767.0 + targets[e][i]));
    }
    EXPECT_LE(std::min(plus, minus), tolerance) << what << " entry " << e;
  }
}

TEST(AnimBlockEncoder, RoundTripsWithinOneStep) {
  struct Case {
    uint32_t frames;
    uint16_t stepScale;
    double rotationTolerance;
  } cases[] = {
      {32, 8191, kStep},
      {5, 8191, kStep},
      {1, 8191, kStep},
      // A small K coarsens the rotation step towards 1 / 128 for turns
      // of under half the unit: still within that coarse step.
      {32, 64, 1.0 / 256.0},
  };
  for (const Case& c : cases) {
    const AnimBlockValues v = Motion(c.frames, c.stepScale);
    std::string error;
    const std::vector<uint8_t> data = modelblocks::EncodeAnimBlock(v, &error);
    ASSERT_FALSE(data.empty()) << error;
    EXPECT_EQ(data.size() % 4, 0u);
    const Decoded d = Decode(v, data);
    ExpectVectors(v.vectors, d.vectors, kStep, "vectors");
    ExpectVectors(v.scaleVectors, d.scaleVectors, kStep, "scale vectors");
    ExpectRotations(v.rotations, d.rotations, c.rotationTolerance, "rotations");
    ExpectRotations(v.scaleRotations, d.scaleRotations, c.rotationTolerance, "scale rotations");
    for (size_t e = 0; e < v.scalars.size(); ++e) {
      EXPECT_NEAR(d.scalars[e] / 32767.0, Held(v.scalars[e]), kStep) << "scalar entry " << e;
    }
    // The still channels are exact: the constant scalar stores 8192.
    for (uint32_t f = 0; f < c.frames; ++f) EXPECT_EQ(d.scalars[3 * f], 8192);
  }
}

TEST(AnimBlockEncoder, StillChannelsCostNoKeys) {
  // A block of only still channels is the same size whatever its length;
  // one moving scalar adds its codes.
  AnimBlockValues still = Motion(32, 8191);
  // Two frames against 32: once every channel is made still below, nothing but the frame count
  // differs.
  AnimBlockValues small = Motion(2, 8191);
  for (AnimBlockValues* v : {&still, &small}) {
    for (auto& x : v->vectors) x = {0.1f, 0.2f, 0.3f};
    for (auto& q : v->rotations) q = {0, 0, 0, 1};
    for (auto& s : v->scalars) s = 0.5f;
    for (auto& x : v->scaleVectors) x = {1, 1, 1};
    for (auto& q : v->scaleRotations) q = {0, 0, 0, 1};
  }
  const std::vector<uint8_t> a = modelblocks::EncodeAnimBlock(still, nullptr);
  const std::vector<uint8_t> b = modelblocks::EncodeAnimBlock(small, nullptr);
  EXPECT_EQ(a.size(), b.size());
  // Frame 20, scalar channel 1: one key that departs from the constant 0.5 must make the block
  // larger.
  still.scalars[3 * 20 + 1] = -0.5f;
  EXPECT_GT(modelblocks::EncodeAnimBlock(still, nullptr).size(), a.size());
}

TEST(AnimBlockEncoder, RefusesValuesThatDoNotFitTheirCounts) {
  struct Case {
    const char* name;
    void (*change)(AnimBlockValues&);
  } cases[] = {
      {"no frames", [](AnimBlockValues& v) { v.frames = 0; }},
      {"33 frames", [](AnimBlockValues& v) { v.frames = 33; }},
      {"short vectors", [](AnimBlockValues& v) { v.vectors.pop_back(); }},
      {"extra scalar", [](AnimBlockValues& v) { v.scalars.push_back(0); }},
  };
  for (const Case& c : cases) {
    // Four frames of three vectors and three scalars need 12 entries each; the last two cases
    // leave 11 vectors and 13 scalars.
    AnimBlockValues v = Motion(4, 8191);
    c.change(v);
    std::string error;
    EXPECT_TRUE(modelblocks::EncodeAnimBlock(v, &error).empty()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
