#include "engine/animation/anim_key_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/animation/anim_log.h"
#include "tests/engine/animation/anim_bits.h"
#include "tools/modelblocks/anim_block_encoder.h"

namespace {

using anim_test::BitWriter;
using anim_test::Block;

// Decoded arrays for a shape, 4 i16 an entry (1 for scalars).
struct Keys {
  explicit Keys(const omAnimBlockShape& shape)
      : rotations(4 * shape.frames * shape.rotationCount + 4),
        vectors(4 * shape.frames * shape.vectorCount + 4),
        scaleVectors(4 * shape.frames * shape.scaleCount + 4),
        scaleRotations(4 * shape.frames * shape.scaleCount + 4),
        scalars(shape.frames * shape.scalarCount + 1) {}
  omAnimKeyArrays Arrays() {
    return {rotations.data(), vectors.data(), scaleVectors.data(), scaleRotations.data(), scalars.data()};
  }
  std::vector<int16_t> rotations, vectors, scaleVectors, scaleRotations, scalars;
};

omAnimBlockShape Shape(uint32_t frames, uint32_t vectors, uint32_t rotations, uint32_t scalars, uint16_t k = 0) {
  omAnimBlockShape shape;
  shape.frames = frames;
  shape.vectorCount = vectors;
  shape.rotationCount = rotations;
  shape.scalarCount = scalars;
  shape.rotationStepScale = k;
  return shape;
}

int16_t Stored(double value) { return omAnimStoreKey(static_cast<float>(value)); }

TEST(AnimKeyBlockCodes, ReadsPrimitiveCodes) {
  struct Case {
    std::vector<int> bits;
    uint32_t k;
    uint32_t aeg;
    int32_t z16;
  } cases[] = {
      {{1, 0, 1, 0, 1}, 2, 9, -5},  // one prefix bit adds 4, j becomes 3, then 101
      {{0, 1, 1}, 2, 3, -2},
      {{0}, 0, 0, 0},
      {{1, 1, 0, 0, 1}, 0, 4, 2},  // 1 + 2, then two bits 01
  };
  for (const Case& c : cases) {
    BitWriter w;
    for (int bit : c.bits) w.Bit(bit);
    omAnimBitReader a(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()));
    EXPECT_EQ(a.Aeg(c.k, 15), c.aeg);
    EXPECT_EQ(a.Position(), c.bits.size());
    omAnimBitReader z(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()));
    EXPECT_EQ(z.Z16(c.k), c.z16);
    EXPECT_FALSE(z.Overran());
  }
  // Fields are read most significant bit first over little-endian words.
  const uint8_t words[] = {0x01, 0x00, 0x00, 0x80, 0x03};
  omAnimBitReader r(words, sizeof words);
  EXPECT_EQ(r.Bit(), 1u);
  EXPECT_EQ(r.Bits(30), 0u);
  EXPECT_EQ(r.Bits(3), 0b111u);  // bit 31 of word 0, then bits 0 and 1 of word 1
  // Z15: 32766 is 16383, 32767 is -16384.
  BitWriter z15;
  z15.Bits(32766, 15);
  z15.Bits(32767, 15);
  omAnimBitReader zr(z15.Bytes().data(), static_cast<uint32_t>(z15.Bytes().size()));
  EXPECT_EQ(zr.Z15(), 16383);
  EXPECT_EQ(zr.Z15(), -16384);
}

