#include "src/core/blockcodec/bc7_encoder.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <utility>

#include "src/core/blockcodec/bptc_common.h"
#include "src/core/blockcodec/colour_block_encoder.h"

namespace blockcodec {

const Bc7ModeInfo kBc7Modes[8] = {
    {2, 4, 6, 0, 0, 3, 0, 4, 0, 5, 0}, {1, 6, 2, 0, 0, 3, 0, 6, 0, 7, 0}, {2, 6, 0, 0, 0, 2, 0, 5, 0, 5, 0},
    {1, 6, 4, 0, 0, 2, 0, 7, 0, 8, 0}, {0, 0, 0, 2, 1, 2, 3, 5, 6, 5, 6}, {0, 0, 0, 2, 0, 2, 2, 7, 8, 7, 8},
    {0, 0, 2, 0, 0, 4, 0, 7, 7, 8, 8}, {1, 6, 4, 0, 0, 2, 0, 5, 5, 6, 6},
};

uint8_t Bc7Byte(float value) {
  return static_cast<uint8_t>(static_cast<int>(std::clamp(Sanitise(value, 0.0f, 1.0f) * 255.0f + 0.01f, 0.0f, 255.0f)));
}

namespace {

struct Endpoints {
  int a[4];
  int b[4];
};

struct Indices {
  uint8_t colour[16];
  uint8_t alpha[16];
};

int Expand(int value, int precision) {
  if (precision == 0) return 255;
  const int v = value << (8 - precision);
  return v | (v >> precision);
}

class Bc7Search {
 public:
  Bc7Search(const BlockPixel pixels[16]) : floats_(pixels) {
    for (int i = 0; i < 16; ++i) {
      bytes_[i][0] = Bc7Byte(pixels[i].r);
      bytes_[i][1] = Bc7Byte(pixels[i].g);
      bytes_[i][2] = Bc7Byte(pixels[i].b);
      bytes_[i][3] = Bc7Byte(pixels[i].a);
    }
  }

  float Run(uint8_t out[16]) {
    float best = FLT_MAX;
    uint8_t bestBlock[16] = {};
    for (uint32_t m = 0; m < 8 && best > 0.0f; ++m) {
      mode_ = m;
      info_ = &kBc7Modes[m];
      subsets_ = info_->subsetsMinusOne + 1u;
      const uint32_t shapes = 1u << info_->partitionBits;
      const uint32_t items = std::max(1u, shapes / 4);
      for (uint32_t r = 0; r < (1u << info_->rotationBits) && best > 0.0f; ++r) {
        Rotate(r);
        rotation_ = r;
        for (uint32_t s = 0; s < (1u << info_->indexSelectionBits) && best > 0.0f; ++s) {
          selection_ = s;
          colourIndexBits_ = s == 0 ? info_->indexBits : info_->secondIndexBits;
          alphaIndexBits_ = info_->secondIndexBits == 0 ? 0 : s == 0 ? info_->secondIndexBits : info_->indexBits;
          float errors[64];
          uint32_t order[64];
          for (uint32_t shape = 0; shape < shapes; ++shape) {
            errors[shape] = RoughError(shape);
            order[shape] = shape;
          }
          for (uint32_t i = 0; i < items; ++i) {
            for (uint32_t j = i + 1; j < shapes; ++j) {
              if (errors[j] < errors[i]) {
                std::swap(errors[i], errors[j]);
                std::swap(order[i], order[j]);
              }
            }
          }
          for (uint32_t i = 0; i < items && best > 0.0f; ++i) {
            uint8_t block[16];
            const float e = Refine(order[i], block);
            if (e < best) {
              best = e;
              std::memcpy(bestBlock, block, 16);
            }
          }
        }
        Rotate(r);
      }
    }
    std::memcpy(out, bestBlock, 16);
    return best;
  }

 private:
  bool SeparateAlpha() const { return info_->secondIndexBits != 0; }
  int Precision(int channel) const { return channel < 3 ? info_->colourPrecision : info_->alphaPrecision; }

