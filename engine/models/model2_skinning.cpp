/*
 * Skins packed vertices on the CPU. Run derives the tangent count, colour, half positions and
 * motion output from the job's format and palettes, and these pick one template instance from each
 * table. Without morphs one kernel goes straight from source to destination. With morphs the
 * vertices pass in blocks through an aligned temporary: decoded, changed by each morph target's
 * deltas, then skinned and packed. Each target's cursor in the job carries its place from one
 * block to the next, so blocks must run in order. The table order and the index sums in Run have
 * to agree.
 */
#include "engine/models/model2_skinning.h"

#include <emmintrin.h>

#include <atomic>
#include <cstring>

#include "engine/models/model2_morph.h"
#include "engine/models/model2_vertex_format.h"
#include "engine/models/models_log.h"

namespace model2_skinning {

namespace {

// Shared by all jobs, so the overrun is reported once per process; the atomic exchange lets one
// caller through even when several threads meet it.
std::atomic<bool> gMorphOverrunLogged{false};

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Bytes b0..b3 as (b2, b1, b0, b3) / 127 - 1.
inline __m128 DecodeDir(uint32_t packed) {
  // Widens the four bytes to 32-bit lanes by interleaving with zeros, as SSE2 has no direct byte
  // to int conversion.
  const __m128i bytes = _mm_unpacklo_epi16(
      _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(packed)), _mm_setzero_si128()), _mm_setzero_si128());
  const __m128 v = _mm_cvtepi32_ps(bytes);  // (b0, b1, b2, b3)
  const __m128 swapped = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
  // Byte 0 gives -1, 127 gives 0 and 254 gives 1; 255 comes out slightly above 1.
  return _mm_sub_ps(_mm_mul_ps(swapped, _mm_set1_ps(1.0f / 127.0f)), _mm_set1_ps(1.0f));
}

// 127 x min(v, 1) + 127 to the nearest integer, clamped to 0..255, in the
// byte order above.
inline uint32_t EncodeDir(__m128 v) {
  // The minimum keeps values above 1 at byte 254, so a decoded 255 returns as 254. With v as first
  // operand a NaN lane becomes 1. Values below -1 turn negative here and are saturated to 0 by the
  // packing.
  const __m128 scaled =
      _mm_add_ps(_mm_mul_ps(_mm_min_ps(v, _mm_set1_ps(1.0f)), _mm_set1_ps(127.0f)), _mm_set1_ps(127.0f));
  const __m128 swapped = _mm_shuffle_ps(scaled, scaled, _MM_SHUFFLE(3, 0, 1, 2));
  const __m128i words = _mm_packs_epi32(_mm_cvtps_epi32(swapped), _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// The packed bytes b0..b3 as b / 127 - 1 in their own order: lanes
// (z, y, x, w) of the direction.
inline __m128 DecodeDirRaw(uint32_t packed) {
  // Leaving the lanes in byte order saves the swap; RotateRaw picks x from lane 2 and z from lane
  // 0 to make up for it.
  const __m128i bytes = _mm_unpacklo_epi16(
      _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(packed)), _mm_setzero_si128()), _mm_setzero_si128());
  return _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(1.0f / 127.0f)), _mm_set1_ps(1.0f));
}

// The packed normal and first tangent (eight bytes from p) decoded as
// DecodeDirRaw does, with one load and one byte unpack.
inline void DecodeDirPairRaw(const uint8_t* p, __m128* normal, __m128* tangent) {
  // Needs the first tangent directly behind the normal, as the source layouts have it.
  const __m128i bytes = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  const __m128 scale = _mm_set1_ps(1.0f / 127.0f), one = _mm_set1_ps(1.0f);
  *normal = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(bytes, _mm_setzero_si128())), scale), one);
  *tangent = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(bytes, _mm_setzero_si128())), scale), one);
}

