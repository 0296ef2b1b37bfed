/*
 * Turns a mask image into particle seeds on the unit sphere, and a flow image into a table of
 * directions looked up by a point on that sphere. A mask is seeded in one of two ways: random
 * directions accepted by mask value, or a signed distance field thinned to its ridges, with one
 * seed for each texel left positive. The second way must run field, thinning and placement in that
 * order, because each step reads the values the one before it left. Seeds are appended, so earlier
 * contents of the list stay.
 */
#include "galaxy/bodyrender/star_particle_seeding.h"

#include <algorithm>
#include <cmath>

#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/serialisation/random.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Large enough to lose to a real distance, yet small enough that adding a step of 2 cannot
// overflow an int32_t.
constexpr int32_t kFar = 1073741823;

// (u, t) of a unit vector: the azimuth and the polar angle, each in [0, 1].
void SphereCoordinates(float x, float y, float z, float* u, float* t) {
  *u = std::atan2(z, x) / (2.0f * kPi) + 0.5f;
  *t = std::acos(std::max(-1.0f, std::min(1.0f, y))) / kPi;
}

}  // namespace

// --- Flow maps ---------------------------------------------------------------------------

FlowMap::FlowMap(const PixelView& flow, const PixelView* weight) {
  if (!flow.IsUsable() || flow.bytesPerTexel != 4) return;
  // The weight image is read with the flow image's coordinates, so it counts only if the sizes
  // match, and its second byte must exist. Otherwise every weight is 1.
  const bool weighted = weight != nullptr && weight->IsUsable() && weight->width == flow.width &&
                        weight->height == flow.height && weight->bytesPerTexel >= 2;
  width_ = flow.width;
  height_ = flow.height;
  columns_.assign(width_, std::vector<Entry>(height_));
  for (uint32_t y = 0; y < height_; ++y) {
    for (uint32_t x = 0; x < width_; ++x) {
      const uint8_t* texel = flow.Texel(x, y);
      float v[3];
      // Bytes 1 to 3 hold the vector, with 0 mapping to -1 and 255 to +1; byte 0 is not read.
      for (int i = 0; i < 3; ++i) v[i] = float(texel[i + 1]) / 255.0f * 2.0f - 1.0f;
      const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      // Rows are stored bottom up: with a height of 4, image row 0 goes to index 3. Sample relies
      // on this order.
      Entry& e = columns_[x][height_ - 1 - y];
      if (length > 0.0f && std::isfinite(length)) {
        e.x = v[0] / length, e.y = v[1] / length, e.z = v[2] / length;
      } else {
        e.x = 0.0f, e.y = 0.0f, e.z = 1.0f;
      }
      e.weight = weighted ? float(weight->Texel(x, y)[1]) / 255.0f : 1.0f;
    }
  }
}

// Without a flow surface that can be locked the result is an empty map, while a missing or
// unlockable weight only leaves the weights at 1. Each path out releases the surfaces it obtained
// and unlocks just those it locked.
FlowMap FlowMap::FromTextures(o3dTexture* flow, o3dTexture* weight) {
  if (flow == nullptr) return FlowMap();
  o3dSurface* flowSurface = flow->GetSurface(0, 0);
  if (flowSurface == nullptr) return FlowMap();
  const o3dLockedRect flowRect = flowSurface->Lock(nullptr, 1);
  if (flowRect.bits == nullptr) {
    flowSurface->Release();
    return FlowMap();
  }
  // Four bytes per texel is assumed here, not asked of the surface, so both textures need a format
  // of that size.
  PixelView flowView{static_cast<const uint8_t*>(flowRect.bits), flowRect.pitch, flowSurface->Width(),
                     flowSurface->Height(), 4};
  o3dSurface* weightSurface = weight != nullptr ? weight->GetSurface(0, 0) : nullptr;
  PixelView weightView;
  bool weightLocked = false;
  if (weightSurface != nullptr) {
    const o3dLockedRect r = weightSurface->Lock(nullptr, 1);
    if (r.bits != nullptr) {
      weightLocked = true;
      weightView =
          PixelView{static_cast<const uint8_t*>(r.bits), r.pitch, weightSurface->Width(), weightSurface->Height(), 4};
    }
  }
  // The constructor copies what it needs out of the locked memory, so the surfaces can be unlocked
  // straight after.
  FlowMap map(flowView, weightLocked ? &weightView : nullptr);
  if (weightLocked) weightSurface->Unlock();
  if (weightSurface != nullptr) weightSurface->Release();
  flowSurface->Unlock();
  flowSurface->Release();
  return map;
}

