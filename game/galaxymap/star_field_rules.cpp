/*
 * Works out the per-star numbers behind the galaxy map's star field: fade, sprite size,
 * companions, the stalk test and packed colours. No state is kept between calls; the fade lives
 * with the caller.
 */
#include "game/galaxymap/star_field_rules.h"

#include <algorithm>
#include <cmath>

#include "galaxy/model/fixed_point.h"
#include "src/core/serialisation/random.h"

namespace star_field {

float StepFade(float* fade, float frameTime) {
  const float f = std::clamp(*fade + kFadeRate * frameTime, kFadeFloor, 1.0f);
  *fade = f;
  return f;
}

float SpriteSize(float styleSize, float starFactor, uint32_t sizeField, const SizeRamp& ramp) {
  const float base = styleSize * starFactor;
  const float v = static_cast<float>(sizeField) / 32768.0f;
  if (!(v > ramp.s0)) return base;
  // With the default ramp a size field of 491520 gives v = 15, so o = 1, q = 0 and the size is
  // 2.935 x base.
  const float o = std::clamp((v - ramp.s0) / (ramp.s1 - ramp.s0), 0.0f, 1.0f);
  const float q = std::clamp((v - ramp.t0) / (ramp.t1 - ramp.t0), 0.0f, 1.0f);
  return base * (ramp.g1 * o + 1.0f + ramp.g2 * q);
}

void Companions(SystemAddress star, uint32_t count, oVector4 p, float size, std::vector<Companion>* out) {
  out->clear();
  const uint32_t n = count / 3u;
  if (n == 0) return;
  uint32_t state = WangHashSeed(star.Value());
  for (uint32_t i = 0; i < n; ++i) {
    // The draw order x, y, z, size is part of the result: changing it moves every companion.
    const float x = MinStd::NextInRange(&state, -0.25f, 0.25f);
    const float y = MinStd::NextInRange(&state, -0.25f, 0.25f);
    const float z = MinStd::NextInRange(&state, -0.25f, 0.25f);
    size *= MinStd::NextInRange(&state, 0.5f, 0.8f);
    out->push_back({oVector4(p.x() + x, p.y() + y, p.z() + z, p.w()), size});
  }
}

bool NeedsStalk(oVector4 p, float focusY) { return std::fabs(p.y() - focusY) > 0.1f; }

int16_t PackSnorm16(float value) {
  const float c = std::clamp(value, -1.0f, 1.0f);
  // 0.5 gives 16383.5, which rounds away from zero to 16384.
  const long n = std::lround(c * 32767.0f);
  return static_cast<int16_t>(std::clamp(n, -32768L, 32767L));
}

}  // namespace star_field
