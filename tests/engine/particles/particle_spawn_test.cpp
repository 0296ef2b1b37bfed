// Spawn initialisation and the per-step update of single particles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/particles/emission_shapes.h"
#include "engine/particles/emitter_state.h"
#include "engine/particles/particle_batch.h"
#include "engine/particles/particle_block.h"
#include "src/core/maths/scalar_functions.h"

namespace {

// This half format has no infinities or NaNs: the top exponent holds ordinary numbers, so 0x7FFF
// is 65536 * (1 + 1023/1024) = 131008, and anything larger is held there. Values below the
// smallest normal half, about 6.1e-5, become 0, and so does NaN. 1.00048828 lies midway between
// 0x3C00 and 0x3C01 and goes to the even one.
TEST(ParticleHalf, PackingClampsFlushesAndRounds) {
  struct {
    float value;
    uint16_t half;
  } cases[] = {
      {1.0f, 0x3C00},      {-2.0f, 0xC000},    {0.0f, 0x0000},  {65504.0f, 0x7BFF},
      {131008.0f, 0x7FFF}, {1e9f, 0x7FFF},     {-1e9f, 0xFFFF}, {1e-5f, 0x0000},
      {NAN, 0x0000},       {INFINITY, 0x7FFF}, {0.5f, 0x3800},  {1.00048828f, 0x3C00},  // a tie rounds to even
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PackParticleHalf(c.value), c.half) << c.value;
  }
  // Neighbouring halves differ by at most v/1024, so the tolerance is one step. 70000 and 131000
  // lie in the range that a standard half cannot hold.
  for (float v : {0.1f, 3.14159f, 70000.0f, 131000.0f, 6.2e-5f}) {
    EXPECT_NEAR(UnpackParticleHalf(PackParticleHalf(v)), v, v / 1024.0f) << v;
  }
}

TEST(ParticleVector, BytesRoundHalfAwayFromZeroRightUpToTheHalves) {
  // Every component against std::round on the same float expression, with
  // the floats right beside each half step, where adding one half and
  // truncating would round up.
  std::vector<float> values;
  // Running past 127 on both sides takes the values beyond -1 and 1, so both limits are covered
  // too.
  for (int k = -130; k <= 130; ++k) {
    const float v = (static_cast<float>(k) + 0.5f) / 127.0f;
    values.push_back(v);
    values.push_back(std::nextafter(v, -2.0f));
    values.push_back(std::nextafter(v, 2.0f));
  }
  for (int k = 0; k <= 1000; ++k) values.push_back(-1.2f + 2.4f * static_cast<float>(k) / 1000.0f);
  for (float v : values) {
    SCOPED_TRACE(v);
    // The upper limit applies before scaling, which makes 254 the largest result, while values
    // below -1 are caught by the clamp to 0. For v = 0.5/127 the sum is 127.5, which rounds to
    // 128.
    const float x = std::min(v, 1.0f) * 127.0f + 127.0f;
    const auto expected = static_cast<uint8_t>(std::clamp(std::round(x), 0.0f, 255.0f));
    const float three[3] = {v, 0, 0};
    uint8_t out[4];
    PackParticleVector(three, out);
    EXPECT_EQ(out[2], expected);
  }
}

// A component v is stored as v * 127 + 127, so -1, 0 and 1 become 0, 127 and 254, and zero
// survives the round trip exactly. The x component sits in byte 2 and z in byte 0, which the later
// checks of side and axis rely on.
TEST(ParticleVector, PackingPutsZYXW) {
  const float up[3] = {0, 1, 0}, left[3] = {-1, 0, 0}, big[3] = {3, 0, 0};
  uint8_t out[4];
  PackParticleVector(up, out);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[1], 254);
  EXPECT_EQ(out[2], 127);
  EXPECT_EQ(out[3], 254);
  PackParticleVector(left, out);
  EXPECT_EQ(out[2], 0);
  PackParticleVector(big, out);
  EXPECT_EQ(out[2], 254);  // min(v, 1)
  float back[3];
  PackParticleVector(up, out);
  UnpackParticleVector(out, back);
  EXPECT_NEAR(back[1], 1.0f, 1e-6f);
  EXPECT_NEAR(back[0], 0.0f, 1e-6f);
}

