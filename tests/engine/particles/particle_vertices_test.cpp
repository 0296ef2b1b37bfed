// Particle quads: vertex contents, depth keys and back-to-front order.
#include "engine/particles/particle_vertices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

TEST(ParticleDepthKey, NearIsLastAndFarIsFirst) {
  struct {
    float distance, nearDistance, farDistance;
    uint32_t key;
  } cases[] = {
      {1, 1, 101, 4095},          // at the near distance
      {0.5f, 1, 101, 4095},       // nearer still
      {101, 1, 101, 0},           // at the far distance
      {500, 1, 101, 0},           // beyond
      {1e4f, 1e4f, 1e4f, 0},      // no span: 0, not infinite
      {1e4f, 1e8f, 1e8f + 1, 0},  // the span rounds to 0 far away
      {5, 5, 3, 0},               // far before near
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParticleDepthKey(c.distance * c.distance, c.nearDistance, c.farDistance), c.key) << c.distance;
  }
}

Particle Sprite(float x, float size, float stretch) {
  Particle p{};
  p.position[0] = x;
  p.size = size;
  p.stretch = stretch;
  p.rotation = 0.5f;
  p.valueA = 2.75f;
  p.valueB = 1.0f;
  p.frameBlend = 0.0f;
  const float up[3] = {0, 1, 0}, right[3] = {1, 0, 0};
  PackParticleVector(up, p.axis);
  PackParticleVector(right, p.side);
  p.colour[0] = 10;
  p.colour[3] = 200;
  p.shape[0] = 2;
  p.shape[1] = 3;
  p.shape[2] = 4;
  p.frame = 0;
  p.nextFrame = 1;
  return p;
}

TEST(ParticleQuad, CornersCarryTheFrameAndDimensions) {
  const ParticleFrame frames[2] = {{{}, 0, {0.0f, 0.0f, 0.5f, 0.5f}, 0.5f, 1.0f},
                                   {{}, 0, {0.5f, 0.0f, 1.0f, 0.5f}, 1.0f, 1.0f}};
  const Particle p = Sprite(3, 1.0f, 2.0f);
  ParticleVertex v[4];
  WriteParticleQuad(p, v, frames, 2, 1.0f, nullptr);
  const float dims[4][2] = {{-1, -2}, {1, -2}, {1, 2}, {-1, 2}};  // W 1, H 2
  const float uv[4][4] = {{0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 1, 0.5f}, {0.5f, 0, 1, 0}, {0, 0, 0.5f, 0}};
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(v[c].position[0], 3.0f);
    EXPECT_EQ(v[c].position[3], -0.5f);
    EXPECT_EQ(UnpackParticleHalf(v[c].dimensions[0]), dims[c][0]);
    EXPECT_EQ(UnpackParticleHalf(v[c].dimensions[1]), dims[c][1]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(UnpackParticleHalf(v[c].uvs[k]), uv[c][k]);
    EXPECT_EQ(v[c].colour[3], 200);
    EXPECT_EQ(v[c].alignBlendBright[0], 2);
    EXPECT_EQ(v[c].alignBlendBright[2], 4);
    EXPECT_EQ(v[c].alignBlendBright[3], 191);  // 0.75 x 255
    EXPECT_EQ(v[c].direction[2], 254);         // side x
    EXPECT_EQ(v[c].direction[3], 0);           // blend 0: -1
    EXPECT_EQ(v[c].axis[1], 254);              // axis y
    EXPECT_EQ(v[c].axis[3], 254);              // key value B 1: +1
  }
  // A frame outside the table draws the whole texture at aspect 1.
  Particle stray = p;
  stray.frame = 9;
  WriteParticleQuad(stray, v, frames, 2, 2.0f, nullptr);
  EXPECT_EQ(UnpackParticleHalf(v[2].uvs[0]), 1.0f);
  EXPECT_EQ(UnpackParticleHalf(v[2].dimensions[0]), 2.0f);
}

TEST(ParticleQuad, LocalQuadsTurnSideAndAxisByTheInstance) {
  const Particle p = Sprite(0, 1, 1);
  const float quarterZ[4] = {0, 0, std::sin(0.7853982f), std::cos(0.7853982f)};
  ParticleVertex v[4];
  WriteParticleQuad(p, v, nullptr, 0, 1.0f, quarterZ);
  EXPECT_EQ(v[0].direction[1], 254);  // side X turned to Y
  EXPECT_EQ(v[0].axis[2], 0);         // axis Y turned to -X
}

class ParticleQuadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(&blocks_), 0, sizeof blocks_);
    // Batch 0: x = 1, 5, 3 in one block; batch 1: x = 9, 2 over two blocks.
    const float xs0[] = {1, 5, 3};
    for (int i = 0; i < 3; ++i) blocks_[0].particles[i] = Sprite(xs0[i], 1, 1);
    blocks_[0].liveCount = 3;
    blocks_[1].particles[0] = Sprite(9, 1, 1);
    blocks_[1].liveCount = 1;
    blocks_[2].particles[0] = Sprite(2, 1, 1);
    blocks_[2].liveCount = 1;
    blocks_[1].next = &blocks_[2];
    blocks_[2].previous = &blocks_[1];
    batches_[0].blocks = &blocks_[0];
    batches_[1].blocks = &blocks_[1];
    job_.batches = batches_;
    job_.liveMask = 3;
    job_.vertices = vertices_.data();
    job_.vertexCount = static_cast<uint32_t>(vertices_.size());
    job_.nearDistance = 0.5f;
    job_.farDistance = 20.0f;
  }

  std::vector<float> Xs(uint32_t quads) const {
    std::vector<float> xs;
    for (uint32_t i = 0; i < quads; ++i) xs.push_back(vertices_[4 * i].position[0]);
    return xs;
  }

  ParticleBlock blocks_[3];
  ParticleBatch batches_[2];
  std::vector<ParticleVertex> vertices_ = std::vector<ParticleVertex>(40);
  ParticleQuadJob job_;
};

TEST_F(ParticleQuadsTest, UnsortedQuadsFollowBatchBlockAndSlotOrder) {
  EXPECT_EQ(WriteParticleQuads(job_), 5u);
  EXPECT_EQ(Xs(5), (std::vector<float>{1, 5, 3, 9, 2}));
  job_.liveMask = 2;
  EXPECT_EQ(WriteParticleQuads(job_), 2u);
  EXPECT_EQ(Xs(2), (std::vector<float>{9, 2}));
}

TEST_F(ParticleQuadsTest, SortedQuadsRunBackToFront) {
  job_.sorted = true;
  EXPECT_EQ(WriteParticleQuads(job_), 5u);
  EXPECT_EQ(Xs(5), (std::vector<float>{9, 5, 3, 2, 1}));
}

TEST_F(ParticleQuadsTest, AJobStopsAtItsVertexRange) {
  for (bool sorted : {false, true}) {
    job_.sorted = sorted;
    job_.vertexCount = 11;  // two whole quads
    EXPECT_EQ(WriteParticleQuads(job_), 2u);
  }
}

}  // namespace
