// Cloth and rope pieces: fixed steps, restarts from the pose, collision
// with spheres, pull-only links and tension, over a small piece built in the
// resource arena.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/models/model2_records.h"
#include "engine/models/model2_simulation.h"
#include "src/core/memory/resource_arena.h"

namespace {

void* SimArena(size_t bytes) {
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  std::memset(p, 0, bytes);
  return p;
}

template <class T>
void Put(uint8_t* cpu, size_t at, const T& value) {
  std::memcpy(cpu + at, &value, sizeof value);
}

// A rope of two particles: particle 0 pinned to bone 0 at the origin,
// particle 1 free at (0, -1, 0), one link of rest length `rest` that moves
// only the free particle; one vertex record on each particle; a sphere on
// bone 0.
class Model2SimulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    part_ = static_cast<omModel2Part*>(SimArena(sizeof(omModel2Part)));
    cpu_ = static_cast<uint8_t*>(SimArena(512));
    part_->cpu = cpu_;
    part_->cpuBytes = 512;
    Put(cpu_, 0, omModel2SimParticle{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0}});
    Put(cpu_, 20, omModel2SimParticle{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, -1, 0}});
    Put(cpu_, 64, 1.0f);  // pose weight: fully simulated
    Put(cpu_, 80, 1.0f);  // collision factor
    Put(cpu_, 96, omModel2SimLink{0, 1, 1.0f, 0.0f});
    Put(cpu_, 128, omModel2SimVertex{0, {0, 1, 0}, 0x7F7F7FFEu, 0xFF7FFE7Fu});
    Put(cpu_, 144, omModel2SimVertex{1, {0, 1, 0}, 0x7F7F7FFEu, 0xFF7FFE7Fu});
    piece_ = static_cast<omModel2SimPiece*>(SimArena(sizeof(omModel2SimPiece)));
    piece_->partWord = Ptr32<omModel2Part>(part_).Offset();
    piece_->levelMask = 1;
    piece_->vertexCount = 2;
    piece_->pinnedCount = 1;
    piece_->freeCount = 1;
    piece_->totalLinks[0] = 1;
    piece_->particleOffset = 0;
    piece_->poseWeightOffset = 64;
    piece_->collisionFactorOffset = 80;
    piece_->linkOffset = 96;
    piece_->vertexRecordOffset = 128;
    piece_->stiffness[0] = 1.0f;
    piece_->retention = 1.0f;
    piece_->motionFactor = 1.0f;
    piece_->iterations = 1;
    levels_ = static_cast<omModel2Level*>(SimArena(sizeof(omModel2Level)));
    levels_->boneCount = 1;
    sphere_ = static_cast<omModel2SphereShape*>(SimArena(sizeof(omModel2SphereShape)));
    model_ = static_cast<omModel2Model*>(SimArena(sizeof(omModel2Model)));
    model_->simPieceCount = 1;
    model_->simPieces = piece_;
    model_->levelCount = 1;
    model_->levels = levels_;
  }
  void TearDown() override { ResourceArena::Stop(); }

  Model2SimParams Params(uint32_t frame, uint32_t steps, uint32_t flags) const {
    Model2SimParams p{};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(p.world, identity, sizeof identity);
    p.gravity[1] = -9.81f;
    p.scale = 1.0f;
    p.tension = 1.0f;
    p.step = 1.0f / 60.0f;
    p.steps = steps;
    p.frame = frame;
    p.previousFrame = frame - 1;
    p.levelMask = 1;
    p.flags = flags;
    return p;
  }

  omModel2Part* part_ = nullptr;
  uint8_t* cpu_ = nullptr;
  omModel2SimPiece* piece_ = nullptr;
  omModel2Level* levels_ = nullptr;
  omModel2SphereShape* sphere_ = nullptr;
  omModel2Model* model_ = nullptr;
};

TEST(Model2SimulationSteps, AccumulatorGivesAtMostThreeFixedSteps) {
  struct Case {
    float accumulator;
    uint32_t steps;
    float left;
  } cases[] = {{0.05f, 3, 0.0f}, {0.02f, 1, 0.02f - 1.0f / 60.0f}, {0.01f, 0, 0.01f}, {1.0f, 3, 0.0f}};
  for (const Case& c : cases) {
    float a = c.accumulator;
    EXPECT_EQ(Model2SimulationSteps(&a, 1.0 / 60.0, 3), c.steps) << c.accumulator;
    EXPECT_NEAR(a, c.left, 1e-6f) << c.accumulator;
  }
}

