#include "engine/animation/anim_key_block.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/animation/anim_log.h"
#include "src/core/memory/resource_arena.h"

namespace {

constexpr float kStart = 1.0f / 16383.0f;
constexpr float kTwoPi = 6.28318530717958647692f;

// The mask bits of the animated channels of one block: alternating runs
// from a start value, each run length AEG(k, 31) with the parameter of its
// value.
class KeyMaskReader {
 public:
  KeyMaskReader(const uint8_t* data, uint32_t size, uint32_t bitPosition) : reader_(data, size, bitPosition) {}

  void ReadHeader() {
    startValue_ = reader_.Bit();
    const uint32_t runs = reader_.Bits(16);
    if (runs != 0) {
      kStartValue_ = reader_.Bits(4);
      kOtherValue_ = reader_.Bits(4);
    }
    value_ = startValue_ ^ 1;
  }

  uint32_t Next() {
    if (left_ == 0) {
      value_ ^= 1;
      left_ = reader_.Aeg(value_ == startValue_ ? kStartValue_ : kOtherValue_, 31);
      // A run is at least one bit long: an empty run is corrupt data, read
      // as one bit so the walk always moves on.
      if (left_ == 0) {
        emptyRun_ = true;
        left_ = 1;
      }
    }
    --left_;
    return value_;
  }

  bool Faulty() const { return reader_.Overran() || emptyRun_; }

 private:
  omAnimBitReader reader_;
  uint32_t startValue_ = 0;
  uint32_t kStartValue_ = 0;
  uint32_t kOtherValue_ = 0;
  uint32_t value_ = 0;
  uint32_t left_ = 0;
  bool emptyRun_ = false;
};

// The per-channel tables, on the stack: a key list and up to 3 code lists.
struct ChannelKeys {
  bool isKey[32] = {};
  int32_t codes[3][32] = {};  // Z16 code by frame, 0 outside the list
  uint32_t keyCount = 0;
};

// Vectors and rotations are decoded four channels side by side, two such
// groups at a time: the bit streams are read channel by channel as they
// are written, into one table per group whose lanes are the channels;
// then every frame's predictor step runs on all lanes at once. Each lane
// does exactly the single-channel arithmetic, so the keys are the same to
// the bit.
constexpr uint32_t kLanes = 4;
constexpr uint32_t kHalves = 2;
constexpr uint32_t kGroup = kLanes * kHalves;

struct LaneKeys {
  alignas(16) int32_t key[32][kGroup];       // all ones on a key frame
  alignas(16) int32_t codes[3][32][kGroup];  // Z16 code by frame, 0 elsewhere
};

__m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// std::clamp(x, lo, hi) for numbers (x < lo ? lo : hi < x ? hi : x).
__m128 Clamp(__m128 x, __m128 lo, __m128 hi) { return _mm_min_ps(_mm_max_ps(x, lo), hi); }

// omAnimStoreKey on four values.
__m128i StoreKeys(__m128 v) {
  const __m128 top = _mm_set1_ps(32767.0f);
  const __m128 scaled = _mm_mul_ps(_mm_max_ps(_mm_set1_ps(-1.0f), v), top);  // NaN stays NaN
  const __m128 magic = _mm_set1_ps(12582912.0f);
  const __m128 rounded = _mm_sub_ps(_mm_add_ps(scaled, magic), magic);
  return _mm_cvttps_epi32(Select(_mm_cmpnlt_ps(scaled, top), top, rounded));
}

// Frame f's entries (four components a lane) of lanes [0, lanes) of one
// half, channel first at out's entry (f, first).
void StoreEntries(int16_t* out, uint32_t count, uint32_t f, uint32_t first, uint32_t lanes, const __m128 (&v)[4]) {
  const __m128i xy = _mm_packs_epi32(StoreKeys(v[0]), StoreKeys(v[1]));
  const __m128i zw = _mm_packs_epi32(StoreKeys(v[2]), StoreKeys(v[3]));
  const __m128i xz = _mm_unpacklo_epi16(xy, zw);
  const __m128i yw = _mm_unpackhi_epi16(xy, zw);
  int16_t* entry = out + 4 * (size_t{f} * count + first);
  if (lanes == kLanes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(entry), _mm_unpacklo_epi16(xz, yw));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(entry + 8), _mm_unpackhi_epi16(xz, yw));
    return;
  }
  alignas(16) int16_t all[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(all), _mm_unpacklo_epi16(xz, yw));
  _mm_store_si128(reinterpret_cast<__m128i*>(all + 8), _mm_unpackhi_epi16(xz, yw));
  std::memcpy(entry, all, 8 * size_t{lanes});
}

