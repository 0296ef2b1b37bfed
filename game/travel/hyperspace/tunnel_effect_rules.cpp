/*
 * Supplies the arithmetic for spawning, placing and fading scenery; the generator, timer, alpha
 * and followers belong to the caller and are changed through the arguments. SpawnsDue draws from
 * the generator to tell how many objects an update owes, and PickEffectType turns one raw draw
 * into a type index. Prewarm wraps the stepping of its followers in a callback and leaves the loop
 * and its stop conditions to PrewarmWith.
 */
#include "game/travel/hyperspace/tunnel_effect_rules.h"

#include <cmath>

uint32_t TunnelRandom::Next() {
  // The recurrence relies on unsigned wrap-around. From seed 1 the state becomes 2745024, and its
  // upper half gives 41.
  state_ = state_ * 214013u + 2531011u;
  return (state_ >> 16) & kMax;
}

namespace tunnel {

int32_t PickEffectType(const std::vector<float>& weights, float totalWeight, uint32_t randomValue) {
  // A table without weight spawns nothing.
  if (!(totalWeight > 0.0f) || !std::isfinite(totalWeight)) return -1;
  // Weights {1, 3} with total 4 and draw 16384 give d just above 2: the first weight falls short,
  // d drops to about 1, and index 1 is picked.
  float d = static_cast<float>(randomValue) * totalWeight / static_cast<float>(TunnelRandom::kMax);
  for (size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] >= d) return static_cast<int32_t>(i);
    d -= weights[i];
  }
  // Reached when the table is empty or when totalWeight exceeds the sum of the weights.
  return -1;
}

uint32_t SpawnsDue(float* timer, float dt, float minInterval, float maxInterval, bool stopped, TunnelRandom& random) {
  *timer -= dt;
  uint32_t spawns = 0;
  // The overshoot is carried over, so the rate doesn't depend on dt: timer 0.25, dt 1 and
  // intervals of 0.5 run −0.75, −0.25, 0.25, which is two spawns.
  while (!stopped && *timer <= 0.0f) {
    const float interval = minInterval + random.Unit() * (maxInterval - minInterval);
    ++spawns;
    // The negated test also catches NaN. The timer stays at or below 0, so the next update spawns
    // again.
    if (!(interval > 0.0f) || !std::isfinite(interval)) break;  // one per update
    *timer += interval;
  }
  return spawns;
}

void UpdateAlpha(AlphaSource* source, float* alpha, bool fadingIn, bool fadingOut, float progress) {
  if (fadingIn) {
    *alpha = progress;
  } else if (fadingOut) {
    *alpha = 1.0f - progress;
  }
  // Tested outside a fade too, so an alpha the caller has set itself still reaches the source.
  if (*alpha != source->value) {
    source->value = *alpha;
    ++source->version;
  }
}

oMatrix44 LocalEffectFrame(const oMatrix44& rotation, float roll, float radialOffset, float nearOffset,
                           float nearDistance, float distanceToShip) {
  float r = radialOffset;
  // The offset can only be pushed outwards. With radial 10, near offset 30, near distance 100 and
  // the ship at 25, r = 10 + 0.75 × 20 = 25.
  if (nearOffset > r && distanceToShip < nearDistance && nearDistance > 0.0f) {
    r += (1.0f - distanceToShip / nearDistance) * (nearOffset - r);
  }
  const float c = std::cos(roll), s = std::sin(roll);
  const oVector4 basis[3] = {oVector4(c, s, 0.0f, 0.0f), oVector4(-s, c, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f)};
  oMatrix44 out = oMatrix44::Identity();
  for (int row = 0; row < 3; ++row) {
    const oVector4 rr = rotation.Row(row);
    out.Row(row) = basis[0] * rr.x() + basis[1] * rr.y() + basis[2] * rr.z();
  }
  // This is the second roll axis times r, so the origin turns with the roll but not with
  // `rotation`.
  out.Row(3) = oVector4(-s * r, c * r, 0.0f, 1.0f);
  return out;
}

uint32_t PrewarmWith(const std::function<bool(float* interval)>& spawnOne,
                     const std::function<void(float interval, bool* moved, bool* done)>& advanceAll) {
  uint32_t spawns = 0;
  while (spawns < kMaxPrewarmSpawns) {
    float interval = 0.0f;
    if (!spawnOne(&interval)) break;
    ++spawns;
    bool moved = false;
    bool done = false;
    advanceAll(interval, &moved, &done);
    // Tested after the advance, so the spawn that ends the loop is still counted.
    if (done || !moved) break;
  }
  return spawns;
}

uint32_t Prewarm(const std::function<bool(float* interval)>& spawnOne, std::vector<TunnelFollower>& followers,
                 const TunnelSpline& spline) {
  const uint32_t first = spline.firstIndex;
  const uint32_t end = spline.firstIndex + spline.SegmentCount();
  // The vector is captured by reference and walked afresh on each pass, so followers that spawnOne
  // appends are advanced as well. The index is compared along with t because a step of whole
  // segments can land on the same t.
  return PrewarmWith(spawnOne, [&](float interval, bool* moved, bool* done) {
    for (TunnelFollower& follower : followers) {
      const float t = follower.T();
      const uint32_t index = follower.Index();
      follower.Step(interval);
      *moved |= follower.T() != t || follower.Index() != index;
      *done |= follower.IsFinished() || follower.Index() < first || follower.Index() >= end;
    }
  });
}

}  // namespace tunnel