class ParticleSpawnTest : public ::testing::Test {
 protected:
  // Ranges have equal ends, as in a life of 2 to 2, so random draws cannot change the results; the
  // seed fixes whatever is still drawn. Sizes run 1, 3, 5 at times 0, 0.5 and 1, which makes
  // interpolated values easy to check by hand.
  void SetUp() override {
    SimdRandom::SetSeed(777);
    keys_[0] = {0.0f, {1, 1}, 10, {10, 20, 30, 40}, {0, 0}, 5};
    keys_[1] = {0.5f, {3, 3}, 20, {30, 40, 50, 60}, {1, 1}, 6};
    keys_[2] = {1.0f, {5, 5}, 30, {50, 60, 70, 80}, {1, 1}, 7};
    // The phases 0.25, 0.5, 0.75 and 1 are where the four frames end.
    for (int i = 0; i < 4; ++i) frames_[i].startPhase = 0.25f * static_cast<float>(i + 1);
    m_.colourKeyCount = 3;
    m_.life[0] = m_.life[1] = 2.0f;
    m_.collisionChance = 1.0f;
    m_.particleAxis[1] = 1.0f;
    m_.stretchDivisor = 1.0f;
    m_.stretchMinimum = 1.0f;
    m_.stretchMaximum = 4.0f;
  }

  // With no time step by default, no acceleration and no drag, the result depends only on the
  // sample, the speed and the material.
  Particle Spawned(const SpawnSample& sample, float speed, float dt = 0.0f) {
    Particle p{};
    const float none[3] = {0, 0, 0};
    p.SpawnAt(dt, none, 0.0f, sample, speed, false, m_, keys_, frames_, batch_, emitter_);
    return p;
  }

  ColourKey keys_[3];
  ParticleFrame frames_[4] = {};
  ParticleMaterialDesc m_{};
  ParticleBatch batch_;
  EmitterState emitter_;
};

TEST_F(ParticleSpawnTest, ANewParticleTakesItsMaterialsState) {
  m_.particleFlags = 3;
  m_.turbulencePercent = 100.0f;
  m_.alignment = 1;
  m_.shapeValue = 9;
  m_.startRotation[0] = m_.startRotation[1] = 0.5f;
  m_.index = 4;
  Particle p{};
  // Stale bits and a stale link are set first, to show that initialising replaces them instead of
  // adding to them.
  p.flags = ParticleFlags::kDead | ParticleFlags::kAtRest | ParticleFlags::kSceneColourSampled | 0xFF;
  p.link = 99;
  p.InitFromMaterial(m_, keys_, frames_, emitter_);
  EXPECT_EQ(p.flags, 3u);
  EXPECT_EQ(p.material, 4);
  EXPECT_EQ(p.link, 0u);
  EXPECT_EQ(p.remainingLife, 2.0f);
  // The initial life is stored as a half, whereas the remaining life is a full float.
  EXPECT_EQ(UnpackParticleHalf(p.initialLife), 2.0f);
  EXPECT_EQ(p.rotation, 0.5f);
  EXPECT_EQ(p.size, 1.0f);
  EXPECT_EQ(p.valueA, 10.0f);
  EXPECT_EQ(p.colour[3], 40);
  EXPECT_EQ(p.shape[0], 1);
  EXPECT_EQ(p.shape[1], 9);
  EXPECT_EQ(p.shape[2], 255);
  EXPECT_EQ(p.axis[1], 254);
  // One frame: frame and next frame are the first.
  EXPECT_EQ(p.frame, p.nextFrame);
}