TEST_F(Model2SimulationTest, MissedFramesRestartFromThePoseWithoutStepping) {
  omModel2_Simulation state(model_, nullptr, nullptr, omModel2_Simulation::kContinue);
  std::vector<uint8_t> out(2 * 24, 0);
  state.Simulate(Params(10, 3, state.flags), out.data());
  // Frame 10 follows no simulated frame: the rest pose, by identity bones.
  float v[4];
  std::memcpy(v, out.data() + 24, 16);
  EXPECT_EQ(v[1], -1.0f);
  EXPECT_EQ(v[3], 0.0f);  // no tension without the flag
  // Frame 11 continues: gravity pulls, the link (rest 1) holds the particle.
  state.Simulate(Params(11, 3, state.flags), out.data());
  std::memcpy(v, out.data() + 24, 16);
  EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0f, 2e-3f);
  // Frame 13 misses 12: back to the pose.
  state.Simulate(Params(13, 3, state.flags), out.data());
  std::memcpy(v, out.data() + 24, 16);
  EXPECT_EQ(v[1], -1.0f);
}

TEST_F(Model2SimulationTest, SpheresPushFreeParticlesOutByTheirCollisionFactor) {
  // No gravity pull and a long link: only the sphere at (0, -1.2, 0),
  // radius 0.5, acts on the particle at (0, -1, 0).
  Put(cpu_, 96, omModel2SimLink{0, 1, 1.0f, 0.0f});
  piece_->iterations = 0;
  *sphere_ = {{0, -1.2f, 0}, 0.5f, 0};
  model_->sphereCount = 1;
  model_->spheres = sphere_;
  for (float factor : {1.0f, 0.0f}) {
    SCOPED_TRACE(factor);
    Put(cpu_, 80, factor);
    omModel2_Simulation state(model_, nullptr, nullptr, omModel2_Simulation::kContinue);
    Model2SimParams p = Params(20, 0, state.flags);
    state.Simulate(p, nullptr);
    p = Params(21, 1, state.flags);
    p.gravity[1] = 0.0f;
    state.Simulate(p, nullptr);
    const float* particles = state.Particles(0);
    const float distance = std::fabs(particles[5] + 1.2f);
    if (factor == 1.0f) {
      EXPECT_NEAR(distance, 0.5f, 2e-3f);
    } else {
      EXPECT_FLOAT_EQ(particles[5], -1.0f);
    }
  }
}

TEST_F(Model2SimulationTest, PullOnlyLinksLeaveShortLinksAndTensionMeasuresStretch) {
  // Rest length 2: the particle at distance 1 is inside it.
  Put(cpu_, 96, omModel2SimLink{0, 1, 2.0f, 0.0f});
  for (int pullOnly : {1, 0}) {
    SCOPED_TRACE(pullOnly);
    piece_->pullOnly = static_cast<uint8_t>(pullOnly);
    omModel2_Simulation state(model_, nullptr, nullptr, omModel2_Simulation::kContinue);
    Model2SimParams p = Params(30, 0, state.flags);
    state.Simulate(p, nullptr);
    p = Params(31, 1, state.flags);
    p.gravity[1] = 0.0f;
    state.Simulate(p, nullptr);
    const float y = state.Particles(0)[5];
    if (pullOnly != 0) {
      EXPECT_FLOAT_EQ(y, -1.0f);
    } else {
      EXPECT_NEAR(y, -2.0f, 2e-3f);  // pushed out to the rest length
    }
  }
  // Tension: a link of rest 0.5 stretched to 1 gives 0.5 x k on both ends.
  Put(cpu_, 96, omModel2SimLink{0, 1, 0.5f, 0.0f});
  piece_->iterations = 0;
  omModel2_Simulation state(model_, nullptr, nullptr, omModel2_Simulation::kContinue | omModel2_Simulation::kTension);
  Model2SimParams p = Params(40, 0, state.flags);
  p.tension = 2.0f;
  std::vector<uint8_t> out(2 * 24, 0);
  state.Simulate(p, out.data());
  float tension;
  std::memcpy(&tension, out.data() + 12, 4);
  EXPECT_NEAR(tension, 1.0f, 1e-6f);
  std::memcpy(&tension, out.data() + 24 + 12, 4);
  EXPECT_NEAR(tension, 1.0f, 1e-6f);
  // The tangent keeps its coefficients' fourth byte.
  EXPECT_EQ(out[24 + 20 + 3], 0xFF - 1);
}