// Takes one entry without filtering, by truncation: with a width of 256, u = 0.5 gives 127.5 and
// so column 127. The map must not be empty, because the columns are indexed without a check.
const FlowMap::Entry& FlowMap::Sample(float px, float py, float pz) const {
  float u, t;
  SphereCoordinates(px, py, pz, &u, &t);
  const float w1 = float(width_ - 1), h1 = float(height_ - 1);
  const float cu = std::max(0.0f, std::min(w1, u * w1));
  const float ct = std::max(0.0f, std::min(h1, t * h1));
  return columns_[uint32_t(cu)][uint32_t(ct)];
}

// --- Seeds -------------------------------------------------------------------------------

namespace star_seeding {

// Maps a fraction to a cell index that is always in range for a non-zero size: NaN and negatives
// give 0, and exactly 1 gives size - 1 instead of running one past the end.
uint32_t SampleCell(float f, uint32_t size) {
  if (size == 0) return 0;
  const float scaled = f * float(size);
  if (!(scaled > 0.0f)) return 0;
  return scaled >= float(size) ? size - 1 : std::min(uint32_t(scaled), size - 1);
}

void SeedFromSamples(const PixelView& mask, uint32_t samples, std::vector<ParticleSeed>* seeds) {
  if (!mask.IsUsable() || seeds == nullptr) return;
  for (uint32_t n = 0; n < samples; ++n) {
    float q[3], length;
    // Points are drawn in a cube and kept only inside the unit ball, because normalising the whole
    // cube would crowd directions towards its corners. The lower bound avoids dividing by a length
    // near zero.
    do {
      for (float& c : q) c = RandomFloatRange(-1.0f, 1.0f);
      length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    } while (!(length > 1e-6f && length <= 1.0f));
    for (float& c : q) c /= length;
    float u, t;
    SphereCoordinates(q[0], q[1], q[2], &u, &t);
    const uint8_t m = *mask.Texel(SampleCell(u, mask.width), SampleCell(t, mask.height));
    // 0 always rejects and 255 always accepts without a second draw; between them a brighter texel
    // is kept more often. The number of seeds is therefore at most samples.
    if (m == 0 || (m != 255 && !(RandomFloat(255.0f) < float(m)))) continue;
    ParticleSeed seed{{q[0], q[1], q[2], 0.0f}, {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 3.4028235e38f}, 0};
    seeds->push_back(seed);
  }
}

// Edge texels on both sides of the mask's outline start at 1, and sweeps spread growing distances
// from them. Neighbours wrap round in both directions. A band three texels wide gets 1, 2, 1
// across it; a mask with no outline keeps kFar throughout.
std::vector<int32_t> SignedDistanceField(const PixelView& mask) {
  if (!mask.IsUsable()) return {};
  const uint32_t w = mask.width, h = mask.height;
  auto on = [&](uint32_t x, uint32_t y) { return *mask.Texel(x, y) > 127; };
  std::vector<int32_t> d(size_t(w) * h);
  auto at = [&](uint32_t x, uint32_t y) -> int32_t& { return d[size_t(y) * w + x]; };
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const bool self = on(x, y);
      const bool edge = on((x + w - 1) % w, y) != self || on((x + 1) % w, y) != self ||
                        on(x, (y + h - 1) % h) != self || on(x, (y + 1) % h) != self;
      at(x, y) = edge ? 1 : kFar;
    }
  }
  bool changed = true;
  // Distances only ever fall and never go below 1, so the sweeps come to an end. Repeating them
  // carries distances across the wrapped borders, which one pass in scan order can miss.
  while (changed) {
    changed = false;
    auto relax = [&](uint32_t x, uint32_t y, int32_t candidate) {
      if (candidate < at(x, y)) {
        at(x, y) = candidate;
        changed = true;
      }
    };
    for (uint32_t y = 0; y < h; ++y) {
      const uint32_t up = (y + h - 1) % h;
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t left = (x + w - 1) % w, right = (x + 1) % w;
        relax(x, y, at(left, y) + 2);
        relax(x, y, at(x, up) + 1);
        relax(x, y, at(left, up) + 2);
        relax(x, y, at(right, up) + 2);
      }
    }
    for (uint32_t y = 0; y < h; ++y) {
      const uint32_t down = (y + 1) % h;
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t left = (x + w - 1) % w, right = (x + 1) % w;
        relax(x, y, at(right, y) + 1);
        relax(x, y, at(x, down) + 1);
        relax(x, y, at(left, down) + 2);
        relax(x, y, at(right, down) + 2);
      }
    }
  }
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Texels outside the mask turn negative, which keeps them from being thinned or seeded
      // later.
      if (!on(x, y)) at(x, y) = -at(x, y);
    }
  }
  return d;
}