// A collision chance of 1 leaves collisions on and 0 turns them off. Stretching by speed takes
// effect for alignments 1 and 4 but not for 3, even with the switch set. A random colour key and a
// scene colour each fix the colour on their own.
TEST_F(ParticleSpawnTest, FlagsFollowChanceStretchAndColourSwitches) {
  struct {
    float chance;
    uint8_t stretch;
    int32_t alignment;
    uint8_t randomKey, scene;
    uint32_t expected;
  } cases[] = {
      {1.0f, 0, 0, 0, 0, 0},
      {0.0f, 0, 0, 0, 0, ParticleFlags::kNoCollision},
      {1.0f, 1, 1, 0, 0, ParticleFlags::kStretchBySpeed},
      {1.0f, 1, 3, 0, 0, 0},
      {1.0f, 1, 4, 0, 0, ParticleFlags::kStretchBySpeed},
      {1.0f, 0, 0, 1, 0, ParticleFlags::kColourFixed},
      {1.0f, 0, 0, 0, 1, ParticleFlags::kColourFixed},
  };
  for (const auto& c : cases) {
    m_.collisionChance = c.chance;
    m_.stretch = c.stretch;
    m_.alignment = c.alignment;
    m_.randomColourKey = c.randomKey;
    m_.sceneColour = c.scene;
    Particle p{};
    p.InitFromMaterial(m_, keys_, frames_, emitter_);
    EXPECT_EQ(p.flags, c.expected) << c.chance << " " << c.alignment;
  }
}

TEST_F(ParticleSpawnTest, AZeroAxisBecomesUp) {
  m_.particleAxis[1] = 0.0f;
  Particle p{};
  p.InitFromMaterial(m_, keys_, frames_, emitter_);
  EXPECT_EQ(p.axis[0], 127);
  EXPECT_EQ(p.axis[1], 254);
  EXPECT_EQ(p.axis[2], 127);
}

TEST_F(ParticleSpawnTest, SpawningMovesTheParticleByItsFirstStep) {
  emitter_.speedScale = 2.0f;
  emitter_.inheritedVelocity[0] = 1.0f;
  const SpawnSample sample{{1, 2, 3}, {0, 1, 0}};
  Particle p{};
  const float gravity[3] = {0, -10, 0};
  // Here dt * a is (0, -1, 0) and the emission speed is 3 * 2 = 6, so the sum with the inherited
  // velocity is (1, 5, 0). Drag takes 0.5 * 0.1 off, leaving (0.95, 4.75, 0), and y moves from 2
  // to 2.475. The first step is also charged to the life: 2 - 0.1.
  p.SpawnAt(0.1f, gravity, 0.5f, sample, 3.0f, false, m_, keys_, frames_, batch_, emitter_);
  // v = (dt a + (0, 6, 0) + (1, 0, 0)) (1 - 0.05); p = sample + dt v.
  EXPECT_NEAR(p.velocity[0], 0.95f, 1e-5f);
  EXPECT_NEAR(p.velocity[1], 5.0f * 0.95f, 1e-5f);
  EXPECT_NEAR(p.position[1], 2.0f + 0.1f * 4.75f, 1e-5f);
  EXPECT_NEAR(p.remainingLife, 1.9f, 1e-6f);
  // The side vector follows the velocity.
  float side[3];
  UnpackParticleVector(p.side, side);
  // 4.75 divided by the speed of 4.844 is 0.98; the tolerance covers the loss from packing into a
  // byte.
  EXPECT_NEAR(side[1], 0.98f, 0.02f);
}