// A run of Z16 codes read at once must read exactly what one Z16 call per
// code reads: every prefix length (so every code length, short codes from
// the table and long ones past it, up to prefixes the run hands back to
// Z16), every bit offset, and streams that end inside the run, where the
// run must take over byte by byte and read zeros past the end.
TEST(AnimKeyBlockCodes, CodeRunsReadWhatSingleCodesRead) {
  std::mt19937 random(116);
  for (uint32_t k = 0; k < 16; ++k) {
    for (uint32_t lead = 0; lead < 8; ++lead) {
      BitWriter w;
      for (uint32_t b = 0; b < lead; ++b) w.Bit(random() & 1);
      // Prefixes of 0 to 45 ones (code lengths 1 to 61), then short codes
      // mixed with one long one, so runs of table codes cross buffer loads.
      std::vector<uint32_t> prefixes;
      for (uint32_t ones = 0; ones <= 45; ++ones) prefixes.push_back(ones);
      for (uint32_t i = 0; i < 60; ++i) prefixes.push_back(i % 17 == 16 ? 20 : random() % 4);
      for (uint32_t ones : prefixes) {
        for (uint32_t b = 0; b < ones; ++b) w.Bit(1);
        w.Bit(0);
        w.Bits(random() & 0x7FFF, std::min(k + ones, 15u));
      }
      const std::vector<uint8_t>& bytes = w.Bytes();
      const auto count = static_cast<uint32_t>(prefixes.size()) + 2;  // two read past the end
      for (uint32_t cut = 0; cut <= 20 && cut < bytes.size(); ++cut) {
        // A buffer of the stream's size, so that a read past it is caught
        // by the sanitizer builds.
        const std::vector<uint8_t> stream(bytes.begin(), bytes.end() - cut);
        const auto size = static_cast<uint32_t>(stream.size());
        omAnimBitReader run(stream.data(), size, lead);
        omAnimBitReader one(stream.data(), size, lead);
        std::vector<int32_t> got(count), want(count);
        run.Z16Run(k, count, got.data());
        for (int32_t& v : want) v = one.Z16(k);
        ASSERT_EQ(got, want) << "k " << k << " lead " << lead << " cut " << cut;
        ASSERT_EQ(run.Position(), one.Position()) << "k " << k << " lead " << lead << " cut " << cut;
        ASSERT_EQ(run.Overran(), one.Overran()) << "k " << k << " lead " << lead << " cut " << cut;
      }
    }
  }
  // The values the writer wrote, over two runs in a row.
  BitWriter w;
  const int32_t values[] = {0, -1, 1, 5, -300, 4095, -2048, 12000, -16000, 7};
  for (int32_t v : values) w.Z16(v, 3);
  omAnimBitReader r(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()));
  int32_t got[10];
  r.Z16Run(3, 2, got);
  r.Z16Run(3, 8, got + 2);
  EXPECT_TRUE(std::equal(std::begin(values), std::end(values), got));
  EXPECT_EQ(r.Position(), w.Count());
  EXPECT_FALSE(r.Overran());
}

TEST(AnimKeyBlockCodes, StoresKeysRoundedAndSaturated) {
  struct Case {
    double value;
    int16_t stored;
  } cases[] = {
      {16383.0 / 16383.0, 32767},
      {-16384.0 / 16383.0, -32767},
      {4096.0 / 16383.0, 8192},
      {-4097.0 / 16383.0, -8194},
      {3.0, 32767},
      {-5.0, -32767},
      {1.0, 32767},
      {-1.0, -32767},
  };
  for (const Case& c : cases) EXPECT_EQ(omAnimStoreKey(static_cast<float>(c.value)), c.stored) << c.value;
}

// Past its end the bounded reader gives zeros, so an all-ones prefix ends
// at the block's end instead of running on; the decode is reported once.
TEST(AnimKeyBlockDecode, CorruptStreamsEndAndAreLoggedOnce) {
  TakeAnimLogLines();
  const std::vector<uint8_t> ones(8, 0xFF);
  omAnimBitReader r(ones.data(), static_cast<uint32_t>(ones.size()));
  r.Aeg(0, 15);  // returns: the prefix ends at the stream's end
  EXPECT_TRUE(r.Overran());

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"all ones", ones},
      {"empty", {}},
      {"header only", {0x00, 0x00}},
  };
  for (const Case& c : cases) {
    const omAnimBlockShape shape = Shape(32, 2, 2, 2);
    Keys keys(shape);
    EXPECT_FALSE(omAnimDecodeBlock(shape, c.data.data(), static_cast<uint32_t>(c.data.size()), keys.Arrays()))
        << c.name;
    EXPECT_EQ(TakeAnimLogLines().size(), 1u) << c.name;
  }
}

TEST(AnimKeyBlockDecode, TruncatedBlockDecodesAsFarAsItGoes) {
  // Two constant scalars; the stream stops inside the second.
  BitWriter main;
  main.Z15(8192);
  main.Bit(0);
  main.Z15(100);
  main.Bit(0);
  std::vector<uint8_t> data = Block(main, {});
  data.resize(4);  // 32 bits: the header, the first channel, half the second
  const omAnimBlockShape shape = Shape(3, 0, 0, 2);
  Keys keys(shape);
  TakeAnimLogLines();
  EXPECT_FALSE(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys.Arrays()));
  EXPECT_EQ(TakeAnimLogLines().size(), 1u);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(keys.scalars[f * 2], Stored(8192.0 / 16383.0));
}

