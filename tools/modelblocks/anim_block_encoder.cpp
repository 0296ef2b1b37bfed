/*
 * Quantizes a block's frames of vector, rotation and scalar channels and packs them into one
 * bit-coded buffer. A channel writes its first frame in full and, if it moves, prediction errors
 * for the frames that need a key. EncodeAnimBlock checks the sizes and feeds the channels to one
 * Encoder, whose calls append to a shared main stream and key mask, so the channel order is part
 * of the format. Prediction runs on values rebuilt from the codes, not on the input, so rounding
 * errors do not pile up. Finish joins both streams and must come last.
 */
#include "tools/modelblocks/anim_block_encoder.h"

#include <algorithm>
#include <cmath>

namespace modelblocks {
namespace {

// The decoder's constants, in the same float arithmetic.
constexpr float kStep = 1.0f / 16383.0f;
constexpr float kTwoPi = 6.28318530717958647692f;
// Rounding to the nearest step leaves about this much error at most, so a frame this close to the
// held value needs no key.
constexpr float kHalfStep = 0.5f / 16383.0f;

// Fields most significant bit first; bit i of the stream at bit i mod 8 of
// byte i / 8 (the little-endian word order).
class BitStream {
 public:
  void Bit(uint32_t bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (bit != 0) bytes_.back() |= static_cast<uint8_t>(1u << (count_ % 8));
    ++count_;
  }
  void Bits(uint32_t value, uint32_t width) {
    for (uint32_t i = width; i-- > 0;) Bit((value >> i) & 1);
  }
  // Adaptive Exp-Golomb code: each 1 bit takes 2^j off the value and raises j up to cap, a 0 ends
  // the prefix, and the rest follows in j bits. With k = 1 the value 5 writes 1 (takes 2, j
  // becomes 2), 0, then the remaining 3 as 11.
  void Aeg(uint32_t value, uint32_t k, uint32_t cap) {
    uint32_t j = k;
    uint64_t sum = 0;
    while (value - sum >= (uint64_t{1} << j)) {
      Bit(1);
      sum += uint64_t{1} << j;
      if (j < cap) ++j;
    }
    Bit(0);
    Bits(static_cast<uint32_t>(value - sum), j);
  }
  void Append(const BitStream& other) {
    for (uint32_t i = 0; i < other.count_; ++i) Bit((other.bytes_[i / 8] >> (i % 8)) & 1);
  }
  uint32_t Count() const { return count_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t count_ = 0;
};

// Counts the bits Aeg writes for the same arguments, four for the value 5 with k = 1. The two
// loops must stay in step, or BestParameter chooses by wrong lengths.
uint64_t AegLength(uint32_t value, uint32_t k, uint32_t cap) {
  uint32_t j = k;
  uint64_t sum = 0;
  uint64_t length = 1;
  while (value - sum >= (uint64_t{1} << j)) {
    ++length;
    sum += uint64_t{1} << j;
    if (j < cap) ++j;
  }
  return length + j;
}

// The parameter 0 to 15 with the fewest bits for values.
uint32_t BestParameter(const std::vector<uint32_t>& values, uint32_t cap) {
  uint32_t best = 0;
  uint64_t bestBits = UINT64_MAX;
  for (uint32_t k = 0; k < 16; ++k) {
    uint64_t bits = 0;
    for (uint32_t v : values) bits += AegLength(v, k, cap);
    // The strict comparison gives a tie to the smaller k, and an empty list gets 0.
    if (bits < bestBits) {
      bestBits = bits;
      best = k;
    }
  }
  return best;
}

// Folds the sign into the low end, so small errors of either sign get short codes: 0, -1, 1, -2
// become 0, 1, 2, 3. The lowest start code, -16384, becomes 32767, which just fits 15 bits.
uint32_t Zigzag(int32_t v) { return v >= 0 ? 2 * static_cast<uint32_t>(v) : 2 * static_cast<uint32_t>(-v) - 1; }

int32_t Z15Code(float value) {
  return static_cast<int32_t>(std::clamp(std::nearbyint(value * 16383.0f), -16384.0f, 16383.0f));
}
// Wider than a start code because the difference of two values in -1 to 1 can reach 2 * 16383 =
// 32766 steps.
int32_t Z16Code(float value) { return static_cast<int32_t>(std::clamp(std::nearbyint(value), -32768.0f, 32767.0f)); }

struct Quat {
  float x, y, z, w;
};

// The quaternion product r (x) (e, w). The order matters: swapping the factors gives another
// rotation.
Quat Multiply(const Quat& r, const float* e, float w) {
  return {r.w * e[0] + r.x * w + r.y * e[2] - r.z * e[1], r.w * e[1] - r.x * e[2] + r.y * w + r.z * e[0],
          r.w * e[2] + r.x * e[1] - r.y * e[0] + r.z * w, r.w * w - r.x * e[0] - r.y * e[1] - r.z * e[2]};
}

// Component distance of a and b as rotations (q and -q alike).
float Distance(const Quat& a, const Quat& b) {
  const float plus = std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z), std::fabs(a.w - b.w)});
  const float minus =
      std::max({std::fabs(a.x + b.x), std::fabs(a.y + b.y), std::fabs(a.z + b.z), std::fabs(a.w + b.w)});
  return std::min(plus, minus);
}

