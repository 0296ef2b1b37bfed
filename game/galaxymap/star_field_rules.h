// The per-star rules of the galaxy map's star field: which kinds are drawn
// as sprites, how a star fades in, how big its sprite is, the dimmer
// companions scattered around a multiple star, the stalk to the focus plane,
// the packing of jump-range colours and the capped list of nearby stars.
// The same address always gives the same companions.
//
// Plain functions and values; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/model/system_address.h"
#include "game/interfaces/audio_galaxy_map.h"
#include "src/core/maths/vector.h"

namespace star_field {

// Kinds 0-43 and 46 are drawn; 44, 45 and 47-63 are not.
inline constexpr uint64_t kDrawnKinds = ((uint64_t{1} << 44) - 1u) | (uint64_t{1} << 46);
inline bool DrawsKind(uint32_t kind) { return kind < 64 && ((kDrawnKinds >> kind) & 1u) != 0; }

inline constexpr float kFadeRate = 5.0f;  // per second
inline constexpr float kFadeFloor = -100.0f;
// fade + 5 x frame time, clamped to [-100, 1] and stored; a negative result
// means the star is not drawn yet.
float StepFade(float* fade, float frameTime);

// The size ramp of large stars (size field / 32768 = v light years).
struct SizeRamp {
  float s0 = 2.8735f, s1 = 15.0f, g1 = 1.935f;
  float t0 = 15.0f, t1 = 150.0f, g2 = 2.0f;
};
// b x star factor, grown by g1 x o + 1 + g2 x q once v passes s0.
float SpriteSize(float styleSize, float starFactor, uint32_t sizeField, const SizeRamp& ramp = SizeRamp());

struct Companion {
  oVector4 position;
  float size;
};
// count / 3 companions around p: offsets of three draws in [-0.25, 0.25),
// each size the previous one times a draw in [0.5, 0.8), from a MINSTD
// stream seeded by the address's seed hash.
void Companions(SystemAddress star, uint32_t count, oVector4 p, float size, std::vector<Companion>* out);

// The working stalk width: min(2w, 2w x d / 7) for the camera distance d.
inline float WorkingStalkWidth(float w, float d) {
  const float a = 2.0f * w, b = 2.0f * w * d / 7.0f;
  return a < b ? a : b;
}
// A stalk joins p to its point in the focus plane when they are more than
// 0.1 LY apart.
bool NeedsStalk(oVector4 p, float focusY);

// Signed normalised 16-bit: clamped to [-1, 1], x 32767, nearest.
int16_t PackSnorm16(float value);

// The nearby stars handed to the map's audio: at most 200.
class NearbyStars {
 public:
  static constexpr uint32_t kCapacity = 200;
  using Entry = GalaxyMapStarRecord;

  NearbyStars() { entries_.reserve(kCapacity); }
  // Listed when within the radius of the camera and while room is left
  // (every star of a walk is offered).
  bool Offer(oVector4 p, oVector4 camera, float radius) {
    // A full list measures nothing more.
    if (entries_.size() >= kCapacity) return false;
    const float d = Length3f(p - camera);
    if (!(d <= radius)) return false;
    entries_.push_back({p, d, {0.0f, 0.0f, 0.0f}});
    return true;
  }
  const std::vector<Entry>& Entries() const { return entries_; }
  // The frame's list handed to the map's sound (which sorts it in place,
  // nearest first, and keeps the nearest), then emptied.
  void HandTo(IAudioGalaxyMap* audio) {
    if (audio != nullptr) audio->SetNearbyStars(entries_.data(), static_cast<uint32_t>(entries_.size()));
    entries_.clear();
  }

 private:
  std::vector<Entry> entries_;
};

// The radius the nearby stars lie within: the star value of the map's
// sound (0 without one: no star is near).
inline float NearbyRadius(const IAudioGalaxyMap* audio) { return audio != nullptr ? audio->GetStarValue() : 0.0f; }

}  // namespace star_field