TEST(AnimKeyBlockDecode, ConstantChannelsTakeNoMaskBits) {
  // Constant scalars, a constant vector and a zero rotation vector ahead of
  // one animated scalar: the mask holds that scalar's bits only.
  const uint32_t n = 4;
  BitWriter main;
  main.Z15(7);  // vector x, y, z
  main.Z15(-9);
  main.Z15(0);
  main.Bits(0, 3);
  main.Z15(0);  // rotation: zero vector
  main.Z15(0);
  main.Z15(0);
  main.Bits(0, 3);
  main.Z15(4096);  // constant scalar, start code 8192
  main.Bit(0);
  main.Z15(-4097);  // constant scalar, start code 8193
  main.Bit(0);
  main.Z15(0);  // animated scalar, keys at 1 and 3
  main.Bit(1);
  main.Bits(3, 4);
  main.Z16(100, 3);
  main.Z16(-40, 3);
  const std::vector<uint8_t> data = Block(main, {1, 0, 1});
  const omAnimBlockShape shape = Shape(n, 1, 1, 3);
  Keys keys(shape);
  ASSERT_TRUE(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys.Arrays()));
  for (uint32_t f = 0; f < n; ++f) {
    EXPECT_EQ(keys.vectors[4 * f + 0], Stored(7 / 16383.0));
    EXPECT_EQ(keys.vectors[4 * f + 1], Stored(-9 / 16383.0));
    EXPECT_EQ(keys.vectors[4 * f + 2], 0);
    EXPECT_EQ(keys.vectors[4 * f + 3], 32767);
    EXPECT_EQ(keys.rotations[4 * f + 3], 32767);
    EXPECT_EQ(keys.rotations[4 * f + 0], 0);
    EXPECT_EQ(keys.scalars[3 * f + 0], 8192);
    EXPECT_EQ(keys.scalars[3 * f + 1], -8194);
  }
  // Frame 1 a key (d = 100), frame 2 held (velocity dropped), frame 3 a key
  // restarting from the held value with zero velocity: 100 - 40.
  const int16_t expected[] = {0, Stored(100 / 16383.0), Stored(100 / 16383.0), Stored(60 / 16383.0)};
  for (uint32_t f = 0; f < n; ++f) EXPECT_EQ(keys.scalars[3 * f + 2], expected[f]) << f;
}

TEST(AnimKeyBlockDecode, PredictorsCarryOnWithZeroCorrections) {
  // Every frame a key. Scalar: a velocity of 50 keeps going (50, 100, 150).
  // Vector x: one correction of 30 is a constant acceleration (30, 90, 180),
  // y and z, still, keep their start values.
  const uint32_t n = 4;
  BitWriter main;
  main.Z15(1000);
  main.Z15(-2000);
  main.Z15(3000);
  main.Bits(0b100, 3);
  main.Bits(2, 4);
  main.Z16(30, 2);
  main.Z16(0, 2);
  main.Z16(0, 2);
  main.Z15(0);
  main.Bit(1);
  main.Bits(0, 4);
  main.Z16(50, 0);
  main.Z16(0, 0);
  main.Z16(0, 0);
  const std::vector<uint8_t> data = Block(main, {1, 1, 1, 1, 1, 1});
  const omAnimBlockShape shape = Shape(n, 1, 0, 1);
  Keys keys(shape);
  ASSERT_TRUE(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys.Arrays()));
  const int xs[] = {1000, 1030, 1090, 1180};
  for (uint32_t f = 0; f < n; ++f) {
    EXPECT_EQ(keys.scalars[f], Stored(50.0 * f / 16383.0)) << f;
    EXPECT_NEAR(keys.vectors[4 * f + 0], xs[f] * 32767.0 / 16383.0, 1.0) << f;
    EXPECT_EQ(keys.vectors[4 * f + 1], Stored(-2000 / 16383.0));
    EXPECT_EQ(keys.vectors[4 * f + 2], Stored(3000 / 16383.0));
  }
}