class Encoder {
 public:
  explicit Encoder(uint32_t frames) : frames_(frames) {}

  // Predicts that the last speed w continues from the held value v. From 0, a ramp of 10, 20, 30
  // steps writes the codes 10, 0, 0.
  void Scalar(const std::vector<float>& values, uint32_t channel, uint32_t count) {
    auto at = [&](uint32_t f) { return values[size_t{f} * count + channel]; };
    const int32_t start = Z15Code(at(0));
    main_.Bits(Zigzag(start), 15);
    const float s0 = static_cast<float>(start) * kStep;
    bool animated = false;
    // Compares with the start as decoded, since a still channel shows that value in every frame.
    // Such a channel costs 16 bits and adds nothing to the key mask.
    for (uint32_t f = 1; f < frames_; ++f) animated = animated || std::fabs(at(f) - s0) > kHalfStep;
    main_.Bit(animated ? 1 : 0);
    if (!animated) return;
    std::vector<uint32_t> codes;
    float v = s0;
    float w = 0.0f;
    for (uint32_t f = 1; f < frames_; ++f) {
      // Tested against the held value, not the prediction, because a frame without a key repeats
      // v. A key whose code is 0 is therefore normal.
      const bool key = std::fabs(v - at(f)) > kHalfStep;
      mask_.push_back(key ? 1 : 0);
      if (key) {
        const float p = std::clamp(v + w, -1.0f, 1.0f);
        const int32_t code = Z16Code((at(f) - p) * 16383.0f);
        const float d = static_cast<float>(code) * kStep;
        codes.push_back(Zigzag(code));
        w += d;
        v = p + d;
      } else {
        w = 0.0f;
      }
    }
    WriteCodes(codes);
  }

  // Predicts that the change of speed continues too: c is the last speed, p the one before. From
  // 0, positions of 1, 3, 6, 10 steps write the codes 1, 0, 0, 0.
  void Vector(const std::vector<std::array<float, 3>>& values, uint32_t channel, uint32_t count) {
    auto at = [&](uint32_t f) { return values[size_t{f} * count + channel]; };
    float start[3];
    for (int i = 0; i < 3; ++i) {
      const int32_t code = Z15Code(at(0)[i]);
      main_.Bits(Zigzag(code), 15);
      start[i] = static_cast<float>(code) * kStep;
    }
    bool moving[3] = {};
    for (uint32_t f = 1; f < frames_; ++f) {
      for (int i = 0; i < 3; ++i) moving[i] = moving[i] || std::fabs(at(f)[i] - start[i]) > kHalfStep;
    }
    main_.Bits((moving[0] ? 4u : 0u) | (moving[1] ? 2u : 0u) | (moving[2] ? 1u : 0u), 3);
    if (!moving[0] && !moving[1] && !moving[2]) return;
    std::vector<uint32_t> codes[3];
    float b[3] = {start[0], start[1], start[2]};
    float c[3] = {};
    float p[3] = {};
    float last[3] = {start[0], start[1], start[2]};
    for (uint32_t f = 1; f < frames_; ++f) {
      bool key = false;
      // The axes share one key bit per frame, so one axis out of tolerance makes each moving axis
      // write a code, even a 0.
      for (int i = 0; i < 3; ++i) key = key || (moving[i] && std::fabs(last[i] - at(f)[i]) > kHalfStep);
      mask_.push_back(key ? 1 : 0);
      if (key) {
        for (int i = 0; i < 3; ++i) {
          const float v = c[i] - p[i];
          const float predicted = std::clamp(b[i] + c[i] + v, -1.0f, 1.0f);
          int32_t code = 0;
          if (moving[i]) {
            code = Z16Code((at(f)[i] - predicted) * 16383.0f);
            codes[i].push_back(Zigzag(code));
          }
          const float d = static_cast<float>(code) * kStep;
          const float n = predicted + d;
          p[i] = c[i];
          c[i] = c[i] + v + d;
          b[i] = n;
          last[i] = n;
        }
      } else {
        for (int i = 0; i < 3; ++i) {
          // A frame without a key stops the motion, so the next key predicts from rest.
          b[i] = last[i];
          c[i] = 0.0f;
          p[i] = 0.0f;
        }
      }
    }
    for (int i = 0; i < 3; ++i) {
      if (moving[i]) WriteCodes(codes[i]);
    }
  }

