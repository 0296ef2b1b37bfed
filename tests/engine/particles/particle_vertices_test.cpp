// Particle quads: vertex contents, depth keys and back-to-front order.
#include "engine/particles/particle_vertices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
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

// The job writer converts a block's particles together; every quad must
// carry the bytes WriteParticleQuad gives that particle alone, including
// where the conversions round, clamp or meet non-finite values.
class ParticleQuadColumnsTest : public ::testing::Test {
 protected:
  static constexpr float kInf = std::numeric_limits<float>::infinity();
  static constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

  void SetUp() override {
    std::memset(static_cast<void*>(blocks_), 0, sizeof blocks_);
    for (int f = 0; f < 3; ++f) {
      frames_[f] = ParticleFrame{{}, 0, {f * 0.3f, 0.1f, f * 0.3f + 0.3f, 0.9f}, 0.0f, 0.5f + f};
    }
    frames_[2].uv[1] = 1e-6f;  // below the smallest half: 0
    frames_[2].uv[3] = kNan;
  }

  // 37 particles: a full block and a block of five, the odd values spread
  // over every column.
  void Fill() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-3.0f, 3.0f);
    // Non-finite, signed zeros, below and at the smallest half, above the
    // largest, a half's rounding tie, byte rounding ties (2.5 and -1.5 are
    // fractions one half) and values outside the packed range.
    const float odd[] = {kNan,  kInf,     -kInf, -0.0f, 0.0f,  1e-7f, 6.1035156e-05f,      2e5f,
                         -2e5f, 65520.0f, 2.5f,  -1.5f, 0.75f, -1.0f, 1.0f + 1.0f / 127.0f};
    const uint32_t counts[2] = {32, 5};
    int n = 0;
    for (int b = 0; b < 2; ++b) {
      for (uint32_t i = 0; i < counts[b]; ++i, ++n) {
        Particle& p = blocks_[b].particles[i];
        p.position[0] = static_cast<float>(n);
        p.position[1] = any(random);
        p.position[2] = any(random);
        p.rotation = any(random);
        p.size = std::fabs(any(random));
        p.stretch = 1.0f + any(random);
        p.valueA = any(random) * 10.0f;
        p.valueB = any(random);
        p.frameBlend = std::fabs(any(random)) / 3.0f;
        const float v[3] = {any(random), any(random), any(random)};
        PackParticleVector(v, p.side);
        PackParticleVector(v + 1, p.axis);
        for (int k = 0; k < 4; ++k) p.colour[k] = static_cast<uint8_t>(random());
        for (int k = 0; k < 3; ++k) p.shape[k] = static_cast<uint8_t>(random());
        p.frame = static_cast<uint8_t>(n % 5);  // 3 and 4 lie outside the table
        p.nextFrame = static_cast<uint8_t>((n + 1) % 4);
        float* columns[] = {&p.size, &p.stretch, &p.valueA, &p.valueB, &p.frameBlend, &p.rotation};
        for (int k = 0; k < 6; ++k) {
          if ((n + k) % 2 == 0) *columns[k] = odd[(n / 2 + 3 * k) % std::size(odd)];
        }
      }
      blocks_[b].liveCount = counts[b];
    }
    blocks_[0].next = &blocks_[1];
    blocks_[1].previous = &blocks_[0];
    batch_.blocks = &blocks_[0];
  }

  ParticleQuadJob Job(std::vector<ParticleVertex>* out, uint32_t quads) {
    ParticleQuadJob job;
    job.batches = &batch_;
    job.liveMask = 1;
    job.frames = frames_;
    job.frameCount = 3;
    job.sizeFactor = 1.5f;
    job.nearDistance = 1.0f;
    job.farDistance = 100.0f;
    out->assign(4 * quads, ParticleVertex{});
    job.vertices = out->data();
    job.vertexCount = 4 * quads;
    return job;
  }

  // The particle drawn as quad q of out (positions x are unique).
  const Particle& Drawn(const std::vector<ParticleVertex>& out, uint32_t q) const {
    const auto n = static_cast<uint32_t>(out[4 * q].position[0]);
    return n < 32 ? blocks_[0].particles[n] : blocks_[1].particles[n - 32];
  }

  void ExpectScalarQuads(const std::vector<ParticleVertex>& out, uint32_t quads, const ParticleQuadJob& job) const {
    for (uint32_t q = 0; q < quads; ++q) {
      ParticleVertex expected[4];
      WriteParticleQuad(Drawn(out, q), expected, job.frames, job.frameCount, job.sizeFactor, nullptr);
      EXPECT_EQ(std::memcmp(expected, &out[4 * q], sizeof expected), 0) << "quad " << q;
    }
  }

  ParticleBlock blocks_[2];
  ParticleBatch batch_;
  ParticleFrame frames_[3];
};

TEST_F(ParticleQuadColumnsTest, EveryQuadMatchesTheParticleWrittenAlone) {
  Fill();
  struct {
    bool sorted;
    uint32_t quads;  // the job's room
    bool frames;
    float sizeFactor;
  } cases[] = {
      {false, 37, true, 1.5f},   // both blocks, the second partly filled
      {false, 35, true, 1.5f},   // room ends inside the second block
      {false, 30, true, 1.5f},   // room ends inside the first block
      {false, 37, false, 1.0f},  // no frame table: the whole texture, sizes packed as they are
      {true, 37, true, 1.5f},   {true, 33, false, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sorted " << c.sorted << " room " << c.quads << " frames " << c.frames);
    std::vector<ParticleVertex> out;
    ParticleQuadJob job = Job(&out, c.quads);
    job.sorted = c.sorted;
    job.sizeFactor = c.sizeFactor;
    if (!c.frames) job.frames = nullptr;
    ASSERT_EQ(WriteParticleQuads(job), c.quads);
    ExpectScalarQuads(out, c.quads, job);
    if (!c.sorted) {
      for (uint32_t q = 0; q < c.quads; ++q) EXPECT_EQ(out[4 * q].position[0], static_cast<float>(q));
    }
  }
}

}  // namespace