  // Rotation r swaps channel r - 1 with alpha (its own inverse).
  void Rotate(uint32_t r) {
    if (r == 0) return;
    for (auto& p : bytes_) std::swap(p[r - 1], p[3]);
  }

  // The palettes of one pair of byte endpoints.
  struct Palette {
    int colour[16][4];
    int alpha[16];
    int colourCount, alphaCount;
  };
  void MakePalette(const int e0[4], const int e1[4], Palette* p) const {
    const uint8_t* cw = InterpolationWeights(colourIndexBits_);
    p->colourCount = 1 << colourIndexBits_;
    for (int k = 0; k < p->colourCount; ++k) {
      for (int c = 0; c < 4; ++c) p->colour[k][c] = (e0[c] * (64 - cw[k]) + e1[c] * cw[k] + 32) >> 6;
    }
    p->alphaCount = 0;
    if (SeparateAlpha()) {
      const uint8_t* aw = InterpolationWeights(alphaIndexBits_);
      p->alphaCount = 1 << alphaIndexBits_;
      for (int k = 0; k < p->alphaCount; ++k) p->alpha[k] = (e0[3] * (64 - aw[k]) + e1[3] * aw[k] + 32) >> 6;
    }
  }

  // Error of one pixel against a palette, with its best indices.
  float PixelError(const uint8_t* px, const Palette& p, uint8_t* colourIndex, uint8_t* alphaIndex) const {
    const int channels = SeparateAlpha() ? 3 : 4;
    auto colourDistance = [&](int k) {
      int d = 0;
      for (int c = 0; c < channels; ++c) d += (p.colour[k][c] - px[c]) * (p.colour[k][c] - px[c]);
      return d;
    };
    int best = colourDistance(0), index = 0;
    for (int k = 1; k < p.colourCount && best != 0; ++k) {
      const int d = colourDistance(k);
      if (d > best) break;
      if (d < best) best = d, index = k;
    }
    *colourIndex = static_cast<uint8_t>(index);
    if (!SeparateAlpha()) {
      *alphaIndex = 0;
      return static_cast<float>(best);
    }
    int bestAlpha = (p.alpha[0] - px[3]) * (p.alpha[0] - px[3]), alpha = 0;
    for (int k = 1; k < p.alphaCount && bestAlpha != 0; ++k) {
      const int d = (p.alpha[k] - px[3]) * (p.alpha[k] - px[3]);
      if (d > bestAlpha) break;
      if (d < bestAlpha) bestAlpha = d, alpha = k;
    }
    *alphaIndex = static_cast<uint8_t>(alpha);
    return static_cast<float>(best + bestAlpha);
  }

  void Gather(uint32_t shape) {
    for (uint32_t s = 0; s < 3; ++s) counts_[s] = 0;
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t s = PartitionSubset(subsets_, shape, i);
      members_[s][counts_[s]++] = static_cast<uint8_t>(i);
    }
  }

  float RoughError(uint32_t shape) {
    Gather(shape);
    float total = 0.0f;
    for (uint32_t s = 0; s < subsets_; ++s) {
      Endpoints& e = rough_[shape][s];
      const uint32_t n = counts_[s];
      if (n == 0) {
        e = {};
        continue;
      }
      if (n <= 2) {
        for (int c = 0; c < 4; ++c) e.a[c] = bytes_[members_[s][0]][c], e.b[c] = bytes_[members_[s][n - 1]][c];
      } else if (SeparateAlpha()) {
        float x[3], y[3];
        FitSubsetEndpointsRGB(floats_, members_[s], n, x, y);
        for (int c = 0; c < 3; ++c) {
          e.a[c] = static_cast<int>(std::clamp(x[c], 0.0f, 1.0f) * 255.0f + 0.01f);
          e.b[c] = static_cast<int>(std::clamp(y[c], 0.0f, 1.0f) * 255.0f + 0.01f);
        }
        e.a[3] = 255, e.b[3] = 0;
        for (uint32_t i = 0; i < n; ++i) {
          e.a[3] = std::min<int>(e.a[3], bytes_[members_[s][i]][3]);
          e.b[3] = std::max<int>(e.b[3], bytes_[members_[s][i]][3]);
        }
      } else {
        float x[4], y[4];
        FitSubsetEndpointsRGBA(floats_, members_[s], n, x, y);
        for (int c = 0; c < 4; ++c) {
          e.a[c] = static_cast<int>(std::clamp(x[c], 0.0f, 1.0f) * 255.0f + 0.01f);
          e.b[c] = static_cast<int>(std::clamp(y[c], 0.0f, 1.0f) * 255.0f + 0.01f);
        }
      }
      Palette p;
      MakePalette(e.a, e.b, &p);
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t ci, ai;
        total += PixelError(bytes_[members_[s][i]], p, &ci, &ai);
      }
    }
    return total;
  }