TEST(AnimKeyBlockDecode, RotationsTurnAtTheirAngularStep) {
  // Start a quarter turn about z; a step about z of e = 0.05 then zero
  // codes keep turning by the same angle each frame. The step after a key
  // adapts to K / |A|: with K = 100, |A| = 0.05 gives 1 / 2000 a code.
  const uint32_t n = 4;
  const int32_t code = 819;  // e = 819 / 16383 ~ 0.05
  BitWriter main;
  main.Z15(0);
  main.Z15(0);
  main.Z15(4096);  // 4096 x 2 pi / 16383 ~ pi / 2
  main.Bits(0b001, 3);
  main.Bits(8, 4);
  main.Z16(code, 8);
  main.Z16(0, 8);
  main.Z16(10, 8);
  const std::vector<uint8_t> data = Block(main, {1, 1, 1});
  const omAnimBlockShape shape = Shape(n, 0, 1, 0, 100);
  Keys keys(shape);
  ASSERT_TRUE(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys.Arrays()));
  const double start = 4096 * 2 * M_PI / 16383;
  const double e = code / 16383.0;
  const double m = e;
  const double e3 = e + 10.0 / std::clamp(100.0 / m, 128.0, 16383.0);
  const double half = std::asin(e);  // half the turn of one step
  const double angles[] = {start, start + 2 * half, start + 4 * half, start + 4 * half + 2 * std::asin(e3)};
  for (uint32_t f = 0; f < n; ++f) {
    EXPECT_EQ(keys.rotations[4 * f + 0], 0) << f;
    EXPECT_EQ(keys.rotations[4 * f + 1], 0) << f;
    EXPECT_NEAR(keys.rotations[4 * f + 2], 32767 * std::sin(angles[f] / 2), 2.0) << f;
    EXPECT_NEAR(keys.rotations[4 * f + 3], 32767 * std::cos(angles[f] / 2), 2.0) << f;
  }
}

TEST(AnimKeyBlockDecode, OneFrameBlockReadsNoMask) {
  // An animated scalar of a one-frame block still carries its 4-bit
  // parameter and no codes; the next channel follows it directly.
  BitWriter main;
  main.Z15(-300);
  main.Bit(1);
  main.Bits(0xF, 4);
  main.Z15(400);
  main.Bit(0);
  const std::vector<uint8_t> data = Block(main, {});
  const omAnimBlockShape shape = Shape(1, 0, 0, 2);
  Keys keys(shape);
  ASSERT_TRUE(omAnimDecodeBlock(shape, data.data(), static_cast<uint32_t>(data.size()), keys.Arrays()));
  EXPECT_EQ(keys.scalars[0], Stored(-300 / 16383.0));
  EXPECT_EQ(keys.scalars[1], Stored(400 / 16383.0));
}

// The decoder one channel at a time and one code at a time, as the block
// format reads most plainly: the reference the side-by-side decoder must
// match to the bit.
namespace serial_reference {

constexpr float kStart = 1.0f / 16383.0f;
constexpr float kTwoPi = 6.28318530717958647692f;

class MaskReader {
 public:
  MaskReader(const uint8_t* data, uint32_t size, uint32_t bitPosition) : reader_(data, size, bitPosition) {}
  void ReadHeader() {
    startValue_ = reader_.Bit();
    if (reader_.Bits(16) != 0) {
      kStart_ = reader_.Bits(4);
      kOther_ = reader_.Bits(4);
    }
    value_ = startValue_ ^ 1;
  }
  uint32_t Next() {
    if (left_ == 0) {
      value_ ^= 1;
      left_ = reader_.Aeg(value_ == startValue_ ? kStart_ : kOther_, 31);
      if (left_ == 0) {
        empty_ = true;
        left_ = 1;
      }
    }
    --left_;
    return value_;
  }
  bool Faulty() const { return reader_.Overran() || empty_; }

 private:
  omAnimBitReader reader_;
  uint32_t startValue_ = 0, kStart_ = 0, kOther_ = 0, value_ = 0, left_ = 0;
  bool empty_ = false;
};

struct Channel {
  bool isKey[32] = {};
  int32_t codes[3][32] = {};
};

struct Decoder {
  omAnimBitReader& main;
  MaskReader* mask;
  uint32_t frames;

