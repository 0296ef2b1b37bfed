/*
 * Searches for the BC6H encoding of a 4x4 block with the smallest squared error. For each table
 * mode the search ranks the partition shapes by a rough error from unquantised endpoints, then
 * refines the most promising quarter: quantise, assign indices, check that the deltas fit, adjust
 * the endpoints and write the block if it beats the best so far. The block writer turns the layout
 * strings into a bit list and emits the header bit by bit, followed by the indices. Colours are
 * compared as half-float bit patterns read as integers, and endpoints pass between absolute and
 * delta form, so the order of the conversion calls matters.
 */
#include "src/core/blockcodec/bc6h_encoder.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "src/core/blockcodec/bptc_common.h"
#include "src/core/blockcodec/colour_block_encoder.h"

namespace blockcodec {

// Rows hold the mode code, region count, delta flag, index bits, base endpoint bits and the delta
// bits for red, green and blue. Everywhere else a mode is the row number, not the code: row 10 has
// code 0x03. The rows must stay in step with kLayouts.
const Bc6hModeInfo kBc6hModes[14] = {
    {0x00, 2, true, 3, 10, {5, 5, 5}}, {0x01, 2, true, 3, 7, {6, 6, 6}},      {0x02, 2, true, 3, 11, {5, 4, 4}},
    {0x06, 2, true, 3, 11, {4, 5, 4}}, {0x0A, 2, true, 3, 11, {4, 4, 5}},     {0x0E, 2, true, 3, 9, {5, 5, 5}},
    {0x12, 2, true, 3, 8, {6, 5, 5}},  {0x16, 2, true, 3, 8, {5, 6, 5}},      {0x1A, 2, true, 3, 8, {5, 5, 6}},
    {0x1E, 2, false, 3, 6, {6, 6, 6}}, {0x03, 1, false, 4, 10, {10, 10, 10}}, {0x07, 1, true, 4, 11, {9, 9, 9}},
    {0x0B, 1, true, 4, 12, {8, 8, 8}}, {0x0F, 1, true, 4, 16, {4, 4, 4}},
};

namespace {

// Bit pattern of the largest finite half, 65504; the next pattern, 0x7C00, is infinity.
constexpr int32_t kHalfMax = 0x7BFF;

// The published header layout of each mode, least significant bit first:
// m is the mode code, rK gK bK the channels of endpoint K (A0, B0, A1, B1);
// v[a:b] moves bits b, b +/- 1, ... a. Two-region modes end with the 5-bit
// shape.
const char* const kLayouts[14] = {
    "m[1:0],g2[4],b2[4],b3[4],r0[9:0],g0[9:0],b0[9:0],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],g3[3:0],b1[4:0],"
    "b3[1],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]",
    "m[1:0],g2[5],g3[4],g3[5],r0[6:0],b3[0],b3[1],b2[4],g0[6:0],b2[5],b3[2],g2[4],b0[6:0],b3[3],b3[5],b3[4],"
    "r1[5:0],g2[3:0],g1[5:0],g3[3:0],b1[5:0],b2[3:0],r2[5:0],r3[5:0]",
    "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[4:0],r0[10],g2[3:0],g1[3:0],g0[10],b3[0],g3[3:0],b1[3:0],b0[10],b3[1],"
    "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]",
    "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10],g3[4],g2[3:0],g1[4:0],g0[10],g3[3:0],b1[3:0],b0[10],b3[1],"
    "b2[3:0],r2[3:0],b3[0],b3[2],r3[3:0],g2[4],b3[3]",
    "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10],b2[4],g2[3:0],g1[3:0],g0[10],b3[0],g3[3:0],b1[4:0],b0[10],"
    "b2[3:0],r2[3:0],b3[1],b3[2],r3[3:0],b3[4],b3[3]",
    "m[4:0],r0[8:0],b2[4],g0[8:0],g2[4],b0[8:0],b3[4],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],g3[3:0],b1[4:0],"
    "b3[1],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]",
    "m[4:0],r0[7:0],g3[4],b2[4],g0[7:0],b3[2],g2[4],b0[7:0],b3[3],b3[4],r1[5:0],g2[3:0],g1[4:0],b3[0],"
    "g3[3:0],b1[4:0],b3[1],b2[3:0],r2[5:0],r3[5:0]",
    "m[4:0],r0[7:0],b3[0],b2[4],g0[7:0],g2[5],g2[4],b0[7:0],g3[5],b3[4],r1[4:0],g3[4],g2[3:0],g1[5:0],"
    "g3[3:0],b1[4:0],b3[1],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]",
    "m[4:0],r0[7:0],b3[1],b2[4],g0[7:0],b2[5],g2[4],b0[7:0],b3[5],b3[4],r1[4:0],g3[4],g2[3:0],g1[4:0],"
    "b3[0],g3[3:0],b1[5:0],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]",
    "m[4:0],r0[5:0],g3[4],b3[0],b3[1],b2[4],g0[5:0],g2[5],b2[5],b3[2],g2[4],b0[5:0],g3[5],b3[3],b3[5],b3[4],"
    "r1[5:0],g2[3:0],g1[5:0],g3[3:0],b1[5:0],b2[3:0],r2[5:0],r3[5:0]",
    "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[9:0],g1[9:0],b1[9:0]",
    "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[8:0],r0[10],g1[8:0],g0[10],b1[8:0],b0[10]",
    "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[7:0],r0[10:11],g1[7:0],g0[10:11],b1[7:0],b0[10:11]",
    "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10:15],g1[3:0],g0[10:15],b1[3:0],b0[10:15]",
};

// One header bit: its variable (0-11 endpoint channel 3 x K + c, 12 the
// mode code, 13 the shape) and the bit of it.
struct HeaderBit {
  uint8_t variable;
  uint8_t bit;
};

// 82 entries is the two-region maximum: 77 layout bits plus 5 shape bits, which with 46 index bits
// fills 128. One-region headers take 65 bits and leave 63 for indices.
struct Layout {
  HeaderBit bits[82];
  uint32_t count;
};

// Expands a layout string into single bits in stream order. It does no syntax checking, so a
// malformed string in kLayouts would be misread or run past the array.
Layout ParseLayout(uint32_t mode) {
  Layout layout{};
  const char* p = kLayouts[mode];
  while (*p != 0) {
    uint8_t variable;
    if (*p == 'm') {
      variable = 12;
      ++p;
    } else {
      const int channel = *p == 'r' ? 0 : *p == 'g' ? 1 : 2;
      // For example "b3" gives 3 * 3 + 2 = 11; the writer splits it again with / 3 and % 3.
      variable = static_cast<uint8_t>(3 * (p[1] - '0') + channel);
      p += 2;
    }
    ++p;  // '['
    const int a = static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10));
    // A field without a colon, such as g2[4], is a range of one bit.
    int b = a;
    if (*p == ':') b = static_cast<int>(std::strtol(p + 1, const_cast<char**>(&p), 10));
    ++p;  // ']'
    if (*p == ',') ++p;
    // The second number is emitted first. r1[4:0] yields bits 0 to 4, while r0[10:11] yields 11
    // and then 10, the reversed order some modes use for their high base bits.
    const int step = a >= b ? 1 : -1;
    for (int bit = b;; bit += step) {
      layout.bits[layout.count++] = {variable, static_cast<uint8_t>(bit)};
      // Tested after the store so that the end bit is included whichever way the range runs.
      if (bit == a) break;
    }
  }
  if (kBc6hModes[mode].regions == 2) {
    for (uint8_t bit = 0; bit < 5; ++bit) layout.bits[layout.count++] = {13, bit};
  }
  return layout;
}