  // The subset's error with the pair expanded from the mode's precisions;
  // FLT_MAX once the sum exceeds bound.
  float SubsetError(uint32_t s, const Endpoints& e, float bound) const {
    int e0[4], e1[4];
    for (int c = 0; c < 4; ++c) e0[c] = Expand(e.a[c], Precision(c)), e1[c] = Expand(e.b[c], Precision(c));
    Palette p;
    MakePalette(e0, e1, &p);
    float total = 0.0f;
    for (uint32_t i = 0; i < counts_[s]; ++i) {
      uint8_t ci, ai;
      total += PixelError(bytes_[members_[s][i]], p, &ci, &ai);
      if (total > bound) return FLT_MAX;
    }
    return total;
  }

  // Which p-bit each endpoint value's low bit belongs to.
  uint32_t PBitOf(uint32_t subset, uint32_t endpoint) const {
    return ((2 * subset + endpoint) * info_->pBits) / (2 * subsets_);
  }

  // Endpoints with p-bits share their low bits by a vote of the values that
  // carry them, as the block stores them; the pair is made to agree with what
  // will be written, so its error is the written block's error.
  void ResolvePBits(Endpoints pairs[3]) const {
    if (info_->pBits == 0) return;
    int ones[6] = {}, votes[6] = {};
    for (int c = 0; c < 4; ++c) {
      if (Precision(c) == 0) continue;
      for (uint32_t s = 0; s < subsets_; ++s) {
        for (uint32_t k = 0; k < 2; ++k) {
          const uint32_t bit = PBitOf(s, k);
          ones[bit] += (k == 0 ? pairs[s].a[c] : pairs[s].b[c]) & 1;
          ++votes[bit];
        }
      }
    }
    for (int c = 0; c < 4; ++c) {
      if (Precision(c) == 0) continue;
      for (uint32_t s = 0; s < subsets_; ++s) {
        for (uint32_t k = 0; k < 2; ++k) {
          const uint32_t bit = PBitOf(s, k);
          int& v = k == 0 ? pairs[s].a[c] : pairs[s].b[c];
          v = (v & ~1) | (ones[bit] * 2 > votes[bit] ? 1 : 0);
        }
      }
    }
  }