// Two directions encoded as EncodeDir does, a's bytes first (eight bytes
// in one word).
inline __m128i EncodeDirPair(__m128 a, __m128 b) {
  const __m128 one = _mm_set1_ps(1.0f), k = _mm_set1_ps(127.0f);
  __m128 sa = _mm_add_ps(_mm_mul_ps(_mm_min_ps(a, one), k), k);
  __m128 sb = _mm_add_ps(_mm_mul_ps(_mm_min_ps(b, one), k), k);
  sa = _mm_shuffle_ps(sa, sa, _MM_SHUFFLE(3, 0, 1, 2));
  sb = _mm_shuffle_ps(sb, sb, _MM_SHUFFLE(3, 0, 1, 2));
  // Both directions share one pair of pack instructions. Only the low eight bytes of the result
  // matter; the upper half repeats them.
  const __m128i words = _mm_packs_epi32(_mm_cvtps_epi32(sa), _mm_cvtps_epi32(sb));
  return _mm_packus_epi16(words, words);
}

// Channels keep their byte order here, unlike the directions, and cover 0..1.
inline __m128 DecodeColour(uint32_t packed) {
  const __m128i bytes = _mm_unpacklo_epi16(
      _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(packed)), _mm_setzero_si128()), _mm_setzero_si128());
  return _mm_mul_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(1.0f / 255.0f));
}

inline uint32_t EncodeColour(__m128 v) {
  // The packing saturates, so a colour that morphs pushed to 1.5 is stored as 255 and one below 0
  // as 0.
  const __m128i words = _mm_packs_epi32(_mm_cvtps_epi32(_mm_mul_ps(v, _mm_set1_ps(255.0f))), _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// Four halves to four floats, branch-free.
inline __m128 DecodeHalf4(const uint8_t* p) {
  const __m128i h = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  const __m128i sign = _mm_slli_epi32(_mm_and_si128(h, _mm_set1_epi32(0x8000)), 16);
  const __m128i exponent = _mm_and_si128(h, _mm_set1_epi32(0x7C00));
  // Adds 112 to the exponent (bias 127 instead of 15) and moves the fields into float position:
  // 0x3C00 + 0x1C000 = 0x1FC00, shifted by 13 is 0x3F800000, which is 1.0. Infinities and NaNs get
  // no special case and become finite values of 65536 or more in magnitude.
  const __m128i rest =
      _mm_slli_epi32(_mm_add_epi32(_mm_and_si128(h, _mm_set1_epi32(0x7FFF)), _mm_set1_epi32(0x1C000)), 13);
  // Exponent 0 covers zero and the subnormal halves; both become a zero that keeps its sign.
  const __m128i zero = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
  return _mm_castsi128_ps(_mm_or_si128(sign, _mm_andnot_si128(zero, rest)));
}

// Three floats and a zero: one 16-byte load, so the four bytes after the
// position (the packed normal in every layout) must be readable.
inline __m128 LoadPosition3(const uint8_t* p) {
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  return _mm_and_ps(_mm_loadu_ps(reinterpret_cast<const float*>(p)), xyz);
}

struct Matrix {
  __m128 r0, r1, r2, r3;
};

// paletteCount must be at least 1, or last wraps round and the clamp does nothing; Run returns
// early on an empty palette.
inline Matrix PaletteMatrix(const float* palette, uint32_t index, uint32_t paletteCount) {
  // Branch-free minimum: an index past the palette takes its last matrix.
  const uint32_t last = paletteCount - 1;
  // Index 9 in a palette of 4: last is 3, the mask is all ones and 9 - 6 = 3. Index 2 gives a zero
  // mask and stays 2.
  const uint32_t i = index - ((index - last) & (0u - static_cast<uint32_t>(index > last)));
  const float* m = palette + 16ull * i;
  return {_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12)};
}

// Uses x, y and z alone; v's fourth lane is ignored and the result's fourth lane comes from the
// matrix. The result is not normalised, so scale in a matrix changes the length of a direction.
inline __m128 Rotate(const Matrix& m, __m128 v) {
  const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
  const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, m.r0), _mm_mul_ps(y, m.r1)), _mm_mul_ps(z, m.r2));
}

// Treats the point as having w = 1 whatever its fourth lane holds, so the fourth half of a half
// position has no effect.
inline __m128 Transform(const Matrix& m, __m128 p) { return _mm_add_ps(Rotate(m, p), m.r3); }

// Rotate of a direction given in lanes (z, y, x, w), as DecodeDirRaw gives.
inline __m128 RotateRaw(const Matrix& m, __m128 v) {
  const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
  const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, m.r0), _mm_mul_ps(y, m.r1)), _mm_mul_ps(z, m.r2));
}