const Layout& LayoutOf(uint32_t mode) {
  // Parsed once on first use; initialisation of a local static is thread-safe, and the list is
  // only read afterwards.
  static const std::vector<Layout> layouts = [] {
    std::vector<Layout> all;
    for (uint32_t m = 0; m < 14; ++m) all.push_back(ParseLayout(m));
    return all;
  }();
  return layouts[mode];
}

int32_t& Channel(IntColour& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }
int32_t Channel(const IntColour& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

// Bits an endpoint channel value needs.
int BitsNeeded(int32_t v, bool asSigned) {
  if (v == 0) return 0;
  if (v > 0) {
    int n = 0;
    while ((v >> n) != 0) ++n;
    // The extra bit is the sign: 5 needs 3 bits unsigned but 4 signed.
    return n + (asSigned ? 1 : 0);
  }
  // Two's complement is asymmetric: -16 takes 4 halvings to reach -1 and so fits in 5 bits, while
  // +16 needs 6. Zero and -1 need 0 and 1 bits.
  int halvings = 0;
  while (v < -1) v >>= 1, ++halvings;
  return halvings + 1;
}

// State of one block's search. mode_ and info_ name the mode being tried and rough_ holds its
// starting endpoints, so the helpers give meaningful results only while Run is iterating.
class Bc6hSearch {
 public:
  // Keeps a pointer to the caller's pixels for the endpoint fit, so they must outlive the search.
  // The integer copies serve every error measurement.
  Bc6hSearch(const BlockPixel pixels[16], bool isSigned) : signed_(isSigned), floats_(pixels) {
    for (int i = 0; i < 16; ++i) {
      colours_[i] = {Bc6hInteger(pixels[i].r, isSigned), Bc6hInteger(pixels[i].g, isSigned),
                     Bc6hInteger(pixels[i].b, isSigned)};
    }
  }

  float Run(uint8_t out[16]) {
    best_ = FLT_MAX;
    std::memset(out, 0, 16);
    out_ = out;
    // An exact match ends the search, since no later mode can improve on zero.
    for (uint32_t m = 0; m < 14 && best_ > 0.0f; ++m) {
      mode_ = m;
      info_ = &kBc6hModes[m];
      const uint32_t shapes = info_->regions == 2 ? 32 : 1;
      // Two-region modes refine 8 of 32 shapes; a one-region mode has the single shape 0, and the
      // maximum keeps 32 / 4 style rounding from giving it none.
      const uint32_t items = std::max(1u, shapes / 4);
      float errors[32];
      uint32_t order[32];
      for (uint32_t shape = 0; shape < shapes; ++shape) {
        errors[shape] = RoughError(shape);
        order[shape] = shape;
      }
      // Partial selection sort: only the first items places need to be in order, as the rest are
      // never refined.
      for (uint32_t i = 0; i < items; ++i) {
        for (uint32_t j = i + 1; j < shapes; ++j) {
          if (errors[i] > errors[j]) {
            std::swap(errors[i], errors[j]);
            std::swap(order[i], order[j]);
          }
        }
      }
      for (uint32_t i = 0; i < items && best_ > 0.0f; ++i) Refine(order[i]);
    }
    return best_;
  }

 private:
  uint32_t Region(uint32_t shape, uint32_t pixel) const {
    return info_->regions == 2 ? PartitionSubset(2, shape, pixel) : 0;
  }
  // Endpoint 0 is the base and is stored at full width; the others shrink to the delta width in
  // delta modes.
  int Precision(int endpoint, int channel) const {
    return endpoint == 0 || !info_->deltas ? info_->endpointBits : info_->deltaBits[channel];
  }

  IntColour Limit(const float v[3]) const {
    IntColour c;
    for (int k = 0; k < 3; ++k) {
      const int32_t i = Bc6hInteger(v[k], signed_);
      Channel(c, k) = std::clamp(i, signed_ ? -kHalfMax : 0, kHalfMax);
    }
    return c;
  }

  // Squared distance between half bit patterns. Because these grow roughly with the logarithm of
  // the value, dark and bright errors weigh by proportion rather than by absolute size.
  static float Distance(const IntColour& a, const IntColour& b) {
    float d = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const float e = static_cast<float>(Channel(a, k) - Channel(b, k));
      d += e * e;
    }
    return d;
  }

  // Index of the nearest palette entry, walking from entry 0.
  static float Nearest(const IntColour& pixel, const IntColour* palette, int count, uint8_t* index) {
    float best = Distance(pixel, palette[0]);
    int chosen = 0;
    for (int k = 1; k < count && best != 0.0f; ++k) {
      const float d = Distance(pixel, palette[k]);
      // Palette entries lie in order along a line, so once the distance rises it will not fall
      // again. Equal distances continue the walk but keep the lower index.
      if (d > best) break;
      if (d < best) best = d, chosen = k;
    }
    *index = static_cast<uint8_t>(chosen);
    return best;
  }

  // Estimates a shape's error before endpoint quantisation, and leaves the endpoints in rough_ for
  // Refine. It must therefore run for the current mode before that shape is refined.
  float RoughError(uint32_t shape) {
    float total = 0.0f;
    for (uint32_t region = 0; region < info_->regions; ++region) {
      uint8_t members[16];
      uint32_t n = 0;
      for (uint32_t i = 0; i < 16; ++i) {
        if (Region(shape, i) == region) members[n++] = static_cast<uint8_t>(i);
      }
      IntColour& a = rough_[shape][2 * region];
      IntColour& b = rough_[shape][2 * region + 1];
      if (n == 0) {
        a = b = {};
        continue;
      }
      // One or two pixels serve as the endpoints themselves and add no error; with one pixel both
      // ends are the same.
      if (n <= 2) {
        // Limited like fitted endpoints, so the quantised ends stay in the
        // mode's bits.
        a = colours_[members[0]];
        b = colours_[members[n - 1]];
        for (IntColour* e : {&a, &b}) {
          for (int k = 0; k < 3; ++k) Channel(*e, k) = std::clamp(Channel(*e, k), signed_ ? -kHalfMax : 0, kHalfMax);
        }
        continue;
      }
      float x[3], y[3];
      FitSubsetEndpointsRGB(floats_, members, n, x, y);
      a = Limit(x);
      b = Limit(y);
      const uint8_t* w = InterpolationWeights(info_->indexBits);
      const int count = 1 << info_->indexBits;
      IntColour palette[16];
      for (int k = 0; k < count; ++k) {
        for (int c = 0; c < 3; ++c) {
          // Weights are in 64ths, so adding 32 before the shift rounds to nearest.
          Channel(palette[k], c) = (Channel(a, c) * (64 - w[k]) + Channel(b, c) * w[k] + 32) >> 6;
        }
      }
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t index;
        total += Nearest(colours_[members[i]], palette, count, &index);
      }
    }
    return total;
  }

  // Widens a quantised endpoint to the interpolation range. Unsigned with 10 bits, 512 becomes
  // 32800 and the top code 1023 maps to exactly 0xFFFF. Signed values are widened by magnitude, so
  // 511 and -511 give plus and minus 0x7FFF.
  int32_t Unquantise(int32_t x, int bits) const {
    if (!signed_) {
      if (bits >= 15 || x == 0) return x;
      if (x == (1 << bits) - 1) return 0xFFFF;
      return ((x << 15) + 0x4000) >> (bits - 1);
    }
    if (bits >= 16) return x;
    const bool negative = x < 0;
    if (negative) x = -x;
    int32_t u;
    if (x == 0) {
      u = 0;
    } else if (x >= (1 << (bits - 1)) - 1) {
      u = 0x7FFF;
    } else {
      u = ((x << 15) + 0x4000) >> (bits - 1);
    }
    return negative ? -u : u;
  }

  // Scales the interpolated value back to the finite half range: unsigned 0xFFFF * 31 >> 6 and
  // signed 0x7FFF * 31 >> 5 both give 0x7BFF. Negatives are shifted as magnitudes, to round
  // towards zero.
  int32_t Finish(int32_t c) const {
    if (!signed_) return (c * 31) >> 6;
    return c < 0 ? -(((-c) * 31) >> 5) : (c * 31) >> 5;
  }

  // Rebuilds the colours a decoder would produce, so the endpoints must be absolute, not deltas.
  // Interpolation happens between unquantising and the final scaling.
  void Palette(const IntColour& a, const IntColour& b, IntColour* palette) const {
    const uint8_t* w = InterpolationWeights(info_->indexBits);
    for (int k = 0; k < (1 << info_->indexBits); ++k) {
      for (int c = 0; c < 3; ++c) {
        const int32_t ua = Unquantise(Channel(a, c), info_->endpointBits);
        const int32_t ub = Unquantise(Channel(b, c), info_->endpointBits);
        Channel(palette[k], c) = Finish((ua * (64 - w[k]) + ub * w[k] + 32) >> 6);
      }
    }
  }

  float RegionError(uint32_t shape, uint32_t region, const IntColour& a, const IntColour& b) const {
    IntColour palette[16];
    Palette(a, b, palette);
    float total = 0.0f;
    for (uint32_t i = 0; i < 16; ++i) {
      if (Region(shape, i) != region) continue;
      uint8_t index;
      total += Nearest(colours_[i], palette, 1 << info_->indexBits, &index);
    }
    return total;
  }

  // Picks the nearest index for each pixel, then orders each region's endpoints so that its anchor
  // index has a clear top bit, which the block does not store. This may swap endpoint 0, the delta
  // base, so it has to run before TakeDeltas.
  void AssignIndices(uint32_t shape, IntColour e[4], uint8_t indices[16], float errors[2]) const {
    IntColour palettes[2][16];
    for (uint32_t r = 0; r < info_->regions; ++r) Palette(e[2 * r], e[2 * r + 1], palettes[r]);
    // The second error stays zero in one-region modes, which lets Refine add both without a check.
    errors[0] = errors[1] = 0.0f;
    const int count = 1 << info_->indexBits;
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t r = Region(shape, i);
      errors[r] += Nearest(colours_[i], palettes[r], count, &indices[i]);
    }
    for (uint32_t r = 0; r < info_->regions; ++r) {
      const uint32_t anchor = AnchorPixel(info_->regions, shape, r);
      if ((indices[anchor] & (count >> 1)) == 0) continue;
      // The weights are symmetric, so swapping the ends and mirroring the indices leaves the
      // colours unchanged: with 3-bit indices an anchor of 5 becomes 2.
      std::swap(e[2 * r], e[2 * r + 1]);
      for (uint32_t i = 0; i < 16; ++i) {
        if (Region(shape, i) == r) indices[i] = static_cast<uint8_t>(count - 1 - indices[i]);
      }
    }
  }

  // Expects the form that will be stored, after TakeDeltas. Deltas count as signed even in the
  // unsigned format; the base follows the format.
  bool Fits(const IntColour e[4]) const {
    const int endpoints = info_->regions == 2 ? 4 : 2;
    for (int k = 0; k < endpoints; ++k) {
      const bool asSigned = k == 0 ? signed_ : signed_ || info_->deltas;
      for (int c = 0; c < 3; ++c) {
        if (BitsNeeded(Channel(e[k], c), asSigned) > Precision(k, c)) return false;
      }
    }
    return true;
  }

  void TakeDeltas(IntColour e[4]) const {
    if (!info_->deltas) return;
    // All deltas are against endpoint 0, including those of the second region. In one-region modes
    // slots 2 and 3 change as well, but neither Fits nor the layouts read them.
    for (int k = 1; k < 4; ++k) {
      for (int c = 0; c < 3; ++c) Channel(e[k], c) -= Channel(e[0], c);
    }
  }

  void UndoDeltas(IntColour e[4]) const {
    if (!info_->deltas) return;
    const int p = info_->endpointBits;
    for (int k = 1; k < 4; ++k) {
      for (int c = 0; c < 3; ++c) {
        // Wraps the sum to the base width, as decoding does, and then extends the sign for the
        // signed format. Deltas that passed Fits return to their original values.
        int32_t v = (Channel(e[k], c) + Channel(e[0], c)) & ((1 << p) - 1);
        if (signed_ && (v & (1 << (p - 1))) != 0) v -= 1 << p;
        Channel(e[k], c) = v;
      }
    }
  }

  // Moves one channel of one endpoint by halving steps, from half the range down to 1, and keeps a
  // move only if it beats the error passed in. The pair is changed in place; an unchanged return
  // value means no improvement.
  float Perturb(uint32_t shape, uint32_t region, IntColour pair[2], int channel, int which, float best) const {
    const int p = info_->endpointBits;
    const int32_t top = (1 << p) - 1;
    int32_t& value = Channel(pair[which], channel);
    for (int32_t step = 1 << (p - 1); step >= 1; step >>= 1) {
      const int32_t start = value;
      int32_t chosen = 0;
      for (int sign : {-1, 1}) {
        const int32_t candidate = start + sign * step;
        if (candidate < 0 || candidate > top) continue;
        value = candidate;
        const float e = RegionError(shape, region, pair[0], pair[1]);
        if (e < best) best = e, chosen = sign * step;
      }
      // The trials leave the last candidate in value, so it is reset here to the best move, or to
      // the start if neither direction helped.
      value = start + chosen;
    }
    return best;
  }

  // Improves a region channel by channel. It first tries moving either end alone and keeps the
  // better result, then alternates between the ends. Delta limits are ignored here, so the caller
  // must check the result with Fits.
  void Optimise(uint32_t shape, uint32_t region, IntColour pair[2], float error) const {
    for (int c = 0; c < 3; ++c) {
      IntColour byA[2] = {pair[0], pair[1]}, byB[2] = {pair[0], pair[1]};
      const float eA = Perturb(shape, region, byA, c, 0, error);
      const float eB = Perturb(shape, region, byB, c, 1, error);
      int next;
      if (eA < eB) {
        if (eA >= error) continue;
        Channel(pair[0], c) = Channel(byA[0], c);
        error = eA;
        next = 1;
      } else {
        if (eB >= error) continue;
        Channel(pair[1], c) = Channel(byB[1], c);
        error = eB;
        next = 0;
      }
      for (;;) {
        IntColour moved[2] = {pair[0], pair[1]};
        const float e = Perturb(shape, region, moved, c, next, error);
        // Every further round must strictly lower the error, which guarantees that the loop ends.
        if (!(e < error)) break;
        Channel(pair[next], c) = Channel(moved[next], c);
        error = e;
        next ^= 1;
      }
    }
  }

  // Quantises the rough endpoints of one shape, optimises them and writes the block if it beats
  // best_. Should the optimised endpoints not fit or not help, the initial ones still compete.
  void Refine(uint32_t shape) {
    IntColour initial[4] = {};
    const int p = info_->endpointBits;
    for (int k = 0; k < 2 * info_->regions; ++k) {
      for (int c = 0; c < 3; ++c) {
        const int32_t v = Channel(rough_[shape][k], c);
        int32_t q;
        if (!signed_) {
          // Dividing by 0x7C00, one above the largest input, keeps the result within p bits: with
          // p = 10, 0x7BFF gives 1023, not 1024.
          q = p > 14 ? v : (v << p) / 0x7C00;
        } else if (p < 16) {
          q = (v < 0 ? -1 : 1) * ((std::abs(v) << (p - 1)) / 0x7C00);
        } else {
          q = v;
        }
        Channel(initial[k], c) = q;
      }
    }
    uint8_t initialIndices[16], optimisedIndices[16];
    float initialErrors[2], optimisedErrors[2];
    AssignIndices(shape, initial, initialIndices, initialErrors);
    // Deltas are taken just to test the widths, then undone, since optimisation and palettes work
    // on absolute endpoints. A shape whose starting deltas are too wide is dropped without
    // optimisation.
    TakeDeltas(initial);
    if (!Fits(initial)) return;
    UndoDeltas(initial);
    IntColour optimised[4];
    std::memcpy(optimised, initial, sizeof(initial));
    for (uint32_t r = 0; r < info_->regions; ++r) Optimise(shape, r, &optimised[2 * r], initialErrors[r]);
    // Moved endpoints change the nearest entries and may change which anchors need a swap, so
    // indices and errors are computed afresh.
    AssignIndices(shape, optimised, optimisedIndices, optimisedErrors);
    const float initialTotal = initialErrors[0] + initialErrors[1];
    const float optimisedTotal = optimisedErrors[0] + optimisedErrors[1];
    TakeDeltas(optimised);
    if (Fits(optimised) && optimisedTotal < initialTotal && optimisedTotal < best_) {
      best_ = optimisedTotal;
      WriteBC6HBlock(out_, mode_, shape, optimised, optimisedIndices);
    } else if (initialTotal < best_) {
      // The initial endpoints were returned to absolute form above; the writer needs deltas.
      TakeDeltas(initial);
      best_ = initialTotal;
      WriteBC6HBlock(out_, mode_, shape, initial, initialIndices);
    }
  }

  bool signed_;
  const BlockPixel* floats_;
  IntColour colours_[16];
  // Indexed by shape, then 2 * region + end; overwritten for every mode.
  IntColour rough_[32][4];
  uint32_t mode_ = 0;
  const Bc6hModeInfo* info_ = nullptr;
  float best_ = FLT_MAX;
  uint8_t* out_ = nullptr;
};

}  // namespace