// Clears each positive texel that is lower than a neighbour, so the band 1, 2, 1 becomes 0, 2, 0.
// The comparison is strict, so equal neighbours do not clear each other. Clearing happens in place
// and affects later comparisons in the same sweep, so changing the scan order can change the
// result.
void ThinToRidges(uint32_t width, uint32_t height, std::vector<int32_t>* field) {
  if (field == nullptr || width == 0 || height == 0 || field->size() != size_t(width) * height) return;
  const uint32_t w = width, h = height;
  auto at = [&](uint32_t x, uint32_t y) -> int32_t& { return (*field)[size_t(y) * w + x]; };
  bool changed = true;
  while (changed) {
    changed = false;
    for (uint32_t y = 0; y < h; ++y) {
      const uint32_t up = (y + h - 1) % h;
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t left = (x + w - 1) % w, right = (x + 1) % w;
        const int32_t v = at(x, y);
        if (v > 0 && v < std::max({at(left, y), at(left, up), at(x, up), at(right, up)})) {
          at(x, y) = 0;
          changed = true;
        }
      }
    }
    // The first sweep compared the left and upper neighbours; this one covers the other four.
    for (uint32_t y = 0; y < h; ++y) {
      const uint32_t down = (y + 1) % h;
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t left = (x + w - 1) % w, right = (x + 1) % w;
        const int32_t v = at(x, y);
        if (v > 0 && v < std::max({at(right, y), at(right, down), at(x, down), at(left, down)})) {
          at(x, y) = 0;
          changed = true;
        }
      }
    }
  }
}

void SeedParticlesOnSphere(uint32_t width, uint32_t height, const std::vector<int32_t>& field,
                           std::vector<ParticleSeed>* seeds) {
  if (seeds == nullptr || width == 0 || height == 0 || field.size() != size_t(width) * height) return;
  for (uint32_t i = 0; i < height; ++i) {
    // Row 0 is the pole at y = 1, where all columns fall on the same point; the last row stops one
    // step short of the opposite pole.
    const float l = float(i) * kPi / float(height);
    for (uint32_t j = 0; j < width; ++j) {
      const int32_t m = field[size_t(i) * width + j];
      if (m <= 0) continue;
      const float hAngle = float(j) * 2.0f * kPi / float(width);
      float p[3] = {std::cos(hAngle) * std::sin(l), std::cos(l), std::sin(hAngle) * std::sin(l)};
      const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      for (float& c : p) c /= length;
      // The second point lies m columns further along the same latitude, so the field value
      // becomes an angle.
      const float h2 = hAngle + float(m) * 2.0f * kPi / float(width);
      float q[3] = {std::cos(h2) * std::sin(l), std::cos(l), std::sin(h2) * std::sin(l)};
      const float lengthQ = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
      for (float& c : q) c /= lengthQ;
      // The cosine of the angle between the two points: on the equator with a width of 8, m = 2 is
      // a quarter turn and gives 0, while at the pole it is 1.
      const float span = p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
      seeds->push_back(ParticleSeed{{p[0], p[1], p[2], std::sin(l)}, {span, 0.0f, 0.0f, 0.0f}, 0});
    }
  }
}

// A sample count of 0 selects the ridge method. An unusable mask adds no seeds either way, since
// its empty field fails the size checks of the later steps.
void SeedFromMask(const PixelView& mask, uint32_t samples, std::vector<ParticleSeed>* seeds) {
  if (samples > 0) {
    SeedFromSamples(mask, samples, seeds);
    return;
  }
  std::vector<int32_t> field = SignedDistanceField(mask);
  ThinToRidges(mask.width, mask.height, &field);
  SeedParticlesOnSphere(mask.width, mask.height, field, seeds);
}

}  // namespace star_seeding
