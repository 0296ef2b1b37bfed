// The rules the hyperspace tunnel's scenery is spawned by: the project's
// 15-bit generator (0 .. 32767), the weighted pick of an effect type, the
// spawn timer that may spawn several objects in one update, the fade of
// the "pAlphaScale" source with the state's transitions, an object's local
// frame off the tunnel's axis, and the prewarm that fills the tunnel before
// the first frame.
//
// Faults of the data never hang the frame: an interval drawn as 0 or less
// spawns one object per update; the prewarm ends when nothing spawns or
// nothing moves, and after kMaxPrewarmSpawns spawns at most.
//
// Pure apart from the followers handed in; the owner's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "game/travel/hyperspace/tunnel_spline.h"
#include "src/core/maths/matrix.h"

// The classic 15-bit linear congruential generator.
class TunnelRandom {
 public:
  static constexpr uint32_t kMax = 32767;
  explicit TunnelRandom(uint32_t seed = 1) : state_(seed) {}
  uint32_t Next();
  // Next() / 32767: [0, 1].
  float Unit() { return static_cast<float>(Next()) / static_cast<float>(kMax); }

 private:
  uint32_t state_;
};

namespace tunnel {

inline constexpr uint32_t kMaxPrewarmSpawns = 65536;

// d = rand x total / 32767; the first type whose weight is at least d, else
// d less its weight; -1 when none is left or the total weight is not above 0.
int32_t PickEffectType(const std::vector<float>& weights, float totalWeight, uint32_t randomValue);
// Takes dt off the timer and, unless stopped, adds a drawn interval (min +
// r (max - min)) per spawn while it is at or below 0; answers the spawns.
uint32_t SpawnsDue(float* timer, float dt, float minInterval, float maxInterval, bool stopped, TunnelRandom& random);

// The "pAlphaScale" source's value and version.
struct AlphaSource {
  float value = 0.0f;
  uint32_t version = 1;
};
// The alpha while fading in (progress) or out (1 - progress); the version
// grows only when the value changes.
void UpdateAlpha(AlphaSource* source, float* alpha, bool fadingIn, bool fadingOut, float progress);

// The local frame of an object: rows R x [X'; Y'; Z'] (roll basis of angle
// theta) and origin r Y', where r is the radial offset drawn near the
// near offset while the object is within the near distance of the ship.
oMatrix44 LocalEffectFrame(const oMatrix44& rotation, float roll, float radialOffset, float nearOffset,
                           float nearDistance, float distanceToShip);

// Fills the tunnel: spawn one (the callback answers its interval, false
// when nothing spawned), advance every follower by it; until a follower is
// finished or leaves the spline's usable segments, nothing spawned or
// nothing moved. Answers the spawns.
uint32_t Prewarm(const std::function<bool(float* interval)>& spawnOne, std::vector<TunnelFollower>& followers,
                 const TunnelSpline& spline);
// The same over followers the owner keeps: advanceAll(interval, moved,
// done) steps every follower by the interval and raises moved when one
// moved and done when one is finished or out of range.
uint32_t PrewarmWith(const std::function<bool(float* interval)>& spawnOne,
                     const std::function<void(float interval, bool* moved, bool* done)>& advanceAll);

}  // namespace tunnel