struct Decoder {
  omAnimBitReader& main;
  KeyMaskReader* mask;  // null for a one-frame block
  uint32_t frames;

  void ReadKeyList(ChannelKeys& keys) {
    if (mask == nullptr) return;
    for (uint32_t f = 1; f < frames; ++f) {
      if (mask->Next() != 0) {
        keys.isKey[f] = true;
        ++keys.keyCount;
      }
    }
  }

  // One code list: 4 bits k, then a Z16 code for each key frame.
  void ReadCodes(ChannelKeys& keys, int32_t* codes) {
    const uint32_t k = main.Bits(4);
    for (uint32_t f = 1; f < frames; ++f) {
      if (keys.isKey[f]) codes[f] = main.Z16(k);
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
    ChannelKeys keys;
    ReadKeyList(keys);
    ReadCodes(keys, keys.codes[0]);
    float v = s0;
    float w = 0.0f;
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

  // No key frames and no codes in any lane.
  void ClearLanes(LaneKeys& keys) const {
    const size_t rows = sizeof(int32_t) * kGroup * frames;
    std::memset(keys.key, 0, rows);
    for (auto& codes : keys.codes) std::memset(codes, 0, rows);
  }

  // Lane l's 3 moving bits; its key list and codes when any is set. A
  // lane that does not move has no key frames: it holds its start value.
  void MovingLane(LaneKeys& keys, uint32_t l) {
    const uint32_t moving = main.Bits(3);  // x is the first bit read
    if (moving == 0) return;
    uint32_t keyFrames[32];
    uint32_t n = 0;
    if (mask != nullptr) {
      for (uint32_t f = 1; f < frames; ++f) {
        if (mask->Next() != 0) {
          keys.key[f][l] = -1;
          keyFrames[n++] = f;
        }
      }
    }
    for (uint32_t axis = 0; axis < 3; ++axis) {
      if ((moving & (4u >> axis)) == 0) continue;
      int32_t codes[32];
      main.Z16Run(main.Bits(4), n, codes);
      for (uint32_t i = 0; i < n; ++i) keys.codes[axis][keyFrames[i]][l] = codes[i];
    }
  }

  // Channels [first, first + lanes) of count, lanes <= kGroup.
  void Vectors(int16_t* out, uint32_t count, uint32_t first, uint32_t lanes) {
    LaneKeys keys;
    ClearLanes(keys);
    alignas(16) float start[3][kGroup] = {};
    for (uint32_t l = 0; l < lanes; ++l) {
      for (auto& axis : start) axis[l] = static_cast<float>(main.Z15()) * kStart;
      MovingLane(keys, l);
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 scale = _mm_set1_ps(kStart);
    const __m128 zero = _mm_setzero_ps();
    __m128 b[kHalves][3], c[kHalves][3], p[kHalves][3], last[kHalves][4];
    for (uint32_t h = 0; h < kHalves; ++h) {
      for (int i = 0; i < 3; ++i) {
        last[h][i] = b[h][i] = _mm_load_ps(&start[i][kLanes * h]);
        c[h][i] = p[h][i] = zero;
      }
      last[h][3] = one;  // stored as 32767
    }
    auto store = [&](uint32_t f) {
      for (uint32_t h = 0; h < kHalves && kLanes * h < lanes; ++h) {
        StoreEntries(out, count, f, first + kLanes * h, std::min(lanes - kLanes * h, kLanes), last[h]);
      }
    };
    store(0);
    for (uint32_t f = 1; f < frames; ++f) {
      for (uint32_t h = 0; h < kHalves; ++h) {
        const __m128 isKey =
            _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(&keys.key[f][kLanes * h])));
        for (int i = 0; i < 3; ++i) {
          const __m128i code = _mm_load_si128(reinterpret_cast<const __m128i*>(&keys.codes[i][f][kLanes * h]));
          const __m128 d = _mm_mul_ps(_mm_cvtepi32_ps(code), scale);
          const __m128 v = _mm_sub_ps(c[h][i], p[h][i]);
          const __m128 n = _mm_add_ps(Clamp(_mm_add_ps(_mm_add_ps(b[h][i], c[h][i]), v), minusOne, one), d);
          // A key: the predictor moves on; otherwise it restarts from the
          // last key at rest.
          const __m128 moved = _mm_add_ps(_mm_add_ps(c[h][i], v), d);
          p[h][i] = _mm_and_ps(isKey, c[h][i]);
          c[h][i] = _mm_and_ps(isKey, moved);
          last[h][i] = Select(isKey, n, last[h][i]);
          b[h][i] = last[h][i];
        }
      }
      store(f);
    }
  }

  void Rotations(int16_t* out, uint32_t count, uint32_t first, uint32_t lanes, uint16_t stepScale) {
    LaneKeys keys;
    ClearLanes(keys);
    alignas(16) float q0[4][kGroup] = {};
    for (uint32_t l = 0; l < kGroup; ++l) q0[3][l] = 1.0f;
    for (uint32_t l = 0; l < lanes; ++l) {
      float r[3];
      for (float& x : r) x = static_cast<float>(main.Z15()) * kTwoPi / 16383.0f;
      const float angle = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
      if (angle > 0x1p-23f) {
        const float s = std::sin(angle * 0.5f) / angle;
        q0[0][l] = r[0] * s;
        q0[1][l] = r[1] * s;
        q0[2][l] = r[2] * s;
        q0[3][l] = std::cos(angle * 0.5f);
      }
      MovingLane(keys, l);
    }
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 start = _mm_set1_ps(kStart);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 lowest = _mm_set1_ps(128.0f);
    const __m128 highest = _mm_set1_ps(16383.0f);
    const __m128 stepScales = _mm_set1_ps(static_cast<float>(stepScale));
    __m128 ref[kHalves][4], last[kHalves][4], a[kHalves][3], step[kHalves];
    for (uint32_t h = 0; h < kHalves; ++h) {
      for (int i = 0; i < 4; ++i) last[h][i] = _mm_load_ps(&q0[i][kLanes * h]);
      // The reference starts on the side of w >= 0.
      const __m128 flip = _mm_and_ps(_mm_cmplt_ps(last[h][3], zero), _mm_set1_ps(-0.0f));
      const __m128 sign = _mm_or_ps(one, flip);
      for (int i = 0; i < 4; ++i) ref[h][i] = _mm_mul_ps(last[h][i], sign);
      for (auto& x : a[h]) x = zero;
      step[h] = start;
    }
    auto store = [&](uint32_t f) {
      for (uint32_t h = 0; h < kHalves && kLanes * h < lanes; ++h) {
        StoreEntries(out, count, f, first + kLanes * h, std::min(lanes - kLanes * h, kLanes), last[h]);
      }
    };
    store(0);
    for (uint32_t f = 1; f < frames; ++f) {
      for (uint32_t h = 0; h < kHalves; ++h) {
        const __m128 isKey =
            _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(&keys.key[f][kLanes * h])));
        __m128 e[3];
        for (int i = 0; i < 3; ++i) {
          const __m128i code = _mm_load_si128(reinterpret_cast<const __m128i*>(&keys.codes[i][f][kLanes * h]));
          e[i] = _mm_add_ps(a[h][i], _mm_mul_ps(step[h], _mm_cvtepi32_ps(code)));
        }
        const __m128 ee =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(e[0], e[0]), _mm_mul_ps(e[1], e[1])), _mm_mul_ps(e[2], e[2]));
        const __m128 w = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(one, ee), zero));
        const __m128* r = ref[h];
        // ref (x) (e, w), ref on the left.
        __m128 q[4] = {
            _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r[3], e[0]), _mm_mul_ps(r[0], w)), _mm_mul_ps(r[1], e[2])),
                       _mm_mul_ps(r[2], e[1])),
            _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(r[3], e[1]), _mm_mul_ps(r[0], e[2])), _mm_mul_ps(r[1], w)),
                       _mm_mul_ps(r[2], e[0])),
            _mm_add_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(r[3], e[2]), _mm_mul_ps(r[0], e[1])), _mm_mul_ps(r[1], e[0])),
                       _mm_mul_ps(r[2], w)),
            _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(r[3], w), _mm_mul_ps(r[0], e[0])), _mm_mul_ps(r[1], e[1])),
                       _mm_mul_ps(r[2], e[2])),
        };
        const __m128 length = _mm_sqrt_ps(
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(q[0], q[0]), _mm_mul_ps(q[1], q[1])), _mm_mul_ps(q[2], q[2])),
                       _mm_mul_ps(q[3], q[3])));
        __m128 finite = _mm_castsi128_ps(_mm_set1_epi32(-1));
        for (auto& x : q) {
          x = _mm_div_ps(x, length);
          finite = _mm_and_ps(finite, _mm_cmpeq_ps(_mm_mul_ps(x, zero), zero));  // x x 0 is NaN for inf and NaN
        }
        for (int i = 0; i < 3; ++i) q[i] = _mm_and_ps(finite, q[i]);
        q[3] = Select(finite, q[3], one);
        __m128 clamped[3];
        for (int i = 0; i < 3; ++i) clamped[i] = Clamp(e[i], minusOne, one);
        const __m128 aa = _mm_add_ps(_mm_add_ps(_mm_mul_ps(clamped[0], clamped[0]), _mm_mul_ps(clamped[1], clamped[1])),
                                     _mm_mul_ps(clamped[2], clamped[2]));
        const __m128 m = _mm_min_ps(_mm_sqrt_ps(aa), one);
        const __m128 adaptive = _mm_and_ps(_mm_cmpgt_ps(m, zero), _mm_cmplt_ps(m, half));
        const __m128 nextStep =
            Select(adaptive, _mm_div_ps(one, Clamp(_mm_div_ps(stepScales, m), lowest, highest)), start);
        // A key: the model moves on from it; otherwise it restarts at rest
        // from the last key.
        for (int i = 0; i < 3; ++i) a[h][i] = _mm_and_ps(isKey, clamped[i]);
        step[h] = Select(isKey, nextStep, start);
        for (int i = 0; i < 4; ++i) ref[h][i] = last[h][i] = Select(isKey, q[i], last[h][i]);
      }
      store(f);
    }
  }
};

}  // namespace