// Three floats with one 16-byte store: the four bytes after them are
// clobbered, so the caller writes them afterwards (every output layout has
// a packed normal after its positions).
inline void Store3Then(uint8_t* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }

// Keeps the decoded tangent's fourth lane.
inline __m128 KeepW(__m128 rotated, __m128 original) {
  // _mm_set_epi32 takes the highest lane first, so the mask covers lane 3. That lane is w in both
  // the swapped and the raw order, which lets a raw tangent be passed as original.
  const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
  return _mm_or_ps(_mm_andnot_ps(mask, rotated), _mm_and_ps(mask, original));
}

// Sizes of a layout.
template <int H, int T, int C>
struct Layout {
  static constexpr uint32_t kPosition = H ? 8 : 12;
  static constexpr uint32_t kPad = (T == 0 && C == 0) ? 4 : 0;
  static constexpr uint32_t kSource = 4 + kPosition + 4 + 4 * T + 4 * C + kPad;
  // Position and normal take 16 bytes each, then the colour if there is one, then the bone index
  // and packed tangents. Multiples of 16 keep the aligned loads and stores valid for every vertex.
  static constexpr uint32_t kTemporary = C ? 64 : 48;
  static constexpr uint32_t kTempBone = C ? 48 : 32;
  static constexpr uint32_t kOutput = 12 + 4 + 4 * T + 4 * C + kPad;
};

template <int H, int T, int C>
void DecodeBody(uint8_t* temporary, const uint8_t* source, uint32_t count) {
  using L = Layout<H, T, C>;
  for (uint32_t v = 0; v < count; ++v, source += L::kSource, temporary += L::kTemporary) {
    const __m128 position = H ? DecodeHalf4(source + 4) : LoadPosition3(source + 4);
    _mm_store_ps(reinterpret_cast<float*>(temporary), position);
    _mm_store_ps(reinterpret_cast<float*>(temporary + 16), DecodeDir(Load32(source + 4 + L::kPosition)));
    if (C)
      _mm_store_ps(reinterpret_cast<float*>(temporary + 32), DecodeColour(Load32(source + 8 + L::kPosition + 4 * T)));
    // The tangents stay packed in the temporary, since morph deltas do not touch them.
    Store32(temporary + L::kTempBone, Load32(source));
    for (int t = 0; t < T; ++t)
      Store32(temporary + L::kTempBone + 4 + 4 * t, Load32(source + 8 + L::kPosition + 4 * t));
  }
}

template <int C>
const uint8_t* MorphBody(uint8_t* temporary, uint32_t count, const uint8_t* cursor, float weight, float scale) {
  // A null cursor passes through as null, so a target that has run out stays out for the remaining
  // blocks.
  if (cursor == nullptr) return nullptr;
  constexpr uint32_t kStride = C ? 64 : 48;
  // The fields are shifted to the top of their lanes (x << 21, y << 10,
  // z in place), so the factors take 2^-21, 2^-21 and 2^-22 as well: the
  // conversion of at most 11 significant bits is exact.
  const __m128 positionFactor =
      _mm_mul_ps(_mm_set_ps(0.0f, 1.0f / 511.0f / 4194304.0f, 1.0f / 1023.0f / 2097152.0f, 1.0f / 1023.0f / 2097152.0f),
                 _mm_set1_ps(weight * scale));
  // A delta byte of 127 is worth 2, enough to take a component from -1 to 1 at full weight.
  const __m128 normalFactor = _mm_set1_ps(2.0f / 127.0f * weight);
  const __m128 colourFactor = _mm_set1_ps(1.0f / 127.0f * weight);
  bool stopped = false;
  const uint8_t* next = model2_morph::Block(cursor, count, C ? 12 : 8, &stopped, [&](uint32_t v, const uint8_t* r) {
    float* t = reinterpret_cast<float*>(temporary + kStride * v);
    const uint32_t p = Load32(r);
    // x, y and z alone at the top of lanes 0-2, their low bits zero.
    const __m128i xy = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p << 21)),
                                          _mm_cvtsi32_si128(static_cast<int>((p << 10) & 0xFFE00000u)));
    const __m128i fields = _mm_unpacklo_epi64(xy, _mm_cvtsi32_si128(static_cast<int>(p & 0xFFC00000u)));
    _mm_store_ps(t, _mm_add_ps(_mm_load_ps(t), _mm_mul_ps(_mm_cvtepi32_ps(fields), positionFactor)));
    // The four signed bytes of the normal delta, lanes in the order
    // (b2, b1, b0, b3).
    const __m128i n8 = _mm_cvtsi32_si128(static_cast<int>(Load32(r + 4)));
    // Interleaving the bytes with themselves twice puts each one in the top byte of a lane, and
    // the arithmetic shift extends its sign: 0xFF becomes -1.
    const __m128i n32 = _mm_srai_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(n8, n8), _mm_unpacklo_epi8(n8, n8)), 24);
    const __m128 nd = _mm_cvtepi32_ps(_mm_shuffle_epi32(n32, _MM_SHUFFLE(3, 0, 1, 2)));
    _mm_store_ps(t + 4, _mm_add_ps(_mm_load_ps(t + 4), _mm_mul_ps(nd, normalFactor)));
    if (C) {
      const uint32_t c = Load32(r + 8);
      const __m128 cd = _mm_cvtepi32_ps(_mm_set_epi32(static_cast<int>(c >> 24), static_cast<int>((c >> 16) & 0xFF),
                                                      static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)));
      _mm_store_ps(t + 8, _mm_add_ps(_mm_load_ps(t + 8), _mm_mul_ps(cd, colourFactor)));
    }
  });
  // stopped is tested first, so an ordinary block does not use up the one message.
  if (stopped && !gMorphOverrunLogged.exchange(true)) {
    ModelsLog("Model2Skinning: a morph target's deltas pass its 256-vertex block; the target stops there");
  }
  return next;
}