  void KeyList(Channel& keys) {
    if (mask == nullptr) return;
    for (uint32_t f = 1; f < frames; ++f) keys.isKey[f] = mask->Next() != 0;
  }
  void Codes(Channel& keys, int32_t* codes) {
    const uint32_t k = main.Bits(4);
    for (uint32_t f = 1; f < frames; ++f) {
      if (keys.isKey[f]) codes[f] = main.Z16(k);
    }
  }
  uint32_t Moving(Channel& keys) {
    const uint32_t moving = main.Bits(3);
    if (moving == 0) return 0;
    KeyList(keys);
    for (uint32_t axis = 0; axis < 3; ++axis) {
      if ((moving & (4u >> axis)) != 0) Codes(keys, keys.codes[axis]);
    }
    return moving;
  }
  void Vector(int16_t* out, uint32_t count) {
    float start[3];
    for (float& x : start) x = static_cast<float>(main.Z15()) * kStart;
    auto store = [&](uint32_t f, const float* v) {
      int16_t* entry = out + 4 * (f * count);
      for (int i = 0; i < 3; ++i) entry[i] = omAnimStoreKey(v[i]);
      entry[3] = 32767;
    };
    store(0, start);
    Channel keys;
    if (Moving(keys) == 0) {
      for (uint32_t f = 1; f < frames; ++f) store(f, start);
      return;
    }
    float b[3] = {start[0], start[1], start[2]}, c[3] = {}, p[3] = {};
    float last[3] = {start[0], start[1], start[2]};
    for (uint32_t f = 1; f < frames; ++f) {
      for (int i = 0; i < 3; ++i) {
        if (keys.isKey[f]) {
          const float d = static_cast<float>(keys.codes[i][f]) * kStart;
          const float v = c[i] - p[i];
          const float n = std::clamp(b[i] + c[i] + v, -1.0f, 1.0f) + d;
          p[i] = c[i];
          c[i] = c[i] + v + d;
          b[i] = last[i] = n;
        } else {
          b[i] = last[i];
          c[i] = p[i] = 0.0f;
        }
      }
      store(f, last);
    }
  }
  void Rotation(int16_t* out, uint32_t count, uint16_t stepScale) {
    float r[3];
    for (float& x : r) x = static_cast<float>(main.Z15()) * kTwoPi / 16383.0f;
    const float angle = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    float q0[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (angle > 0x1p-23f) {
      const float s = std::sin(angle * 0.5f) / angle;
      q0[0] = r[0] * s;
      q0[1] = r[1] * s;
      q0[2] = r[2] * s;
      q0[3] = std::cos(angle * 0.5f);
    }
    auto store = [&](uint32_t f, const float* q) {
      for (int i = 0; i < 4; ++i) out[4 * (f * count) + i] = omAnimStoreKey(q[i]);
    };
    store(0, q0);
    Channel keys;
    if (Moving(keys) == 0) {
      for (uint32_t f = 1; f < frames; ++f) store(f, q0);
      return;
    }
    const float sign = q0[3] < 0.0f ? -1.0f : 1.0f;
    float ref[4] = {q0[0] * sign, q0[1] * sign, q0[2] * sign, q0[3] * sign};
    float a[3] = {};
    float step = kStart;
    float last[4] = {q0[0], q0[1], q0[2], q0[3]};
    for (uint32_t f = 1; f < frames; ++f) {
      if (keys.isKey[f]) {
        float e[3];
        for (int i = 0; i < 3; ++i) e[i] = a[i] + step * static_cast<float>(keys.codes[i][f]);
        const float w = std::sqrt(std::max(0.0f, 1.0f - (e[0] * e[0] + e[1] * e[1] + e[2] * e[2])));
        float q[4] = {
            ref[3] * e[0] + ref[0] * w + ref[1] * e[2] - ref[2] * e[1],
            ref[3] * e[1] - ref[0] * e[2] + ref[1] * w + ref[2] * e[0],
            ref[3] * e[2] + ref[0] * e[1] - ref[1] * e[0] + ref[2] * w,
            ref[3] * w - ref[0] * e[0] - ref[1] * e[1] - ref[2] * e[2],
        };
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        bool finite = true;
        for (float& x : q) {
          x /= length;
          finite = finite && std::isfinite(x);
        }
        if (!finite) {
          q[0] = q[1] = q[2] = 0.0f;
          q[3] = 1.0f;
        }
        for (int i = 0; i < 3; ++i) a[i] = std::clamp(e[i], -1.0f, 1.0f);
        const float m = std::min(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]), 1.0f);
        step = (m > 0.0f && m < 0.5f) ? 1.0f / std::clamp(static_cast<float>(stepScale) / m, 128.0f, 16383.0f) : kStart;
        for (int i = 0; i < 4; ++i) ref[i] = last[i] = q[i];
      } else {
        a[0] = a[1] = a[2] = 0.0f;
        step = kStart;
        for (int i = 0; i < 4; ++i) ref[i] = last[i];
      }
      store(f, last);
    }
  }
  void Scalar(int16_t* out, uint32_t count) {
    const float s0 = static_cast<float>(main.Z15()) * kStart;
    const bool animated = main.Bit() != 0;
    out[0] = omAnimStoreKey(s0);
    if (!animated) {
      for (uint32_t f = 1; f < frames; ++f) out[f * count] = out[0];
      return;
    }
    Channel keys;
    KeyList(keys);
    Codes(keys, keys.codes[0]);
    float v = s0, w = 0.0f;
    for (uint32_t f = 1; f < frames; ++f) {
      if (keys.isKey[f]) {
        const float d = static_cast<float>(keys.codes[0][f]) * kStart;
        const float p = std::clamp(v + w, -1.0f, 1.0f);
        w += d;
        v = p + d;
      } else {
        w = 0.0f;
      }
      out[f * count] = omAnimStoreKey(v);
    }
  }
};