omAnimBlockShape omAnimBlockShape::Of(const omAnimQuantInfo& info, uint32_t index) {
  omAnimBlockShape shape;
  const int64_t left = int64_t{info.frameCount} - int64_t{index} * 32;
  if (left <= 0) return shape;
  shape.frames = static_cast<uint32_t>(std::min<int64_t>(left, 32));
  shape.vectorCount = static_cast<uint32_t>(std::max(info.vectorCount, 0));
  shape.rotationCount = static_cast<uint32_t>(std::max(info.rotationCount, 0));
  shape.scalarCount = info.scalarCount;
  shape.scaleCount = info.scaleCount;
  shape.rotationStepScale = info.rotationStepScale;
  return shape;
}

uint64_t omAnimBitReader::PeekTail() const {
  const uint64_t byte = position_ / 8;
  if (byte >= byteCount_) return 0;
  uint64_t word = 0;
  for (uint64_t i = byte; i < byteCount_; ++i) word |= uint64_t{data_[i]} << (8 * (i - byte));
  return word >> (position_ % 8);
}

int32_t omAnimBitReader::Z15() {
  const uint32_t v = Bits(15);
  return (v & 1) != 0 ? -static_cast<int32_t>((v + 1) / 2) : static_cast<int32_t>(v / 2);
}