template <int T, int C, int M>
void SkinTemporaryBody(uint8_t* destination, const uint8_t* temporary, uint32_t count, const float* current,
                       const float* previous, uint32_t paletteCount) {
  using L = Layout<0, T, C>;
  // Motion output puts the previous position in front of the current one, 12 bytes more a vertex.
  constexpr uint32_t kOut = L::kOutput + (M ? 12 : 0);
  for (uint32_t v = 0; v < count; ++v, temporary += L::kTemporary, destination += kOut) {
    const uint32_t bone = Load32(temporary + L::kTempBone);
    const __m128 position = _mm_load_ps(reinterpret_cast<const float*>(temporary));
    uint8_t* out = destination;
    // The previous position goes first: its 16-byte store runs into the current position, which
    // the next store rewrites. That one runs into the normal, which is written after it.
    if (M) {
      Store3Then(out, Transform(PaletteMatrix(previous, bone, paletteCount), position));
      out += 12;
    }
    const Matrix m = PaletteMatrix(current, bone, paletteCount);
    Store3Then(out, Transform(m, position));
    const __m128 normal = Rotate(m, _mm_load_ps(reinterpret_cast<const float*>(temporary + 16)));
    if (T == 0) {
      Store32(out + 12, EncodeDir(normal));
    } else {
      const __m128 tangent = DecodeDirRaw(Load32(temporary + L::kTempBone + 4));
      // Stores the normal and the first tangent together. KeepW restores the tangent's w, which
      // the rotation replaced with a value from the matrix.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12),
                       EncodeDirPair(normal, KeepW(RotateRaw(m, tangent), tangent)));
      if (T == 2) {
        const __m128 second = DecodeDirRaw(Load32(temporary + L::kTempBone + 8));
        Store32(out + 20, EncodeDir(KeepW(RotateRaw(m, second), second)));
      }
    }
    // The colour is packed again, as morphs may have changed it.
    if (C) Store32(out + 16 + 4 * T, EncodeColour(_mm_load_ps(reinterpret_cast<const float*>(temporary + 32))));
  }
}