// A chain of nine particles hanging from a pinned one, stretched to 1.5
// per link of rest length 1, with its eight links (i, i + 1) as one group
// or one by one: a group computes every correction from the positions before
// any is written, so shared particles take both corrections of the old
// positions; one by one each link sees the ones before it.
TEST_F(Model2SimulationTest, AGroupOfEightLinksCorrectsFromThePositionsBeforeItsWrites) {
  constexpr uint32_t kParticles = 9;
  std::memset(cpu_, 0, 512);
  for (uint32_t i = 0; i < kParticles; ++i) {
    Put(cpu_, 20 * i, omModel2SimParticle{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, -1.5f * static_cast<float>(i), 0}});
    Put(cpu_, 352 + 16 * i, omModel2SimVertex{static_cast<uint16_t>(i), {0, 1, 0}, 0x7F7F7FFEu, 0xFF7FFE7Fu});
  }
  for (uint32_t f = 0; f < kParticles - 1; ++f) {
    Put(cpu_, 180 + 4 * f, 1.0f);  // pose weights
    Put(cpu_, 212 + 4 * f, 1.0f);  // collision factors
    const float share = f == 0 ? 0.0f : 0.5f;
    Put(cpu_, 244 + 12 * f, omModel2SimLink{static_cast<uint16_t>(f), static_cast<uint16_t>(f + 1), 1.0f, share});
  }
  piece_->vertexCount = kParticles;
  piece_->pinnedCount = 1;
  piece_->freeCount = kParticles - 1;
  piece_->totalLinks[0] = kParticles - 1;
  piece_->poseWeightOffset = 180;
  piece_->collisionFactorOffset = 212;
  piece_->linkOffset = 244;
  piece_->vertexRecordOffset = 352;

  // The expected heights: one iteration over the rest pose (no gravity, the
  // first step moves nothing), with exact square roots.
  auto expected = [&](bool grouped) {
    std::vector<double> y(kParticles);
    for (uint32_t i = 0; i < kParticles; ++i) y[i] = -1.5 * i;
    const std::vector<double> before = y;
    for (uint32_t l = 0; l + 1 < kParticles; ++l) {
      const std::vector<double>& from = grouped ? before : y;
      const double v = from[l + 1] - from[l];
      const double move = v * (1.0 / std::fabs(v) - 1.0);
      const double share = l == 0 ? 0.0 : 0.5;
      y[l] -= move * share;
      y[l + 1] += move * (1.0 - share);
    }
    return y;
  };
  for (const bool grouped : {true, false}) {
    SCOPED_TRACE(grouped);
    piece_->groupedLinks[0] = grouped ? 8 : 0;
    omModel2_Simulation state(model_, nullptr, nullptr, omModel2_Simulation::kContinue);
    std::vector<uint8_t> out(kParticles * 24, 0);
    // Frame 10 restarts from the pose, frame 11 takes one step.
    Model2SimParams params = Params(10, 1, state.flags);
    params.gravity[1] = 0.0f;
    state.Simulate(params, out.data());
    params = Params(11, 1, state.flags);
    params.gravity[1] = 0.0f;
    state.Simulate(params, out.data());
    const std::vector<double> want = expected(grouped);
    for (uint32_t i = 0; i < kParticles; ++i) {
      float v[3];
      std::memcpy(v, out.data() + 24 * i, 12);
      EXPECT_NEAR(v[1], want[i], 3e-3) << "particle " << i;
      EXPECT_EQ(v[0], 0.0f);
    }
  }
  // The two rules differ where particles are shared.
  EXPECT_GT(std::fabs(expected(true)[1] - expected(false)[1]), 0.2);
}

}  // namespace
