#include "galaxy/bodyrender/star_particle_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A flow map of one texel direction everywhere.
FlowMap UniformFlow(const uint8_t texel[4]) {
  static std::vector<uint8_t> bytes;
  bytes.assign(4 * 4 * 2, 0);
  for (size_t i = 0; i < bytes.size(); i += 4) std::memcpy(&bytes[i], texel, 4);
  return FlowMap(PixelView{bytes.data(), 16, 4, 2, 4}, nullptr);
}

StarParticleSettings Settings(uint32_t count, float speed) {
  StarParticleSettings s;
  s.count = count;
  s.speedMinimum = s.speedMaximum = speed;
  s.alphaScale = 0.5f;
  s.fadeInTime = 1.0f;
  s.fadeOutTime = 0.5f;
  s.stallTime = 1.0f;
  s.stallDistance = 1e-6f;
  return s;
}

const uint8_t kEast[4] = {0, 255, 128, 128};

TEST(StarParticleSimTest, NothingRunsWithoutAFlowMapAndTheFirstFrameSpawnsEveryParticle) {
  StarParticleSim sim(Settings(10, 0.1f));
  sim.Update(0.25f);
  EXPECT_FALSE(sim.Drawable());
  EXPECT_TRUE(sim.States().empty());
  const FlowMap none;
  sim.SetFlowMap(&none);
  sim.Update(0.25f);
  EXPECT_FALSE(sim.Drawable());
  const FlowMap flow = UniformFlow(kEast);
  sim.SetFlowMap(&flow);
  sim.Update(0.25f);
  EXPECT_TRUE(sim.Drawable());
  EXPECT_EQ(sim.InstanceCount(), 10u);
  for (const StarParticleVertex& v : sim.Vertices()) {
    EXPECT_NEAR(v.position[0] * v.position[0] + v.position[1] * v.position[1] + v.position[2] * v.position[2], 1.0f,
                1e-5f);
    EXPECT_GE(v.cell[0], 0.0f);
    EXPECT_LE(v.cell[0], 7.0f);
    EXPECT_LE(v.cell[1], 3.0f);
    EXPECT_EQ(v.size[0], v.size[1]);
  }
}

TEST(StarParticleSimTest, ParticlesFadeInOverFourQuarterSecondFramesAndStepEastwardsFirst) {
  const FlowMap flow = UniformFlow(kEast);
  StarParticleSim sim(Settings(1, 0.2f));
  sim.SetFlowMap(&flow);
  sim.Update(0.25f);
  // Put the particle on the equator at +X as a fresh one.
  StarParticleState& s = sim.MutableStates()[0];
  s.position[0] = 1.0f, s.position[1] = 0.0f, s.position[2] = 0.0f;
  s.firstStep = true;
  s.age = 0.0f;
  s.fade = 0.0f;
  const float alphas[4] = {0.125f, 0.25f, 0.375f, 0.5f};
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    sim.Update(0.25f);
    EXPECT_NEAR(sim.Vertices()[0].colour[3], alphas[frame], 1e-6f);
    if (frame == 0) {
      // East of +X is +Z: the first step heads there along the equator.
      EXPECT_NEAR(s.direction[2], 1.0f, 1e-3f);
      EXPECT_GT(s.position[2], 0.04f);
      EXPECT_NEAR(s.position[1], 0.0f, 1e-3f);
    }
  }
  EXPECT_EQ(s.fade, 1.0f);
}

TEST(StarParticleSimTest, AStalledParticleFadesOutThenRespawnsAndANonFiniteOneRespawnsAtOnce) {
  const FlowMap flow = UniformFlow(kEast);
  StarParticleSim sim(Settings(1, 0.0f));  // never moves
  sim.SetFlowMap(&flow);
  float elapsed = 0.0f;
  int frames = 0;
  // The stall counts from the second frame (the first step leaves the spawn
  // record's previous place), fading in or not: still for 1 s after frame
  // 5, then two frames of fading out over 0.5 s bring alpha back to 0.
  while (!(sim.States().size() == 1 && sim.States()[0].respawn && sim.Vertices()[0].colour[3] == 0.0f) &&
         frames < 100) {
    sim.Update(0.25f);
    elapsed += 0.25f;
    ++frames;
  }
  EXPECT_EQ(frames, 7);
  EXPECT_EQ(elapsed, 1.75f);
  const StarParticleState stalled = sim.States()[0];
  sim.Update(0.25f);
  EXPECT_FALSE(sim.States()[0].respawn);  // a new particle
  EXPECT_EQ(sim.States()[0].stillTime, 0.0f);
  EXPECT_NE(std::memcmp(stalled.position, sim.States()[0].position, sizeof(float) * 3), 0);

  sim.MutableStates()[0].position[0] = NAN;
  sim.Update(0.25f);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(sim.Vertices()[0].position[k]));
  EXPECT_NEAR(sim.Vertices()[0].colour[3], 0.125f, 1e-6f);  // fading in again
}