TEST_F(ParticleSpawnTest, AtRestOrAlignedSideVectors) {
  const SpawnSample still{{0, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(Spawned(still, 0.0f).side[1], 254);  // zero velocity: up
  // Alignment 2 takes the axis' first component below one half.
  m_.alignment = 2;
  m_.particleAxis[0] = 1;
  m_.particleAxis[1] = 0;
  // For the axis X the x component is 1, so y is the first one below one half and the side becomes
  // Y. For the axis Y it is x already.
  const Particle aligned = Spawned(still, 0.0f);
  EXPECT_EQ(aligned.side[1], 254);
  m_.particleAxis[0] = 0;
  m_.particleAxis[1] = 1;
  EXPECT_EQ(Spawned(still, 0.0f).side[2], 254);  // x
  // Alignment 4 turns axis and side by the emitter's orientation (a
  // quarter about Z: X becomes Y).
  m_.alignment = 4;
  // A quaternion holds half the angle, so 0.785 gives the quarter turn.
  emitter_.orientation[2] = std::sin(0.7853982f);
  emitter_.orientation[3] = std::cos(0.7853982f);
  const Particle turned = Spawned(still, 0.0f);
  // The axis Y turns to -X; from it the side is Y, turned to -X as well.
  EXPECT_EQ(turned.axis[2], 0);
  EXPECT_EQ(turned.axis[1], 127);
  EXPECT_EQ(turned.side[2], 0);
  EXPECT_EQ(turned.side[1], 127);
}

// With a divisor of 1 the stretch equals the speed until it is limited. The last case has a
// minimum of 3 above its maximum of 2 and yields 3, so the minimum must be applied last.
TEST_F(ParticleSpawnTest, StretchIsClampedAndAtLeastTheMinimum) {
  m_.stretch = 1;
  m_.alignment = 1;
  const SpawnSample sample{{0, 0, 0}, {1, 0, 0}};
  struct {
    float speed, minimum, maximum, expected;
  } cases[] = {{2, 1, 4, 2}, {9, 1, 4, 4}, {0.5f, 1, 4, 1}, {9, 3, 2, 3}};
  for (const auto& c : cases) {
    m_.stretchMinimum = c.minimum;
    m_.stretchMaximum = c.maximum;
    EXPECT_NEAR(Spawned(sample, c.speed).stretch, c.expected, 1e-5f) << c.speed;
  }
}

TEST_F(ParticleSpawnTest, AKeyAtTheAgeFractionEndsTheSegmentSearch) {
  Particle s{};
  s.InitFromMaterial(m_, keys_, frames_, emitter_);
  s.remainingLife = 1.25f;  // after 0.25 s more: age 1 of 2, f = 0.5
  Particle t{};
  // EvaluateKeys reads from s and writes to t, so s keeps its 1.25 s and each call below starts
  // from there again. At f = 0.5, exactly the second key's time, the first segment is kept and
  // evaluated at its end, giving size 3.
  t.EvaluateKeys(0.25f, s, keys_, 3);
  EXPECT_EQ(t.keyIndex, 0);
  EXPECT_FLOAT_EQ(t.size, 3.0f);
  EXPECT_FLOAT_EQ(t.valueB, 6.0f);
  EXPECT_EQ(t.colour[0], 30);
  EXPECT_FLOAT_EQ(t.remainingLife, 1.0f);
  // Past it, the next segment; a fixed colour keeps red, green and blue.
  s.flags |= ParticleFlags::kColourFixed;
  // The remaining life is 0.5, so f = 1.5/2 = 0.75, halfway through the second segment: size (3 +
  // 5)/2 = 4 and alpha (60 + 80)/2 = 70. Alpha still follows the keys although the other channels
  // are fixed.
  t.EvaluateKeys(0.75f, s, keys_, 3);
  EXPECT_EQ(t.keyIndex, 1);
  EXPECT_FLOAT_EQ(t.size, 4.0f);
  EXPECT_EQ(t.colour[0], s.colour[0]);
  EXPECT_EQ(t.colour[3], 70);
  EXPECT_NE(t.flags & ParticleFlags::kColourFixed, 0u);
  // Beyond the last key the last key holds.
  t.EvaluateKeys(5.0f, s, keys_, 3);
  EXPECT_EQ(t.keyIndex, 1);
  EXPECT_FLOAT_EQ(t.size, 5.0f);
}

TEST_F(ParticleSpawnTest, FramesAdvanceBlendLoopAndHold) {
  m_.frameCount = 4;
  m_.frameDuration = 1.0f;  // rate 1 per second
  m_.frameBlendWidth = 0.1f;
  struct {
    uint8_t looping;
    float phase;
    float dt;
    uint8_t frame, next;
    float newPhase;
  } cases[] = {
      {0, 0.0f, 0.1f, 0, 1, 0.1f},   // phase 0.1 lies in the first frame
      {0, 0.3f, 0.0f, 1, 2, 0.3f},   // past the first frame's end at 0.25
      {0, 0.9f, 0.2f, 3, 3, 1.1f},   // not looping: the last frame holds
      {1, 0.9f, 0.2f, 3, 0, 1.1f},   // looping: next is the first
      {1, 1.05f, 0.1f, 0, 1, 0.0f},  // looping past 1.01 restarts
  };
  // The new phase is the old one plus rate * dt. A looping step that begins at 0.9 ends at 1.1
  // without restarting, while one that begins at 1.05 starts over at 0, so a stored phase can lie
  // above 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    m_.loopingFrames = c.looping;
    Particle s{};
    s.frameRate = PackParticleHalf(1.0f);
    s.framePhase = PackParticleHalf(c.phase);
    // The source frame need not be the neighbour of the result: from frame 1 at phase 0.9 the
    // selection reaches frame 3 in a single step.
    s.frame = c.phase > 0.25f && c.phase < 1.01f ? 1 : 0;
    Particle t{};
    t.SelectFrame(c.dt, s, m_, frames_);
    EXPECT_EQ(t.frame, c.frame);
    EXPECT_EQ(t.nextFrame, c.next);
    EXPECT_NEAR(UnpackParticleHalf(t.framePhase), c.newPhase, 1e-3f);
  }
  // A fixed frame (or one frame) stays put.
  Particle s{};
  s.frame = 2;
  s.flags = ParticleFlags::kFrameFixed;
  Particle t{};
  // Set beforehand to show that a fixed frame leaves the target's blend as it was.
  t.frameBlend = 0.7f;
  t.SelectFrame(0.5f, s, m_, frames_);
  EXPECT_EQ(t.frame, 2);
  EXPECT_EQ(t.nextFrame, 2);
  EXPECT_EQ(t.frameBlend, 0.7f);
}

// The same source is stepped twice, first moving and then at rest. Moving, x goes from 5 to 5 +
// 0.1 * 3 = 5.3, gravity adds -1 to the y velocity, and the link is carried over. At rest, neither
// the velocity nor gravity has any effect on the particle, and its rotation stays too.
TEST_F(ParticleSpawnTest, AParticleAtRestKeepsItsPlace) {
  Particle s{};
  s.InitFromMaterial(m_, keys_, frames_, emitter_);
  s.position[0] = 5;
  s.velocity[0] = 3;
  s.link = 42;
  const float gravity[3] = {0, -10, 0};
  Particle moved{};
  moved.SpawnFrom(0.1f, gravity, 0.0f, s, false, m_, keys_, frames_);
  EXPECT_NEAR(moved.position[0], 5.3f, 1e-5f);
  EXPECT_NEAR(moved.velocity[1], -1.0f, 1e-5f);
  EXPECT_EQ(moved.link, 42u);
  s.flags |= ParticleFlags::kAtRest;
  Particle resting{};
  resting.SpawnFrom(0.1f, gravity, 0.0f, s, false, m_, keys_, frames_);
  EXPECT_EQ(resting.position[0], 5.0f);
  EXPECT_EQ(resting.velocity[1], 0.0f);
  EXPECT_EQ(resting.rotation, s.rotation);
}

}  // namespace