  float AssignIndices(uint32_t shape, Endpoints pairs[3], Indices* out) const {
    float total = 0.0f;
    Palette palettes[3];
    for (uint32_t s = 0; s < subsets_; ++s) {
      int e0[4], e1[4];
      for (int c = 0; c < 4; ++c) {
        e0[c] = Expand(pairs[s].a[c], Precision(c));
        e1[c] = Expand(pairs[s].b[c], Precision(c));
      }
      MakePalette(e0, e1, &palettes[s]);
    }
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t s = PartitionSubset(subsets_, shape, i);
      total += PixelError(bytes_[i], palettes[s], &out->colour[i], &out->alpha[i]);
    }
    const int colourTop = 1 << (colourIndexBits_ - 1);
    const int colourMax = (1 << colourIndexBits_) - 1;
    for (uint32_t s = 0; s < subsets_; ++s) {
      if ((out->colour[AnchorPixel(subsets_, shape, s)] & colourTop) == 0) continue;
      for (int c = 0; c < (SeparateAlpha() ? 3 : 4); ++c) std::swap(pairs[s].a[c], pairs[s].b[c]);
      for (uint32_t i = 0; i < 16; ++i) {
        if (PartitionSubset(subsets_, shape, i) == s) out->colour[i] = static_cast<uint8_t>(colourMax - out->colour[i]);
      }
    }
    if (SeparateAlpha() && (out->alpha[0] & (1 << (alphaIndexBits_ - 1))) != 0) {
      std::swap(pairs[0].a[3], pairs[0].b[3]);
      for (auto& a : out->alpha) a = static_cast<uint8_t>((1 << alphaIndexBits_) - 1 - a);
    }
    return total;
  }

  // Moves one channel of one endpoint by halving steps; answers the best
  // error (from `best`) and leaves the moved pair in `pair`.
  float Perturb(uint32_t s, Endpoints* pair, int channel, bool second, float best) const {
    const int p = Precision(channel);
    const int top = (1 << p) - 1;
    int& value = second ? pair->b[channel] : pair->a[channel];
    for (int step = 1 << (p - 1); step >= 1; step >>= 1) {
      const int start = value;
      int chosen = 0;
      for (int sign : {-1, 1}) {
        const int candidate = start + sign * step;
        if (candidate < 0 || candidate > top) continue;
        value = candidate;
        const float e = SubsetError(s, *pair, best);
        if (e < best) best = e, chosen = sign * step;
      }
      value = start + chosen;
    }
    return best;
  }

  float Optimise(uint32_t s, Endpoints* pair, float error) const {
    for (int c = 0; c < 4; ++c) {
      if (Precision(c) == 0) continue;
      Endpoints byA = *pair, byB = *pair;
      const float eA = Perturb(s, &byA, c, false, error);
      const float eB = Perturb(s, &byB, c, true, error);
      bool moveSecond;
      if (eA < eB) {
        if (eA >= error) continue;
        pair->a[c] = byA.a[c];
        error = eA;
        moveSecond = true;
      } else {
        if (eB >= error) continue;
        pair->b[c] = byB.b[c];
        error = eB;
        moveSecond = false;
      }
      for (;;) {
        Endpoints moved = *pair;
        const float e = Perturb(s, &moved, c, moveSecond, error);
        if (!(e < error)) break;
        if (moveSecond) {
          pair->b[c] = moved.b[c];
        } else {
          pair->a[c] = moved.a[c];
        }
        error = e;
        moveSecond = !moveSecond;
      }
    }
    for (int c = 0; c < 4 && error > 0.0f; ++c) {
      const int p = Precision(c);
      if (p == 0) continue;
      const int top = (1 << p) - 1;
      const int a0 = pair->a[c], b0 = pair->b[c];
      const int alow = std::max(0, a0 - 5), ahigh = std::min(top, a0 + 5);
      const int blow = std::max(0, b0 - 5), bhigh = std::min(top, b0 + 5);
      float best = error;
      int bestA = a0, bestB = b0;
      Endpoints trial = *pair;
      auto tryPair = [&](int a, int b) {
        trial.a[c] = a, trial.b[c] = b;
        const float e = SubsetError(s, trial, best);
        if (e < best) best = e, bestA = a, bestB = b;
      };
      if (a0 <= b0) {
        for (int a = alow; a <= ahigh; ++a) {
          for (int b = std::max(a, blow); b < bhigh; ++b) tryPair(a, b);
        }
      } else {
        for (int b = blow; b < bhigh; ++b) {
          for (int a = std::max(b, alow); a <= ahigh; ++a) tryPair(a, b);
        }
      }
      if (best < error) {
        pair->a[c] = bestA, pair->b[c] = bestB;
        error = best;
      }
    }
    return error;
  }

  float Refine(uint32_t shape, uint8_t block[16]) {
    Gather(shape);
    Endpoints initial[3] = {}, optimised[3] = {};
    for (uint32_t s = 0; s < subsets_; ++s) {
      for (int c = 0; c < 4; ++c) {
        const int p = Precision(c);
        auto quantise = [&](int v) {
          if (p == 0) return 255;
          if (p == 8) return v;
          return std::min(255, v + (1 << (7 - p))) >> (8 - p);
        };
        initial[s].a[c] = quantise(rough_[shape][s].a[c]);
        initial[s].b[c] = quantise(rough_[shape][s].b[c]);
      }
    }
    ResolvePBits(initial);
    Indices initialIndices, optimisedIndices;
    const float initialTotal = AssignIndices(shape, initial, &initialIndices);
    for (uint32_t s = 0; s < subsets_; ++s) {
      optimised[s] = initial[s];
      Optimise(s, &optimised[s], SubsetError(s, optimised[s], FLT_MAX));
    }
    ResolvePBits(optimised);
    const float optimisedTotal = AssignIndices(shape, optimised, &optimisedIndices);
    if (initialTotal > optimisedTotal) {
      Write(block, shape, optimised, optimisedIndices);
      return optimisedTotal;
    }
    Write(block, shape, initial, initialIndices);
    return initialTotal;
  }

  void Write(uint8_t block[16], uint32_t shape, const Endpoints pairs[3], const Indices& indices) const {
    std::memset(block, 0, 16);
    uint32_t at = 0;
    WriteBits(block, &at, mode_ + 1, 1u << mode_);
    WriteBits(block, &at, info_->rotationBits, rotation_);
    WriteBits(block, &at, info_->indexSelectionBits, selection_);
    WriteBits(block, &at, info_->partitionBits, shape);
    int ones[6] = {}, votes[6] = {};
    for (int c = 0; c < 4; ++c) {
      const uint32_t bits = c < 3 ? info_->colourBits : info_->alphaBits;
      if (bits == 0) continue;
      for (uint32_t s = 0; s < subsets_; ++s) {
        for (uint32_t k = 0; k < 2; ++k) {
          const int v = k == 0 ? pairs[s].a[c] : pairs[s].b[c];
          if (info_->pBits != 0) {
            const uint32_t bit = PBitOf(s, k);
            ones[bit] += v & 1;
            ++votes[bit];
            WriteBits(block, &at, bits, static_cast<uint32_t>(v >> 1));
          } else {
            WriteBits(block, &at, bits, static_cast<uint32_t>(v));
          }
        }
      }
    }
    for (uint32_t k = 0; k < info_->pBits; ++k) WriteBits(block, &at, 1, ones[k] * 2 > votes[k] ? 1u : 0u);
    const uint8_t* first = selection_ == 1 ? indices.alpha : indices.colour;
    for (uint32_t i = 0; i < 16; ++i) {
      bool anchor = false;
      for (uint32_t s = 0; s < subsets_; ++s) anchor = anchor || AnchorPixel(subsets_, shape, s) == i;
      WriteBits(block, &at, info_->indexBits - (anchor ? 1u : 0u), first[i]);
    }
    if (info_->secondIndexBits != 0) {
      const uint8_t* second = selection_ == 1 ? indices.colour : indices.alpha;
      for (uint32_t i = 0; i < 16; ++i) WriteBits(block, &at, info_->secondIndexBits - (i == 0 ? 1u : 0u), second[i]);
    }
  }

  const BlockPixel* floats_;
  uint8_t bytes_[16][4];
  uint32_t mode_ = 0, subsets_ = 1, rotation_ = 0, selection_ = 0;
  const Bc7ModeInfo* info_ = nullptr;
  uint32_t colourIndexBits_ = 2, alphaIndexBits_ = 0;
  uint8_t members_[3][16];
  uint32_t counts_[3] = {};
  Endpoints rough_[64][3];
};

}  // namespace

float EncodeBC7Block(uint8_t block[16], const BlockPixel pixels[16]) {
  Bc7Search search(pixels);
  return search.Run(block);
}

}  // namespace blockcodec