uint32_t omAnimBitReader::AegSlow(uint32_t k, uint32_t cap) {
  uint32_t j = k;
  uint64_t step = uint64_t{1} << k;
  uint64_t sum = 0;
  // The prefix's ones, a word at a time; past the end Peek gives zeros, so
  // the prefix ends there at the latest.
  for (;;) {
    const uint64_t bits = Peek();
    const uint32_t ones = bits == ~uint64_t{0} ? 64 : static_cast<uint32_t>(__builtin_ctzll(~bits));
    const uint32_t counted = ones > 56 ? 56 : ones;
    for (uint32_t i = 0; i < counted; ++i) {
      sum += step;
      if (j < cap) {
        step <<= 1;
        ++j;
      }
    }
    Skip(counted);
    if (counted == ones) break;
  }
  Skip(1);  // the 0 that ends the prefix
  return static_cast<uint32_t>(sum + Bits(std::min(j, 32u)));
}

int32_t omAnimBitReader::Z16(uint32_t k) { return omAnimZigzag16(Aeg(k, 15)); }

namespace {

// Each byte's bits in reverse order.
struct ByteReversal {
  uint8_t table[256];
  constexpr ByteReversal() : table() {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t r = 0;
      for (uint32_t i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
      table[b] = static_cast<uint8_t>(r);
    }
  }
};
constexpr ByteReversal kByteReversal;

// The low 16 bits of x reversed.
uint32_t Reverse16(uint32_t x) {
  return uint32_t{kByteReversal.table[x & 0xFF]} << 8 | kByteReversal.table[(x >> 8) & 0xFF];
}

}  // namespace