// Maps a channel to its half bit pattern as a signed integer: 1.0 gives 0x3C00, and -1.0 gives
// -0x3C00, or 0 in the unsigned format. The cap keeps infinity and NaN patterns out.
int32_t Bc6hInteger(float value, bool isSigned) {
  const uint16_t half = FloatToHalf(Sanitise(value, -65504.0f, 65504.0f));
  const int32_t magnitude = std::min<int32_t>(half & 0x7FFF, kHalfMax);
  if ((half & 0x8000) == 0) return magnitude;
  return isSigned ? -magnitude : 0;
}

// Takes the table row as mode, endpoints already in delta form for delta modes, and indices whose
// anchor entries have a clear top bit.
void WriteBC6HBlock(uint8_t block[16], uint32_t mode, uint32_t shape, const IntColour endpoints[4],
                    const uint8_t indices[16]) {
  const Bc6hModeInfo& info = kBc6hModes[mode];
  const Layout& layout = LayoutOf(mode);
  std::memset(block, 0, 16);
  uint32_t at = 0;
  for (uint32_t i = 0; i < layout.count; ++i) {
    const HeaderBit& h = layout.bits[i];
    uint32_t value;
    if (h.variable == 12) {
      value = info.code;
    } else if (h.variable == 13) {
      value = shape;
    } else {
      // The conversion keeps the two's complement bits, of which the layout picks the low ones: a
      // delta of -3 in 5 bits is stored as 11101.
      value = static_cast<uint32_t>(Channel(endpoints[h.variable / 3], h.variable % 3));
    }
    WriteBits(block, &at, 1, (value >> h.bit) & 1u);
  }
  for (uint32_t i = 0; i < 16; ++i) {
    // Pixel 0 anchors the first region. Each anchor index is written one bit short, giving 46
    // index bits with two regions and 63 with one.
    bool anchor = i == 0;
    if (info.regions == 2) anchor = anchor || AnchorPixel(2, shape, 1) == i;
    WriteBits(block, &at, info.indexBits - (anchor ? 1u : 0u), indices[i]);
  }
}

// Returns the summed squared error in half bit-pattern units, zero for an exact match.
float EncodeBC6HBlock(uint8_t block[16], bool isSigned, const BlockPixel pixels[16]) {
  Bc6hSearch search(pixels, isSigned);
  return search.Run(block);
}

}  // namespace blockcodec
