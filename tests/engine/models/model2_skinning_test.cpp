// The CPU skinning kernels on real packed bytes against a plain scalar
// reference of every layout, and the edge values of the encodings, morphs,
// motion positions and 256-vertex blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/models/model2_skinning.h"
#include "engine/models/model2_vertex_format.h"
#include "engine/models/models_log.h"

namespace {

using namespace model2_skinning;

// Copied byte by byte, because packed fields have no promised alignment for a direct 32-bit read.
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The scalar reference of one packed vertex.
struct Ref {
  // The layout switches: `h` for half-float positions, `t` for the number of tangents (0 to 2),
  // `c` for a colour.
  int h, t, c;
  // Index, position, normal, then tangents and colour; a pad word is added only when there are
  // neither. With all three at 0 this is 4 + 12 + 4 + 4 = 24, and with 1, 2 and 1 it is 4 + 8 + 4
  // + 8 + 4 = 28.
  uint32_t Source() const { return 4 + (h ? 8 : 12) + 4 + 4 * t + 4 * c + ((t == 0 && c == 0) ? 4 : 0); }
  uint32_t Output(bool motion) const {
    // Output positions are full floats even for half-float sources, and the palette index is
    // dropped. The smallest layout is 20 bytes, or 32 with motion.
    return (motion ? 12 : 0) + 12 + 4 + 4 * t + 4 * c + ((t == 0 && c == 0) ? 4 : 0);
  }
  static void Dir(uint32_t b, float out[4]) {
    // x is in the third byte and z in the lowest, so the order is reversed against the float
    // array. 0 gives -1, 127 gives 0, 254 gives 1, and 255 lands slightly above 1.
    const int bytes[4] = {int(b & 0xFF), int((b >> 8) & 0xFF), int((b >> 16) & 0xFF), int(b >> 24)};
    out[0] = bytes[2] * (1.0f / 127.0f) - 1.0f;
    out[1] = bytes[1] * (1.0f / 127.0f) - 1.0f;
    out[2] = bytes[0] * (1.0f / 127.0f) - 1.0f;
    out[3] = bytes[3] * (1.0f / 127.0f) - 1.0f;
  }
  static uint32_t Enc(const float v[4]) {
    int b[4];
    for (int i = 0; i < 4; ++i) {
      // The value is capped at 1 before scaling, so 254 is the highest byte ever written. Too
      // small values are caught after rounding, by the clamp to 0.
      float x = std::nearbyint(std::fmin(v[i], 1.0f) * 127.0f + 127.0f);
      b[i] = x < 0 ? 0 : x > 255 ? 255 : int(x);
    }
    return uint32_t(b[2]) | uint32_t(b[1]) << 8 | uint32_t(b[0]) << 16 | uint32_t(b[3]) << 24;
  }
  static void Rot(const float* m, const float v[4], float out[4]) {
    // Rows times vector without the translation. `v[3]` is not used; the fourth result comes from
    // the fourth column, which is 0 for a rigid matrix and encodes as 127.
    for (int i = 0; i < 4; ++i) out[i] = v[0] * m[i] + v[1] * m[4 + i] + v[2] * m[8 + i];
  }
  void Position(const uint8_t* s, float p[3]) const {
    if (h) {
      for (int i = 0; i < 3; ++i) {
        // Half positions take 8 bytes in the vertex, but only the first three halves are read.
        uint16_t half;
        std::memcpy(&half, s + 4 + 2 * i, 2);
        p[i] = HalfToFloat(half);
      }
    } else {
      std::memcpy(p, s + 4, 12);
    }
  }
  void Skin(uint8_t* out, const uint8_t* s, const float* cur, const float* prev, uint32_t count) const {
    uint32_t bone = Get32(s);
    // Indices past the palette use the last matrix: with 5 matrices, index 6 reads number 4.
    if (bone > count - 1) bone = count - 1;
    float p[3];
    Position(s, p);
    // Writes one transformed position and moves `out` on, so after the calls `out` points at the
    // normal whether or not there was a motion position.
    auto put = [&](const float* m) {
      float r[3];
      for (int i = 0; i < 3; ++i) r[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
      std::memcpy(out, r, 12);
      out += 12;
    };
    // The motion position goes first, and uses the same bone in the previous palette.
    if (prev != nullptr) put(prev + 16 * bone);
    const float* m = cur + 16 * bone;
    put(m);
    // The size of the source position. The normal follows it, and the tangents begin 4 bytes after
    // the normal.
    const uint32_t pos = h ? 8 : 12;
    float d[4], r[4];
    Dir(Get32(s + 4 + pos), d);
    Rot(m, d, r);
    uint32_t w = Enc(r);
    std::memcpy(out, &w, 4);
    for (int k = 0; k < t; ++k) {
      Dir(Get32(s + 8 + pos + 4 * k), d);
      Rot(m, d, r);
      // The rotation would overwrite the tangent's fourth component, so the decoded source value
      // is put back before encoding.
      r[3] = d[3];
      w = Enc(r);
      std::memcpy(out + 4 + 4 * k, &w, 4);
    }
    // A colour is copied bit for bit. The pad word of layouts without tangent and colour is not
    // written at all.
    if (c) std::memcpy(out + 4 + 4 * t, s + 8 + pos + 4 * t, 4);
  }
};

std::vector<float> Palette(std::mt19937& rng, uint32_t count) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> out(16 * count);
  for (float& f : out) f = d(rng);
  // The fourth column is cleared in the first three rows, as in a rigid matrix. The other values
  // are random, so rotated directions can leave the range of -1 to 1 and reach the clamps.
  for (uint32_t i = 0; i < count; ++i) out[16 * i + 3] = out[16 * i + 7] = out[16 * i + 11] = 0;
  return out;
}

std::vector<uint8_t> Packed(std::mt19937& rng, const Ref& r, uint32_t vertices, uint32_t paletteCount) {
  std::vector<uint8_t> out(size_t{r.Source()} * vertices);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_real_distribution<float> pos(-10.0f, 10.0f);
  for (uint32_t v = 0; v < vertices; ++v) {
    uint8_t* s = out.data() + size_t{r.Source()} * v;
    // Random bytes everywhere first, which leaves normals, tangents, colours and pads with
    // arbitrary values; index and position are then replaced by usable ones.
    for (uint32_t i = 0; i < r.Source(); ++i) s[i] = uint8_t(byte(rng));
    // For 5 matrices this gives indices 0 to 6, so 5 and 6 exercise the clamp to the last matrix.
    const uint32_t bone = uint32_t(byte(rng)) % (paletteCount + 2);  // some past the palette
    std::memcpy(s, &bone, 4);
    if (r.h) {
      for (int i = 0; i < 4; ++i) {
        const uint16_t half = uint16_t(0x3C00 ^ (byte(rng) << 2));  // moderate values of both signs
        std::memcpy(s + 4 + 2 * i, &half, 2);
      }
    } else {
      for (int i = 0; i < 3; ++i) {
        const float f = pos(rng);
        std::memcpy(s + 4 + 4 * i, &f, 4);
      }
    }
  }
  return out;
}

omModel2_VertexFormat Format(int h, int t, int c) {
  omModel2_VertexFormat f{};
  // Skin mode 2 in the low two bits, then tangents from bit 2, colour at bit 4 and half positions
  // at bit 5. Two tangents, a colour and half positions give 2 + 8 + 16 + 32 = 58.
  f.formatKey = 2u | uint32_t(t) << 2 | uint32_t(c) << 4 | uint32_t(h) << 5;
  const Model2SkinnedSizes& s = Model2SkinnedFormat(f.formatKey);
  f.sourceStride = s.source;
  f.outputStride = s.output;
  f.outputMotionStride = s.outputMotion;
  f.temporarySize = s.temporary;
  return f;
}

TEST(Model2Skinning, EveryPackedLayoutMatchesTheScalarReference) {
  // A fixed seed, so a failing layout fails again with the same data.
  std::mt19937 rng(7);
  // An odd vertex count leaves a remainder for any kernel that works on groups of vertices.
  const uint32_t kBones = 5, kVertices = 37;
  for (int h = 0; h < 2; ++h) {
    for (int t = 0; t < 3; ++t) {
      for (int c = 0; c < 2; ++c) {
        for (int motion = 0; motion < 2; ++motion) {
          SCOPED_TRACE(::testing::Message() << "h " << h << " t " << t << " c " << c << " motion " << motion);
          const Ref r{h, t, c};
          const omModel2_VertexFormat f = Format(h, t, c);
          // The strides worked out by the reference are checked against the format table first;
          // with unequal strides the byte comparison would mean nothing.
          ASSERT_EQ(r.Source(), f.sourceStride);
          ASSERT_EQ(r.Output(motion), motion ? f.outputMotionStride : f.outputStride);
          const std::vector<float> cur = Palette(rng, kBones), prev = Palette(rng, kBones);
          const std::vector<uint8_t> src = Packed(rng, r, kVertices, kBones);
          const uint32_t out = r.Output(motion);
          // Both buffers start with the same fill and have 4 bytes to spare, so a write to a pad
          // word or past the last vertex shows as a difference.
          std::vector<uint8_t> got(out * kVertices + 4, 0xEE), want(out * kVertices + 4, 0xEE);
          Model2SkinningJob job{};
          job.destination = got.data();
          job.source = src.data();
          job.currentPalette = cur.data();
          // A null previous palette is what selects the output without motion positions.
          job.previousPalette = motion ? prev.data() : nullptr;
          job.format = &f;
          job.vertexCount = kVertices;
          job.paletteCount = kBones;
          // The comparison below is exact, with no tolerance, so a kernel that sums its products
          // in another order may round differently and fail here.
          model2_skinning::Run(&job);
          for (uint32_t v = 0; v < kVertices; ++v) {
            r.Skin(want.data() + out * v, src.data() + r.Source() * v, cur.data(), motion ? prev.data() : nullptr,
                   kBones);
          }
          ASSERT_EQ(got, want);  // the pad word and the bytes past the end stay untouched
        }
      }
    }
  }
}

TEST(Model2Skinning, EncodingsKeepTheirEdgeValues) {
  float d[4];
  DecodeDirection(0x7FFE7F7Fu, d);  // bytes z 127, y 127, x 254, w 127
  EXPECT_FLOAT_EQ(d[0], 1.0f);
  EXPECT_FLOAT_EQ(d[1], 0.0f);
  EXPECT_FLOAT_EQ(d[2], 0.0f);
  EXPECT_EQ(EncodeDirection(d), 0x7FFE7F7Fu);
  const float below[4] = {-1.5f, 0, 0, 0};
  // -1.5 x 127 + 127 = -63.5, which must stop at 0 and not wrap around to a large byte.
  EXPECT_EQ((EncodeDirection(below) >> 16) & 0xFF, 0u);
  // A tangent's fourth byte passes unrotated; 255 becomes 254. The normal's
  // fourth byte is the rotation's fourth lane: 127 for a rigid matrix.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  omModel2_VertexFormat f = Format(0, 1, 0);
  for (uint32_t w : {0u, 1u, 200u, 254u, 255u}) {
    SCOPED_TRACE(w);
    uint8_t src[24] = {};
    const float p[3] = {1, 2, 3};
    std::memcpy(src + 4, p, 12);
    // The normal carries an odd fourth byte on purpose: it must not survive, while the tangent's
    // must.
    const uint32_t normal = 0x137F7FFEu, tangent = 0x007F7FFEu | w << 24;
    std::memcpy(src + 16, &normal, 4);
    std::memcpy(src + 20, &tangent, 4);
    uint8_t out[40] = {};
    Model2SkinningJob job{};
    job.destination = out;
    job.source = src;
    job.currentPalette = identity;
    job.previousPalette = identity;
    job.format = &f;
    job.vertexCount = 1;
    job.paletteCount = 1;
    model2_skinning::Run(&job);
    float motion[3];
    std::memcpy(motion, out, 12);
    EXPECT_EQ(motion[2], 3.0f);  // the previous-frame position comes first
    // Offsets in the motion layout: two positions of 12 bytes, then the normal with its fourth
    // byte at 27 and the tangent with its own at 31.
    EXPECT_EQ(out[12 + 12 + 3], 127);
    // 255 decodes to slightly more than 1, is capped at 1 and so comes back as 254; the other
    // values return unchanged.
    EXPECT_EQ(out[12 + 16 + 3], w == 255 ? 254 : w);
  }
  // Half floats: zero exponents are signed zeros, the rest rebias.
  EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
  EXPECT_EQ(HalfToFloat(0xC000), -2.0f);
  EXPECT_TRUE(std::signbit(HalfToFloat(0x8001)) && HalfToFloat(0x8001) == 0.0f);
  // The top exponent is treated like any other, so the pattern that is infinity in IEEE half
  // floats becomes 2 to the 16th.
  EXPECT_EQ(HalfToFloat(0x7C00), 65536.0f);
}

// A delta stream for a block of n vertices: one run over the first r, a
// skip over the rest.
void AppendRun(std::vector<uint8_t>* stream, uint32_t run, uint32_t skip, uint32_t position, uint32_t normal) {
  // The run is in the low 9 bits, which is enough for a full block of 256, and the skip is above
  // it. Run and skip together should cover the block, as 1 + 255 and 1 + 43 do below.
  const uint32_t control = run | skip << 9;
  const size_t at = stream->size();
  // A control word and then 8 bytes per record. The offset is taken before the resize, which may
  // move the data.
  stream->resize(at + 4 + 8 * run);
  std::memcpy(stream->data() + at, &control, 4);
  for (uint32_t i = 0; i < run; ++i) {
    std::memcpy(stream->data() + at + 4 + 8 * i, &position, 4);
    std::memcpy(stream->data() + at + 8 + 8 * i, &normal, 4);
  }
}

TEST(Model2Skinning, MorphsAddTheirDeltasAcrossBlocksWithCursorsCarried) {
  // 300 vertices: blocks of 256 and 44; one run of 1 vertex in each block.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const omModel2_VertexFormat f = Format(0, 0, 0);
  // Positions and palette indices are zero, so with an identity palette each output position is
  // the sum of its morph deltas alone.
  std::vector<uint8_t> src(24 * 300, 0);
  for (uint32_t v = 0; v < 300; ++v) {
    const uint32_t normal = 0x7F7F7FFEu;
    std::memcpy(src.data() + 24 * v + 16, &normal, 4);
  }
  // x = 1023, y = 0, z = -512 (10-bit 0x200); normal delta 0.
  const uint32_t delta = 1023u | 0x200u << 22;
  std::vector<uint8_t> stream;
  AppendRun(&stream, 1, 255, delta, 0);
  AppendRun(&stream, 1, 43, delta, 0);
  std::vector<uint8_t> out(20 * 300, 0);
  Model2SkinningJob job{};
  job.destination = out.data();
  job.source = src.data();
  job.currentPalette = identity;
  job.format = &f;
  job.vertexCount = 300;
  job.paletteCount = 1;
  job.morphCount = 2;
  job.deltaScale = 2.0f;
  // The two weights are scaled together: k = 2 x (0.5 + 0.0019) = 1.0038.
  job.morphs[0] = {stream.data(), 0.5f};
  // The kernel applies no threshold of its own, so even this small weight must count; leaving out
  // small weights is up to whoever fills the job.
  job.morphs[1] = {stream.data(), 0.0019f};  // a second target over the same data
  model2_skinning::Run(&job);
  // The first vertex of each block. Vertex 256 is right only if each target goes on reading where
  // the first block left off.
  for (uint32_t v : {0u, 256u}) {
    SCOPED_TRACE(v);
    float p[3];
    std::memcpy(p, out.data() + 20 * v, 12);
    const float k = 2.0f * (0.5f + 0.0019f);
    EXPECT_NEAR(p[0], k, 1e-5f);
    EXPECT_NEAR(p[1], 0.0f, 1e-6f);
    // The z field is signed, so it can reach -512 / 511, a little beyond -1, and that is not
    // clamped.
    EXPECT_NEAR(p[2], -k * 512.0f / 511.0f, 1e-5f);
  }
  float untouched[3];
  std::memcpy(untouched, out.data() + 20 * 1, 12);
  EXPECT_EQ(untouched[0], 0.0f);
  // Both cursors stop at the end of the shared stream, so each target has used up exactly its two
  // runs.
  EXPECT_EQ(job.morphs[0].cursor, stream.data() + stream.size());
  EXPECT_EQ(job.morphs[1].cursor, stream.data() + stream.size());
}

TEST(Model2Skinning, MorphDataPastItsBlockIsClampedAndStopsTheTarget) {
  TakeModelsLogLines();
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const omModel2_VertexFormat f = Format(0, 0, 0);
  std::vector<uint8_t> src(24 * 4, 0);
  // A run of 6 for a block of 4 vertices: 4 records taken, then it stops.
  std::vector<uint8_t> stream;
  // The stream really holds six records, so the result depends on the limit of the block and not
  // on the data running out.
  AppendRun(&stream, 6, 0, 1023u, 0);
  // Room for four vertices and 16 guard bytes that must keep their fill.
  std::vector<uint8_t> out(20 * 4 + 16, 0xEE);
  Model2SkinningJob job{};
  job.destination = out.data();
  job.source = src.data();
  job.currentPalette = identity;
  job.format = &f;
  job.vertexCount = 4;
  job.paletteCount = 1;
  job.morphCount = 1;
  job.deltaScale = 1.0f;
  job.morphs[0] = {stream.data(), 1.0f};
  model2_skinning::Run(&job);
  for (uint32_t v = 0; v < 4; ++v) {
    float x;
    std::memcpy(&x, out.data() + 20 * v, 4);
    EXPECT_FLOAT_EQ(x, 1.0f) << v;
  }
  EXPECT_EQ(out[20 * 4], 0xEE);
  // A null cursor marks a target as stopped, so later blocks take nothing more from it.
  EXPECT_EQ(job.morphs[0].cursor, nullptr);
  const std::vector<std::string> lines = TakeModelsLogLines();
  ASSERT_LE(lines.size(), 1u);  // logged once per process
}

TEST(Model2Skinning, ZeroVerticesWriteNothing) {
  const omModel2_VertexFormat f = Format(0, 2, 1);
  // Eight bytes are less than one vertex of this layout, in or out, so any work at all would
  // change or overrun them. The vertex count stays 0 from the job's initialiser.
  uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Model2SkinningJob job{};
  job.destination = out;
  job.source = out;
  job.currentPalette = identity;
  job.format = &f;
  job.paletteCount = 1;
  model2_skinning::Run(&job);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[7], 8);
}

}  // namespace