// Particles are stepped four at a time with the few left over one at a
// time: nine particles on a map whose cells differ in direction and weight
// (one of weight 0, which leaves its particle still) step exactly as each
// does alone, fresh ones and blending ones alike.
TEST(StarParticleSimTest, ParticlesSteppedTogetherMoveAsEachDoesAlone) {
  constexpr uint32_t kW = 8, kH = 4, kCount = 9;
  std::vector<uint8_t> flowBytes(4 * kW * kH), weightBytes(4 * kW * kH);
  for (uint32_t i = 0; i < kW * kH; ++i) {
    flowBytes[4 * i + 1] = uint8_t(40 + 25 * (i % 7));
    flowBytes[4 * i + 2] = uint8_t(200 - 20 * (i % 5));
    flowBytes[4 * i + 3] = 140;
    weightBytes[4 * i + 1] = i == 11 ? 0 : uint8_t(30 + 7 * i);  // texel 11: the cell of place 8
  }
  const PixelView weights{weightBytes.data(), 4 * kW, kW, kH, 4};
  const FlowMap flow(PixelView{flowBytes.data(), 4 * kW, kW, kH, 4}, &weights);
  StarParticleSettings settings = Settings(kCount, 0.0f);
  settings.speedMaximum = 0.3f;
  settings.directionBlend = 0.25f;
  settings.speedBlend = 0.5f;
  // Each particle at the middle of a cell (the map's cells span u and t
  // over width - 1 and height - 1), every other one fresh.
  auto place = [](uint32_t i, StarParticleState* s) {
    const float pi = 3.14159265358979f;
    const uint32_t column = (i * 3) % (kW - 1), row = i % (kH - 1);
    const float u = (float(column) + 0.5f) / float(kW - 1), t = (float(row) + 0.5f) / float(kH - 1);
    const float azimuth = (u - 0.5f) * 2.0f * pi, polar = t * pi;
    s->position[0] = s->previous[0] = std::sin(polar) * std::cos(azimuth);
    s->position[1] = s->previous[1] = std::cos(polar);
    s->position[2] = s->previous[2] = std::sin(polar) * std::sin(azimuth);
    s->direction[0] = 0.3f, s->direction[1] = -0.2f, s->direction[2] = 0.1f;
    s->speed = 0.05f * float(i);
    s->firstStep = i % 2 == 0;
    s->age = 5.0f, s->stillTime = 0.0f, s->fade = 1.0f, s->respawn = false;
  };
  StarParticleSim together(settings);
  together.SetFlowMap(&flow);
  together.Update(0.1f);
  for (uint32_t i = 0; i < kCount; ++i) place(i == 3 ? 8 : i, &together.MutableStates()[i]);
  for (int frame = 0; frame < 2; ++frame) together.Update(0.1f);
  for (uint32_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    StarParticleSettings one = settings;
    one.count = 1;
    StarParticleSim alone(one);
    alone.SetFlowMap(&flow);
    alone.Update(0.1f);
    place(i == 3 ? 8 : i, &alone.MutableStates()[0]);
    for (int frame = 0; frame < 2; ++frame) alone.Update(0.1f);
    const StarParticleState& a = together.States()[i];
    const StarParticleState& b = alone.States()[0];
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(a.position[k], b.position[k]) << k;
      EXPECT_FLOAT_EQ(a.direction[k], b.direction[k]) << k;
      EXPECT_FLOAT_EQ(together.Vertices()[i].position[k], b.position[k]) << k;
    }
    EXPECT_FLOAT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.stillTime, b.stillTime);
    EXPECT_FALSE(a.firstStep);
  }
  // The particle on the weight-0 cell took speed 0 at its first step and
  // has stood still since.
  EXPECT_EQ(together.States()[3].speed, 0.0f);
  EXPECT_FLOAT_EQ(together.States()[3].stillTime, 0.2f);
}

TEST(StarParticleSimTest, SettingsComeFromTheEighteenWordsAfterTheName) {
  uint32_t words[18];
  const float values[18] = {0.0f, 0.1f,  0.2f,  0.3f, 1.0f,  2.0f,   7.0f,   0.5f, 0.75f,
                            3.0f, 11.0f, 12.0f, 0.9f, 0.25f, 0.125f, 0.001f, 1.5f, 2.5f};
  std::memcpy(words, values, sizeof(words));
  words[0] = 5000;
  const StarParticleSettings s = StarParticleSettings::FromWords(words);
  EXPECT_EQ(s.count, 5000u);
  EXPECT_EQ(s.colour[2], 0.3f);
  EXPECT_EQ(s.sizeMaximum, 2.0f);
  EXPECT_EQ(s.speedMaximum, 0.75f);
  EXPECT_EQ(s.stallTime, 3.0f);
  EXPECT_EQ(s.alphaScale, 0.9f);
  EXPECT_EQ(s.directionBlend, 0.25f);
  EXPECT_EQ(s.speedBlend, 0.125f);
  EXPECT_EQ(s.stallDistance, 0.001f);
  EXPECT_EQ(s.fadeInTime, 1.5f);
  EXPECT_EQ(s.fadeOutTime, 2.5f);
}

}  // namespace