  void Rotation(const std::vector<std::array<float, 4>>& values, uint32_t channel, uint32_t count, uint16_t stepScale) {
    auto at = [&](uint32_t f) {
      const std::array<float, 4>& q = values[size_t{f} * count + channel];
      return Quat{q[0], q[1], q[2], q[3]};
    };
    // The start as a rotation vector of at most half a turn.
    Quat first = at(0);
    if (first.w < 0.0f) first = {-first.x, -first.y, -first.z, -first.w};
    const float sine = std::sqrt(first.x * first.x + first.y * first.y + first.z * first.z);
    const float turn = 2.0f * std::atan2(sine, first.w);
    float r[3];
    for (int i = 0; i < 3; ++i) {
      // An identity start has no axis; zeros avoid the division by zero. A quarter turn about z
      // gives 16383 / 4, rounded to 4096, on z.
      const float axis = sine > 0.0f ? (&first.x)[i] / sine : 0.0f;
      const int32_t code =
          static_cast<int32_t>(std::clamp(std::nearbyint(axis * turn * 16383.0f / kTwoPi), -16384.0f, 16383.0f));
      main_.Bits(Zigzag(code), 15);
      r[i] = static_cast<float>(code) * kTwoPi / 16383.0f;
    }
    const float angle = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    Quat q0{0.0f, 0.0f, 0.0f, 1.0f};
    if (angle > 0x1p-23f) {
      const float s = std::sin(angle * 0.5f) / angle;
      q0 = {r[0] * s, r[1] * s, r[2] * s, std::cos(angle * 0.5f)};
    }
    bool animated = false;
    for (uint32_t f = 1; f < frames_; ++f) animated = animated || Distance(at(f), q0) > kHalfStep;
    // All three axis flags are set together, so an animated rotation writes three code lists even
    // if it turns about one axis.
    main_.Bits(animated ? 7 : 0, 3);
    if (!animated) return;
    std::vector<uint32_t> codes[3];
    // A half turn can round up to code 8192, an angle of about 3.1418, just past pi, which makes
    // q0.w slightly negative. The reference is negated then to keep its w non-negative.
    const float sign = q0.w < 0.0f ? -1.0f : 1.0f;
    Quat ref{q0.x * sign, q0.y * sign, q0.z * sign, q0.w * sign};
    float a[3] = {};
    float step = kStep;
    Quat last = q0;
    for (uint32_t f = 1; f < frames_; ++f) {
      const Quat target = at(f);
      const bool key = Distance(last, target) > kHalfStep;
      mask_.push_back(key ? 1 : 0);
      if (!key) {
        a[0] = a[1] = a[2] = 0.0f;
        step = kStep;
        ref = last;
        continue;
      }
      // The turn from ref to the target, with a non-negative w: the decoder
      // applies ref on the left, so the turn is conj(ref) (x) target.
      const float towards[3] = {target.x, target.y, target.z};
      Quat delta = Multiply({-ref.x, -ref.y, -ref.z, ref.w}, towards, target.w);
      // Only x, y and z are coded. The w is rebuilt below as a non-negative root, so the delta
      // must take the matching sign.
      if (delta.w < 0.0f) delta = {-delta.x, -delta.y, -delta.z, -delta.w};
      float e[3];
      const float ideal[3] = {delta.x, delta.y, delta.z};
      for (int i = 0; i < 3; ++i) {
        // Codes the change from the previous frame's turn a, so a steady spin needs only small
        // codes.
        const int32_t code = Z16Code((ideal[i] - a[i]) / step);
        codes[i].push_back(Zigzag(code));
        e[i] = a[i] + step * static_cast<float>(code);
      }
      const float w = std::sqrt(std::max(0.0f, 1.0f - (e[0] * e[0] + e[1] * e[1] + e[2] * e[2])));
      Quat q = Multiply(ref, e, w);
      const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      q = {q.x / length, q.y / length, q.z / length, q.w / length};
      if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) {
        q = {0.0f, 0.0f, 0.0f, 1.0f};
      }
      for (int i = 0; i < 3; ++i) a[i] = std::clamp(e[i], -1.0f, 1.0f);
      const float m = std::min(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]), 1.0f);
      // Faster turns get coarser steps: with stepScale 64, m = 0.1 gives 1/640 and m = 0.25 gives
      // 1/256. The clamp keeps the step between 1/16383 and 1/128. After a coarse step the result
      // may miss the target by more than the tolerance, so a held pose can still need another key.
      step = (m > 0.0f && m < 0.5f) ? 1.0f / std::clamp(static_cast<float>(stepScale) / m, 128.0f, 16383.0f) : kStep;
      ref = q;
      last = q;
    }
    for (int i = 0; i < 3; ++i) WriteCodes(codes[i]);
  }

  // The block: mask offset, main stream, key-mask stream; padded to 4.
  std::vector<uint8_t> Finish(std::string* error) {
    BitStream block;
    // Size of the 16-bit offset field plus the main stream, rounded up to whole bytes: 20 main
    // bits give (16 + 20 + 7) / 8 = 5.
    const uint32_t maskOffset = (16 + main_.Count() + 7) / 8;
    if (maskOffset > 0xFFFF) {
      if (error != nullptr) *error = "key block of " + std::to_string(maskOffset) + " bytes passes the mask offset";
      return {};
    }
    // A single frame has no key mask, which the offset 0 marks.
    block.Bits(frames_ > 1 ? maskOffset : 0, 16);
    block.Append(main_);
    std::vector<uint8_t> bytes = block.Bytes();
    if (frames_ > 1) {
      bytes.resize(maskOffset, 0);
      BitStream mask;
      const uint32_t startValue = mask_.empty() ? 0 : mask_[0];
      std::vector<uint32_t> runs;
      for (size_t i = 0; i < mask_.size(); ++i) {
        // The mask is stored as its first bit and its run lengths: 0 0 1 1 1 0 gives the runs 2,
        // 3, 1.
        if (i == 0 || mask_[i] != mask_[i - 1]) runs.push_back(0);
        ++runs.back();
      }
      mask.Bit(startValue);
      mask.Bits(static_cast<uint32_t>(std::min<size_t>(runs.size(), 0xFFFF)), 16);
      if (!runs.empty()) {
        std::vector<uint32_t> same, other;
        // Runs alternate between the two mask values, so even and odd runs get their own
        // parameters: here 2 and 1 against 3.
        for (size_t i = 0; i < runs.size(); ++i) (i % 2 == 0 ? same : other).push_back(runs[i]);
        const uint32_t kSame = BestParameter(same, 31);
        const uint32_t kOther = BestParameter(other, 31);
        mask.Bits(kSame, 4);
        mask.Bits(kOther, 4);
        for (size_t i = 0; i < runs.size(); ++i) mask.Aeg(runs[i], i % 2 == 0 ? kSame : kOther, 31);
      }
      bytes.insert(bytes.end(), mask.Bytes().begin(), mask.Bytes().end());
    }
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    return bytes;
  }

 private:
  // The number of codes is not written; it equals the count of set key bits the channel added to
  // the mask. The codes are gathered first because the parameter depends on all of them.
  void WriteCodes(const std::vector<uint32_t>& codes) {
    const uint32_t k = BestParameter(codes, 15);
    main_.Bits(k, 4);
    for (uint32_t code : codes) main_.Aeg(code, k, 15);
  }

  uint32_t frames_;
  BitStream main_;
  // One entry per frame after the first for each animated channel, joined in call order. Runs can
  // cross from one channel into the next.
  std::vector<uint8_t> mask_;
};

}  // namespace