void omAnimBitReader::Z16Run(uint32_t k, uint32_t count, int32_t* out) {
  uint32_t i = 0;
  if (k <= 15) {
    // The codes that lie whole inside a word of the stream, read from the
    // word; the rest (a long prefix, the stream's end) by Z16.
    uint64_t position = position_;
    while (i < count && (position >> 3) + 8 <= byteCount_) {
      uint64_t word;
      std::memcpy(&word, data_ + (position >> 3), 8);
      // At most 63 bits held, so that a prefix always ends inside the word.
      const auto shift = static_cast<uint32_t>(position & 7);
      uint64_t bits = (word >> shift) & ~(uint64_t{1} << 63);
      uint32_t held = shift == 0 ? 63 : 64 - shift;
      for (; i < count; ++i) {
        const auto ones = static_cast<uint32_t>(__builtin_ctzll(~bits));
        uint32_t sum;
        uint32_t j = k + ones;
        if (j <= 15) {
          sum = (1u << j) - (1u << k);
        } else {
          sum = (1u << 15) - (1u << k) + ((ones - (15 - k)) << 15);
          j = 15;
        }
        const uint32_t length = ones + 1 + j;
        if (length > held) break;
        // The j bits after the prefix, the first read the most significant.
        const uint32_t value = Reverse16(static_cast<uint32_t>(bits >> (ones + 1))) >> (16 - j);
        const uint32_t u = (sum + value) & 0xFFFF;
        out[i] = static_cast<int32_t>(u >> 1) ^ -static_cast<int32_t>(u & 1);  // omAnimZigzag16
        bits >>= length;
        held -= length;
        position += length;
      }
      if (i < count && held >= 56) break;  // a prefix too long for a word
    }
    position_ = position;
  }
  for (; i < count; ++i) out[i] = Z16(k);
}