template <int H, int T, int C, int M>
void SkinPackedBody(uint8_t* destination, const uint8_t* source, uint32_t count, const float* current,
                    const float* previous, uint32_t paletteCount) {
  using L = Layout<H, T, C>;
  constexpr uint32_t kOut = L::kOutput + (M ? 12 : 0);
  for (uint32_t v = 0; v < count; ++v, source += L::kSource, destination += kOut) {
    // Reads the source directly and gives the same output layout as the path through the
    // temporary, so a mesh may change between the two as its morph count goes to or from zero.
    const uint32_t bone = Load32(source);
    const __m128 position = H ? DecodeHalf4(source + 4) : LoadPosition3(source + 4);
    uint8_t* out = destination;
    if (M) {
      Store3Then(out, Transform(PaletteMatrix(previous, bone, paletteCount), position));
      out += 12;
    }
    const Matrix m = PaletteMatrix(current, bone, paletteCount);
    Store3Then(out, Transform(m, position));
    if (T == 0) {
      Store32(out + 12, EncodeDir(RotateRaw(m, DecodeDirRaw(Load32(source + 4 + L::kPosition)))));
    } else {
      // The normal and the first tangent are decoded, encoded and stored
      // together.
      __m128 packedNormal, tangent;
      DecodeDirPairRaw(source + 4 + L::kPosition, &packedNormal, &tangent);
      const __m128 normal = RotateRaw(m, packedNormal);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12),
                       EncodeDirPair(normal, KeepW(RotateRaw(m, tangent), tangent)));
      if (T == 2) {
        // 12 is the bone index, the normal and the first tangent; the second tangent follows them
        // and the position.
        const __m128 second = DecodeDirRaw(Load32(source + 12 + L::kPosition));
        Store32(out + 20, EncodeDir(KeepW(RotateRaw(m, second), second)));
      }
    }
    // Nothing has changed the colour on this path, so its four bytes are copied as they are.
    if (C) Store32(out + 16 + 4 * T, Load32(source + 8 + L::kPosition + 4 * T));
  }
}

// Indexed by colour + 2 x tangents + 6 x half positions: half positions with one tangent and
// colour are 1 + 2 + 6 = 9, DecodeBody<1, 1, 1>.
const DecodeKernel kDecode[12] = {
    DecodeBody<0, 0, 0>, DecodeBody<0, 0, 1>, DecodeBody<0, 1, 0>, DecodeBody<0, 1, 1>,
    DecodeBody<0, 2, 0>, DecodeBody<0, 2, 1>, DecodeBody<1, 0, 0>, DecodeBody<1, 0, 1>,
    DecodeBody<1, 1, 0>, DecodeBody<1, 1, 1>, DecodeBody<1, 2, 0>, DecodeBody<1, 2, 1>,
};
// Both tangent values use the same two members.
const MorphKernel kMorph[6] = {MorphBody<0>, MorphBody<1>, MorphBody<0>, MorphBody<1>, MorphBody<0>, MorphBody<1>};
// Here the 6 stands for motion instead of half positions.
const SkinTemporaryKernel kSkinTemporary[12] = {
    SkinTemporaryBody<0, 0, 0>, SkinTemporaryBody<0, 1, 0>, SkinTemporaryBody<1, 0, 0>, SkinTemporaryBody<1, 1, 0>,
    SkinTemporaryBody<2, 0, 0>, SkinTemporaryBody<2, 1, 0>, SkinTemporaryBody<0, 0, 1>, SkinTemporaryBody<0, 1, 1>,
    SkinTemporaryBody<1, 0, 1>, SkinTemporaryBody<1, 1, 1>, SkinTemporaryBody<2, 0, 1>, SkinTemporaryBody<2, 1, 1>,
};
// Adds both: 6 for motion and 12 for half positions. Index 22 is 4 + 6 + 12, two tangents without
// colour, SkinPackedBody<1, 2, 0, 1>.
const SkinPackedKernel kSkinPacked[24] = {
    SkinPackedBody<0, 0, 0, 0>, SkinPackedBody<0, 0, 1, 0>, SkinPackedBody<0, 1, 0, 0>, SkinPackedBody<0, 1, 1, 0>,
    SkinPackedBody<0, 2, 0, 0>, SkinPackedBody<0, 2, 1, 0>, SkinPackedBody<0, 0, 0, 1>, SkinPackedBody<0, 0, 1, 1>,
    SkinPackedBody<0, 1, 0, 1>, SkinPackedBody<0, 1, 1, 1>, SkinPackedBody<0, 2, 0, 1>, SkinPackedBody<0, 2, 1, 1>,
    SkinPackedBody<1, 0, 0, 0>, SkinPackedBody<1, 0, 1, 0>, SkinPackedBody<1, 1, 0, 0>, SkinPackedBody<1, 1, 1, 0>,
    SkinPackedBody<1, 2, 0, 0>, SkinPackedBody<1, 2, 1, 0>, SkinPackedBody<1, 0, 0, 1>, SkinPackedBody<1, 0, 1, 1>,
    SkinPackedBody<1, 1, 0, 1>, SkinPackedBody<1, 1, 1, 1>, SkinPackedBody<1, 2, 0, 1>, SkinPackedBody<1, 2, 1, 1>,
};

}  // namespace