bool Decode(const omAnimBlockShape& shape, const uint8_t* data, uint32_t size, const omAnimKeyArrays& keys) {
  const uint32_t frames = std::clamp(shape.frames, 1u, 32u);
  omAnimBitReader main(data, size);
  MaskReader maskReader(data, size, main.Bits(16) * 8);
  MaskReader* mask = nullptr;
  if (frames > 1) {
    maskReader.ReadHeader();
    mask = &maskReader;
  }
  Decoder d{main, mask, frames};
  for (uint32_t c = 0; c < shape.vectorCount; ++c) d.Vector(keys.vectors + 4 * c, shape.vectorCount);
  for (uint32_t c = 0; c < shape.rotationCount; ++c)
    d.Rotation(keys.rotations + 4 * c, shape.rotationCount, shape.rotationStepScale);
  for (uint32_t c = 0; c < shape.scalarCount; ++c) d.Scalar(keys.scalars + c, shape.scalarCount);
  for (uint32_t c = 0; c < shape.scaleCount; ++c) d.Vector(keys.scaleVectors + 4 * c, shape.scaleCount);
  for (uint32_t c = 0; c < shape.scaleCount; ++c)
    d.Rotation(keys.scaleRotations + 4 * c, shape.scaleCount, shape.rotationStepScale);
  return !main.Overran() && (mask == nullptr || !mask->Faulty());
}

}  // namespace serial_reference