int16_t omAnimStoreKey(float value) {
  const float scaled = std::max(value, -1.0f) * 32767.0f;  // NaN stays NaN
  if (!(scaled < 32767.0f)) return 32767;
  // scaled lies in [-32767, 32767): adding and taking away 1.5 x 2^23
  // rounds it to the nearest integer, ties to even, without a library call.
  const float rounded = (scaled + 12582912.0f) - 12582912.0f;
  return static_cast<int16_t>(rounded);
}

bool omAnimDecodeBlock(const omAnimBlockShape& shape, const uint8_t* data, uint32_t size, const omAnimKeyArrays& keys) {
  const uint32_t frames = std::clamp(shape.frames, 1u, 32u);
  omAnimBitReader main(data, size);
  const uint32_t maskOffset = main.Bits(16);
  KeyMaskReader maskReader(data, size, maskOffset * 8);
  KeyMaskReader* mask = nullptr;
  if (frames > 1) {
    maskReader.ReadHeader();
    mask = &maskReader;
  }
  Decoder decoder{main, mask, frames};
  const auto lanes = [](uint32_t count, uint32_t c) { return std::min(count - c, kGroup); };
  for (uint32_t c = 0; c < shape.vectorCount; c += kGroup)
    decoder.Vectors(keys.vectors, shape.vectorCount, c, lanes(shape.vectorCount, c));
  for (uint32_t c = 0; c < shape.rotationCount; c += kGroup)
    decoder.Rotations(keys.rotations, shape.rotationCount, c, lanes(shape.rotationCount, c), shape.rotationStepScale);
  for (uint32_t c = 0; c < shape.scalarCount; ++c) decoder.Scalar(keys.scalars + c, shape.scalarCount);
  for (uint32_t c = 0; c < shape.scaleCount; c += kGroup)
    decoder.Vectors(keys.scaleVectors, shape.scaleCount, c, lanes(shape.scaleCount, c));
  for (uint32_t c = 0; c < shape.scaleCount; c += kGroup)
    decoder.Rotations(keys.scaleRotations, shape.scaleCount, c, lanes(shape.scaleCount, c), shape.rotationStepScale);
  const bool whole = !main.Overran() && (mask == nullptr || !mask->Faulty());
  if (!whole) AnimLog("key block: stream of %u bytes is corrupt or runs past its end; decoded as far as it goes", size);
  return whole;
}

namespace {

constexpr uint32_t kHeapSet = 0x1;  // the slot's set came from the arena's heap, not the store

uint32_t Align16(uint32_t bytes) { return (bytes + 15) & ~15u; }

// The bytes of each of the five arrays of a block of shape.
void ArrayBytes(const omAnimBlockShape& shape, uint32_t (&bytes)[5]) {
  bytes[0] = Align16(8 * shape.frames * shape.rotationCount);
  bytes[1] = Align16(8 * shape.frames * shape.vectorCount);
  bytes[2] = Align16(8 * shape.frames * shape.scaleCount);
  bytes[3] = Align16(8 * shape.frames * shape.scaleCount);
  bytes[4] = Align16(2 * shape.frames * shape.scalarCount);
}

uint32_t* Slots(omAnimKeyBlock* block) { return &block->rotationKeys; }

void QueueBlock(omAnimKeyBlock* block, omAnimBlockCache* cache) {
  std::atomic_ref<uint32_t> state(block->state);
  for (;;) {
    uint32_t seen = state.load();
    if ((seen & (omAnimKeyBlock::kResident | omAnimKeyBlock::kQueued)) != 0) return;
    if (state.compare_exchange_weak(seen, seen | omAnimKeyBlock::kQueued)) {
      cache->Push(block);
      return;
    }
  }
}

omAnimBlockShape ShapeOf(const omAnimKeyBlock* block) {
  const omAnimQuantInfo* info = block->owner.Get();
  if (info == nullptr || info->blocks.Get() == nullptr) return {};
  return omAnimBlockShape::Of(*info, static_cast<uint32_t>(block - info->blocks.Get()));
}

}  // namespace