// These four give access to single kernels by table index; an index past the table gives null,
// which the caller has to test.
DecodeKernel Decode(uint32_t index) { return index < 12 ? kDecode[index] : nullptr; }
MorphKernel Morph(uint32_t index) { return index < 6 ? kMorph[index] : nullptr; }
SkinTemporaryKernel SkinTemporary(uint32_t index) { return index < 12 ? kSkinTemporary[index] : nullptr; }
SkinPackedKernel SkinPacked(uint32_t index) { return index < 24 ? kSkinPacked[index] : nullptr; }

void DecodeDirection(uint32_t packed, float out[4]) { _mm_storeu_ps(out, DecodeDir(packed)); }
uint32_t EncodeDirection(const float value[4]) { return EncodeDir(_mm_loadu_ps(value)); }
float HalfToFloat(uint16_t half) {
  // DecodeHalf4 loads eight bytes, so the half is put into a zeroed buffer of that size. It
  // follows the same rules: subnormals become zero and infinities finite.
  uint8_t bytes[8] = {};
  std::memcpy(bytes, &half, 2);
  float f[4];
  _mm_storeu_ps(f, DecodeHalf4(bytes));
  return f[0];
}

void Run(Model2SkinningJob* job) {
  const omModel2_VertexFormat* f = job->format;
  if (f == nullptr || job->vertexCount == 0 || job->paletteCount == 0) return;
  // Kernels exist for up to two tangents, so a higher count is handled as two.
  const uint32_t t = f->TangentCount() > 2 ? 2 : f->TangentCount();
  const uint32_t c = f->HasColour() ? 1 : 0;
  const uint32_t h = f->HalfPositions() ? 1 : 0;
  // The previous palette decides both the kernel and, further down, the output stride; the two
  // must agree.
  const uint32_t motion = job->previousPalette != nullptr ? 1 : 0;
  const uint32_t morphs =
      job->morphCount > Model2SkinningJob::kMaxMorphs ? Model2SkinningJob::kMaxMorphs : job->morphCount;
  if (morphs == 0) {
    kSkinPacked[c + 2 * t + 6 * motion + 12 * h](job->destination, job->source, job->vertexCount, job->currentPalette,
                                                 job->previousPalette, job->paletteCount);
    return;
  }
  alignas(16) uint8_t temporary[Model2SkinningJob::kBlockVertices * 64];
  // The kernels advance their own copies of the pointers, so the loop has to step source and
  // destination itself.
  const uint32_t sourceStride = Model2SkinnedFormat(f->formatKey).source;
  const uint32_t outputStride =
      motion ? Model2SkinnedFormat(f->formatKey).outputMotion : Model2SkinnedFormat(f->formatKey).output;
  const uint8_t* source = job->source;
  uint8_t* destination = job->destination;
  uint32_t remaining = job->vertexCount;
  while (remaining > 0) {
    // The last block may be shorter: at 256 vertices a block, 600 vertices run as 256, 256 and 88.
    const uint32_t n = remaining < Model2SkinningJob::kBlockVertices ? remaining : Model2SkinningJob::kBlockVertices;
    kDecode[c + 2 * t + 6 * h](temporary, source, n);
    source += uint64_t{n} * sourceStride;
    for (uint32_t i = 0; i < morphs; ++i) {
      Model2MorphEntry& e = job->morphs[i];
      // The advanced cursor is stored in the job, so running the job again needs its cursors set
      // back first. A target has to be run for each block, even at weight 0, or its cursor falls
      // behind the vertices. Several targets add up in the same temporary.
      e.cursor = kMorph[c + 2 * t](temporary, n, e.cursor, e.weight, job->deltaScale);
    }
    kSkinTemporary[c + 2 * t + 6 * motion](destination, temporary, n, job->currentPalette, job->previousPalette,
                                           job->paletteCount);
    destination += uint64_t{n} * outputStride;
    remaining -= n;
  }
}

}  // namespace model2_skinning