TEST(AnimKeyBlockDecode, ChannelsDecodedSideBySideMatchTheOneAtATimeDecoderToTheBit) {
  // Encoded blocks of random shapes (channel counts that fill no group of
  // lanes, constant channels, jumps that stop the keys, one-frame blocks),
  // the same with bits flipped or cut short, and bytes that were never a
  // block.
  std::mt19937 random(116);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  uint32_t decoded = 0;
  for (int trial = 0; trial < 300; ++trial) {
    modelblocks::AnimBlockValues v;
    v.frames = trial % 10 == 0 ? 1 : 1 + below(32);
    v.vectorCount = below(20);
    v.rotationCount = below(20);
    v.scalarCount = below(4);
    v.scaleCount = below(10);
    v.rotationStepScale = static_cast<uint16_t>(below(20000));
    const auto channelMotion = [&](uint32_t count) {
      // Per channel: still (0), smooth (1) or jumping (2), and a rate.
      std::vector<std::pair<uint32_t, float>> kinds;
      for (uint32_t c = 0; c < count; ++c) kinds.push_back({below(3), 0.5f * unit(random)});
      return kinds;
    };
    const auto vectors = [&](uint32_t count, std::vector<std::array<float, 3>>& out) {
      const auto kinds = channelMotion(count);
      for (uint32_t f = 0; f < v.frames; ++f) {
        for (uint32_t c = 0; c < count; ++c) {
          const auto [kind, rate] = kinds[c];
          const float t = kind == 0 ? 0.0f : static_cast<float>(f) * rate;
          const float jump = kind == 2 && f % 5 == 0 ? 0.3f * unit(random) : 0.0f;
          out.push_back({0.6f * std::sin(t + c) + jump, 0.5f * std::cos(2 * t) + jump, 0.4f * std::sin(3 * t + 1)});
        }
      }
    };
    const auto rotations = [&](uint32_t count, std::vector<std::array<float, 4>>& out) {
      const auto kinds = channelMotion(count);
      for (uint32_t f = 0; f < v.frames; ++f) {
        for (uint32_t c = 0; c < count; ++c) {
          const auto [kind, rate] = kinds[c];
          const float t = kind == 0 ? 0.3f : static_cast<float>(f) * rate;
          const float jump = kind == 2 && f % 7 == 3 ? 0.4f * unit(random) : 0.0f;
          const float x = 0.4f * std::sin(4 * t + c) + jump, y = 0.3f * std::cos(6 * t), z = 0.35f * std::sin(5 * t);
          const float w = std::sqrt(std::max(0.0f, 1 - x * x - y * y - z * z)) * (c % 4 == 3 ? -1.0f : 1.0f);
          out.push_back({x, y, z, w});
        }
      }
    };
    vectors(v.vectorCount, v.vectors);
    rotations(v.rotationCount, v.rotations);
    for (uint32_t i = 0; i < v.frames * v.scalarCount; ++i) v.scalars.push_back(0.5f * unit(random));
    vectors(v.scaleCount, v.scaleVectors);
    rotations(v.scaleCount, v.scaleRotations);
    std::string error;
    std::vector<uint8_t> data = modelblocks::EncodeAnimBlock(v, &error);
    ASSERT_TRUE(error.empty()) << error;
    switch (trial % 4) {
      case 1:  // flipped bits
        for (int i = 0; i < 4 && !data.empty(); ++i) data[below(static_cast<uint32_t>(data.size()))] ^= 1u << below(8);
        break;
      case 2:  // cut short
        data.resize(data.size() / (2 + below(3)));
        break;
      case 3:  // noise of the same size
        for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
        break;
      default:
        break;
    }
    omAnimBlockShape shape;
    shape.frames = v.frames;
    shape.vectorCount = v.vectorCount;
    shape.rotationCount = v.rotationCount;
    shape.scalarCount = v.scalarCount;
    shape.scaleCount = v.scaleCount;
    shape.rotationStepScale = v.rotationStepScale;
    Keys expected(shape);
    Keys actual(shape);
    const auto size = static_cast<uint32_t>(data.size());
    const bool whole = serial_reference::Decode(shape, data.data(), size, expected.Arrays());
    EXPECT_EQ(omAnimDecodeBlock(shape, data.data(), size, actual.Arrays()), whole) << trial;
    EXPECT_EQ(actual.vectors, expected.vectors) << trial;
    EXPECT_EQ(actual.rotations, expected.rotations) << trial;
    EXPECT_EQ(actual.scalars, expected.scalars) << trial;
    EXPECT_EQ(actual.scaleVectors, expected.scaleVectors) << trial;
    EXPECT_EQ(actual.scaleRotations, expected.scaleRotations) << trial;
    decoded += whole ? 1 : 0;
  }
  TakeAnimLogLines();
  // The valid blocks decoded whole, so the comparison covered their keys.
  EXPECT_GE(decoded, 75u);
}

TEST(AnimKeyBlockDecode, ShapeOfTheLastBlock) {
  omAnimQuantInfo info{};
  info.frameCount = 65;
  info.vectorCount = 3;
  info.scalarCount = 2;
  info.rotationStepScale = 77;
  EXPECT_EQ(omAnimBlockShape::Of(info, 0).frames, 32u);
  EXPECT_EQ(omAnimBlockShape::Of(info, 2).frames, 1u);
  EXPECT_EQ(omAnimBlockShape::Of(info, 3).frames, 0u);
  EXPECT_EQ(omAnimBlockShape::Of(info, 2).rotationStepScale, 77);
}

}  // namespace