void omAnimKeyBlock::Acquire(omAnimKeyBlock* block, omAnimBlockCache* cache) {
  if (block == nullptr) return;
  if (std::atomic_ref<int32_t>(block->refCount).fetch_add(1) == 0 && cache != nullptr) QueueBlock(block, cache);
}

void omAnimKeyBlock::Release(omAnimKeyBlock* block, omAnimBlockCache* cache) {
  if (block == nullptr) return;
  if (std::atomic_ref<int32_t>(block->refCount).fetch_sub(1) == 1 && cache != nullptr) QueueBlock(block, cache);
}

const int16_t* omAnimKeyBlock::Keys(uint32_t slot) const {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || (slot & ~kHeapSet) == 0) return nullptr;
  return static_cast<const int16_t*>(arena->PointerAt(slot & ~kHeapSet));
}

void omAnimKeyBlock::Decode() {
  const omAnimBlockShape shape = ShapeOf(this);
  if (shape.frames != 0 && data.Get() != nullptr) {
    omAnimKeyArrays keys;
    keys.rotations = const_cast<int16_t*>(Keys(rotationKeys));
    keys.vectors = const_cast<int16_t*>(Keys(vectorKeys));
    keys.scaleVectors = const_cast<int16_t*>(Keys(scaleVectorKeys));
    keys.scaleRotations = const_cast<int16_t*>(Keys(scaleRotationKeys));
    keys.scalars = const_cast<int16_t*>(Keys(scalarKeys));
    omAnimDecodeBlock(shape, data.Get(), compressedSize, keys);
  }
  std::atomic_ref<uint32_t>(state).fetch_or(kDecoded);
}

namespace {
std::atomic<omAnimBlockCache*> gLayerCache{nullptr};
}  // namespace

omAnimBlockCache* omAnimBlockCache::Layer() { return gLayerCache.load(); }
void omAnimBlockCache::SetLayer(omAnimBlockCache* cache) { gLayerCache.store(cache); }

omAnimBlockCache::~omAnimBlockCache() {
  std::lock_guard<std::mutex> guard(lock_);
  while (!resident_.empty()) TakeSetBack(resident_.back());
  if (ResourceArena* arena = ResourceArena::Get()) {
    for (uint32_t set : freeSets_) arena->Free(arena->PointerAt(set));
  }
}

void omAnimBlockCache::Push(omAnimKeyBlock* block) {
  const uint32_t offset = ResourceArena::Get()->OffsetOf(block);
  uint32_t head = pendingHead_.load();
  do {
    block->nextPending = head;
  } while (!pendingHead_.compare_exchange_weak(head, offset));
}

void omAnimBlockCache::Drain(const std::function<void(omAnimKeyBlock*)>& post) {
  std::lock_guard<std::mutex> guard(lock_);
  ResourceArena* arena = ResourceArena::Get();
  for (uint32_t offset = pendingHead_.exchange(0); offset != 0;) {
    auto* block = static_cast<omAnimKeyBlock*>(arena->PointerAt(offset));
    offset = block->nextPending;
    block->nextPending = 0;
    std::atomic_ref<uint32_t> state(block->state);
    state.fetch_and(~omAnimKeyBlock::kQueued);
    if (std::atomic_ref<int32_t>(block->refCount).load() == 0 || (state.load() & omAnimKeyBlock::kResident) != 0) {
      continue;
    }
    if (!GiveSet(block)) continue;
    if (post) {
      post(block);
    } else {
      block->Decode();
    }
  }
}

