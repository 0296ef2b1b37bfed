// The render jobs of an instance and the dynamic vertex buffer's plan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/particles/particle_renderer.h"
#include "tests/engine/particles/particle_instance_fixture.h"

namespace {

// In these cases the capacity grows in steps of 32,768 vertices, so 32,769 vertices need 65,536.
// The fit test includes the end: 55,536 + 10,000 = 65,536 still appends, while 60,000 + 10,000 =
// 70,000 passes the end and restarts at 0. That restart keeps the buffer, because 10,000 alone
// would fit; a new one is made only when the total exceeds the whole capacity.
TEST(ParticleVertexPlanTest, AppendRestartOrGrow) {
  const struct {
    const char* name;
    uint32_t capacity, offset, total;
    // Given as create, capacity, offset, mode.
    ParticleVertexPlan plan;
  } cases[] = {
      {"no buffer: 40,000 need 65,536", 0, 0, 40000, {true, 65536, 0, ParticleVertexPlan::kAppend}},
      {"exactly one step", 0, 0, 32768, {true, 32768, 0, ParticleVertexPlan::kAppend}},
      {"appended after earlier frames", 65536, 20000, 10000, {false, 65536, 20000, ParticleVertexPlan::kAppend}},
      {"fills the buffer to its end", 65536, 55536, 10000, {false, 65536, 55536, ParticleVertexPlan::kAppend}},
      {"wraps: discarded from 0", 65536, 60000, 10000, {false, 65536, 0, ParticleVertexPlan::kDiscard}},
      {"too small: a larger one", 32768, 0, 32769, {true, 65536, 0, ParticleVertexPlan::kAppend}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParticleVertexPlan p = ParticleVertexPlan::For(c.capacity, c.offset, c.total);
    EXPECT_EQ(p.create, c.plan.create);
    EXPECT_EQ(p.capacity, c.plan.capacity);
    EXPECT_EQ(p.offset, c.plan.offset);
    EXPECT_EQ(p.mode, c.plan.mode);
  }
}

using ParticleRendererTest = ParticleInstanceFixture;

// The range comes from the sphere around the box. For the box 6 deep the half extents are 2, 2, 3,
// so the radius is sqrt(4 + 4 + 9) = 4.123, and with the centre 10 from the camera the range is
// 5.877 to 14.123. Around the camera, 10 - 34.64 is negative and near is held at 0. A box without
// extent still gets a far distance 0.1 beyond near, so the range is never empty.
TEST_F(ParticleRendererTest, DepthRangeOfTheParticleBox) {
  ParticleEffectInstance* i = Create(Load(Simple(10)));
  const float camera[3] = {0, 0, -10};
  const struct {
    const char* name;
    float min[3], max[3];
    float nearDistance, farDistance;
  } cases[] = {
      {"a box 6 deep", {-2, -2, -3}, {2, 2, 3}, 10 - std::sqrt(17.0f), 10 + std::sqrt(17.0f)},
      {"around the camera", {-20, -20, -20}, {20, 20, 20}, 0, 10 + std::sqrt(1200.0f)},
      {"a point", {0, 0, 5}, {0, 0, 5}, 15, 15.1f},
      // The empty box's raw values: centre 0, no extent.
      {"empty",
       {3.4028235e38f, 3.4028235e38f, 3.4028235e38f},
       {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f},
       10,
       10.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Twelve bytes are the three floats of a corner. Writing the box directly lets one instance
    // serve all cases without simulating particles.
    std::memcpy(i->particleMin, c.min, 12);
    std::memcpy(i->particleMax, c.max, 12);
    float n, f;
    ParticleRenderer::DepthRange(*i, camera, &n, &f);
    EXPECT_NEAR(n, c.nearDistance, 1e-4f);
    EXPECT_NEAR(f, c.farDistance, 1e-4f);
  }
}

// One particle takes four vertices, so the first bucket's 10 particles fill vertices 0 to 39 and
// the second's 5 fill 40 to 59. Each entry has to start where the one before it ended.
TEST_F(ParticleRendererTest, EachBucketEntryWritesItsQuadsInTurn) {
  ParticleEffectSource s = Simple(10);
  // A second, sorted emitter: two buckets.
  s.emitters.push_back(s.emitters[0]);
  s.emitters[1].desc.sorted = 1;
  s.emitters[1].keys[0].rate = 5;
  s.header.sortMode = 1;
  ParticleEffectInstance* i = Create(Load(s));
  i->Start();
  manager_->AdvanceInstance(i, 1.0f, nullptr);
  manager_->PostAdvance();
  ASSERT_EQ(i->buckets.size(), 2u);
  ASSERT_EQ(i->buckets[0].vertexCount, 40);
  ASSERT_EQ(i->buckets[1].vertexCount, 20);
  // One guard vertex past the end shows nothing writes beyond the range.
  std::vector<ParticleVertex> out(61);
  // The fill pattern makes an untouched vertex recognisable byte for byte.
  std::memset(out.data(), 0xAB, out.size() * sizeof(ParticleVertex));
  const float camera[3] = {0, 100, 0};
  ParticleRenderer::QueueRenderJobs(i, nullptr, camera, out.data());
  const ParticleBlock* first = i->batches[0].blocks;
  EXPECT_EQ(std::memcmp(out[0].position, first->particles[0].position, 12), 0);
  // The tenth quad begins at 4 * 9 = 36, so the unsorted bucket keeps the order of the block.
  EXPECT_EQ(std::memcmp(out[36].position, first->particles[9].position, 12), 0);
  // The sorted entry follows, farthest from the camera first.
  float last = 1e30f;
  // Reads the first vertex of each quad, which carries the particle's position, and compares
  // squared distances; these order the same way as the distances themselves.
  for (int q = 0; q < 5; ++q) {
    const float* p = out[40 + 4 * q].position;
    const float d = (p[0] - camera[0]) * (p[0] - camera[0]) + (p[1] - camera[1]) * (p[1] - camera[1]) +
                    (p[2] - camera[2]) * (p[2] - camera[2]);
    EXPECT_LE(d, last + 1e-3f);
    last = d;
  }
  uint8_t guard[sizeof(ParticleVertex)];
  std::memset(guard, 0xAB, sizeof guard);
  // Vertex 60 is the first one past 40 + 20.
  EXPECT_EQ(std::memcmp(&out[60], guard, sizeof guard), 0);
}

}  // namespace

namespace {

// The projection yields clip x = x, y = y and w = z. At (-0.5, 0.5, 1) the map position is a
// quarter across and a quarter down, since y points up in clip space and down in the map, which
// selects the first texel.
TEST_F(ParticleRendererTest, SceneColoursAreSampledOnceAndZeroOffTheMap) {
  ParticleEffectSource s = Simple(4);
  s.materials[0].desc.sceneColour = 1;
  ParticleEffectInstance* i = Create(Load(s));
  // The flag is already there after creation, before any particle exists, because a material of
  // the effect asks for scene colours.
  EXPECT_NE(i->flags & ParticleInstanceFlags::kSceneColour, 0u);
  i->Start();
  manager_->AdvanceInstance(i, 1.0f, nullptr);
  ASSERT_EQ(i->batches[0].liveCount, 4u);
  // A 2 x 2 map; x and y map straight to clip space, w = z.
  const uint8_t texels[] = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33, 40, 41, 42, 43};
  // Two texels of four bytes make a row of 8 bytes.
  const ParticleColourMap map{texels, 2, 2, 8};
  const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  const struct {
    float position[3];
    uint8_t colour[4];
  } cases[] = {
      {{-0.5f, 0.5f, 1}, {10, 11, 12, 200}},  // top left
      {{0.5f, -0.5f, 1}, {40, 41, 42, 200}},  // bottom right
      {{0, 0, -1}, {0, 0, 0, 0}},             // behind the camera
      {{3, 0, 1}, {0, 0, 0, 0}},              // outside the map
  };
  for (uint32_t k = 0; k < 4; ++k) {
    Particle& p = i->batches[0].blocks->particles[k];
    std::memcpy(p.position, cases[k].position, 12);
    // Differs from every fourth texel byte, which shows that a hit replaces red, green and blue
    // but keeps the particle's alpha. Off the map alpha goes to 0 as well, so that particle
    // becomes fully transparent black.
    p.colour[3] = 200;
  }
  ParticleRenderer::SampleSceneColours(i, map, projection);
  for (uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(std::memcmp(i->batches[0].blocks->particles[k].colour, cases[k].colour, 4), 0);
  }
  // Sampled once only; a stopped instance samples nothing more.
  i->batches[0].blocks->particles[0].colour[0] = 99;
  // The marker value 99 would be overwritten by 10 if the particle were sampled again. After the
  // stop and one more call the instance's flag must be gone too.
  i->Stop();
  ParticleRenderer::SampleSceneColours(i, map, projection);
  EXPECT_EQ(i->batches[0].blocks->particles[0].colour[0], 99);
  EXPECT_EQ(i->flags & ParticleInstanceFlags::kSceneColour, 0u);
}

}  // namespace