std::vector<uint8_t> EncodeAnimBlock(const AnimBlockValues& values, std::string* error) {
  const size_t n = values.frames;
  // Each array holds frame after frame, with all channels of a frame side by side. scaleCount
  // sizes both the scale vectors and the scale rotations.
  if (n < 1 || n > 32 || values.vectors.size() != n * values.vectorCount ||
      values.rotations.size() != n * values.rotationCount || values.scalars.size() != n * values.scalarCount ||
      values.scaleVectors.size() != n * values.scaleCount || values.scaleRotations.size() != n * values.scaleCount) {
    if (error != nullptr) *error = "key block values do not match their frame and channel counts";
    // An empty result means failure, as a successful block has at least 4 bytes. error is optional
    // and is left untouched on success.
    return {};
  }
  Encoder encoder(values.frames);
  for (uint32_t c = 0; c < values.vectorCount; ++c) encoder.Vector(values.vectors, c, values.vectorCount);
  for (uint32_t c = 0; c < values.rotationCount; ++c) {
    encoder.Rotation(values.rotations, c, values.rotationCount, values.rotationStepScale);
  }
  for (uint32_t c = 0; c < values.scalarCount; ++c) encoder.Scalar(values.scalars, c, values.scalarCount);
  for (uint32_t c = 0; c < values.scaleCount; ++c) encoder.Vector(values.scaleVectors, c, values.scaleCount);
  for (uint32_t c = 0; c < values.scaleCount; ++c) {
    encoder.Rotation(values.scaleRotations, c, values.scaleCount, values.rotationStepScale);
  }
  return encoder.Finish(error);
}

}  // namespace modelblocks