void omAnimBlockCache::Evict(omAnimKeyBlock* block) {
  std::lock_guard<std::mutex> guard(lock_);
  std::atomic_ref<uint32_t> state(block->state);
  if ((state.load() & omAnimKeyBlock::kQueued) != 0) {
    // Take the whole list and push back every block but this one.
    ResourceArena* arena = ResourceArena::Get();
    for (uint32_t offset = pendingHead_.exchange(0); offset != 0;) {
      auto* queued = static_cast<omAnimKeyBlock*>(arena->PointerAt(offset));
      offset = queued->nextPending;
      if (queued != block) Push(queued);
    }
    block->nextPending = 0;
    state.fetch_and(~omAnimKeyBlock::kQueued);
  }
  if ((state.load() & omAnimKeyBlock::kResident) != 0) TakeSetBack(block);
}

uint32_t omAnimBlockCache::ResidentCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<uint32_t>(resident_.size());
}

uint32_t omAnimBlockCache::StoreSetsInUse() const {
  std::lock_guard<std::mutex> guard(lock_);
  return storeSets_ - static_cast<uint32_t>(freeSets_.size());
}

bool omAnimBlockCache::GiveSet(omAnimKeyBlock* block) {
  ResourceArena* arena = ResourceArena::Get();
  uint32_t bytes[5];
  ArrayBytes(ShapeOf(block), bytes);
  const uint32_t total = bytes[0] + bytes[1] + bytes[2] + bytes[3] + bytes[4];
  uint32_t set = 0;
  uint32_t flag = 0;
  if (total <= kSetBytes) {
    if (freeSets_.empty() && storeSets_ == kStoreSets) {
      // The store is spent: take a set back from a resident block no
      // sampler needs.
      for (omAnimKeyBlock* held : resident_) {
        if (std::atomic_ref<int32_t>(held->refCount).load() == 0 && (Slots(held)[0] & kHeapSet) == 0) {
          TakeSetBack(held);
          break;
        }
      }
    }
    if (!freeSets_.empty()) {
      set = freeSets_.back();
      freeSets_.pop_back();
    } else if (storeSets_ < kStoreSets) {
      set = arena->OffsetOf(arena->Allocate(kSetBytes));
      if (set != 0) ++storeSets_;
    }
  }
  if (set == 0) {
    set = arena->OffsetOf(arena->Allocate(total != 0 ? total : 16));
    flag = kHeapSet;
  }
  if (set == 0) {
    AnimLog("key block: no room for a decoded set of %u bytes", total);
    return false;
  }
  uint32_t* slots = Slots(block);
  uint32_t at = set;
  for (int i = 0; i < 5; ++i) {
    slots[i] = bytes[i] != 0 ? (at | flag) : 0;
    at += bytes[i];
  }
  // A set's base is kept in the first slot even when the rotations are empty.
  slots[0] = set | flag;
  std::atomic_ref<uint32_t>(block->state).fetch_or(omAnimKeyBlock::kResident);
  resident_.push_back(block);
  return true;
}

void omAnimBlockCache::TakeSetBack(omAnimKeyBlock* block) {
  uint32_t* slots = Slots(block);
  const uint32_t set = slots[0] & ~kHeapSet;
  if ((slots[0] & kHeapSet) != 0) {
    ResourceArena::Get()->Free(ResourceArena::Get()->PointerAt(set));
  } else if (set != 0) {
    freeSets_.push_back(set);
  }
  for (int i = 0; i < 5; ++i) slots[i] = 0;
  std::atomic_ref<uint32_t>(block->state).fetch_and(~(omAnimKeyBlock::kResident | omAnimKeyBlock::kDecoded));
  resident_.erase(std::find(resident_.begin(), resident_.end(), block));
}
