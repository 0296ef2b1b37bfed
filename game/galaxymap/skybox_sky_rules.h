// The skybox map's rules for what the sky looks like from a centre: the
// octree query's level radii (dim stars only from near cells, bright ones
// from far away, by the galaxy's density at the centre), apparent
// magnitudes, interstellar extinction (dimming and reddening), visibility,
// the eight direction octants, the sky records of named objects and octree
// stars, and the nearest-first order that cuts each octant to 12500 records.
//
// Plain functions; any thread. Bad input: distances of 0 or below give no
// record (the star stands at the centre); magnitudes that are not finite
// are not shown.
#pragma once

#include <cstdint>
#include <vector>

#include "game/galaxymap/skybox_black_holes.h"
#include "src/core/maths/vector.h"

namespace skybox_map {

using skybox_sky::SkyRecord;

inline constexpr float kShownMagnitude = 8.0f;
inline constexpr float kColourMix = 0.65f;
inline constexpr uint32_t kOctantRecords = 12500;
inline constexpr float kLevelRadii[7] = {8.0f, 30.0f, 400.0f, 800.0f, 1600.0f, 1600.0f, 1600.0f};

// w = clamp(1 - InverseLerpClamped(density, 0.3, 0.6), 0, 1), u = 1 - w;
// level L < 7: w × kLevelRadii[L] + u × visibility; level 7: w × 3000 +
// u × (visibility + 2560).
void LevelRadii(float density, float visibility, float radii[8]);

// M + 1.08574 × ln(0.094 × d²) - 5 for d in light years.
float ApparentMagnitude(float absoluteMagnitude, float distanceLY);

// The optical depth τ = 10^(s + log10 d - 4.423) with s = 1.3 up to 1500 LY,
// then 1.3 + (d - 1500) / 2000.
float OpticalDepth(float distanceLY);
// Red, green and blue factors e^(-0.84615386 τ), e^(-τ), e^(-1.2222222 τ).
void ExtinctionFactors(float depth, float factors[3]);

// clamp(2 × (0.8002 - 0.1332 × m), 0, 1).
float Visibility(float magnitude);
// 6.5 + 2 × InverseLerpClamped(d, 100, 1000).
float BlackHoleMagnitude(float distanceLY);

// (x > 0) + 2 (y > 0) + 4 (z > 0).
uint32_t OctantOf(const oVector4& direction);

// 0.65 × the class colour + 0.35 × the kind colour per channel, channels of
// 0xAARRGGBB colours as byte × 0.003921569: red, green, blue.
void MixColours(uint32_t classColour, uint32_t kindColour, float rgb[3]);
// 0xAARRGGBB of channels in [0, 1] (rounded, clamped).
uint32_t PackColour(float red, float green, float blue, float alpha);

// What the sky knows of a star or named object.
struct SkySource {
  oVector4 position;        // light years, map coordinates
  float absoluteMagnitude;  // 40.0 when the star gives none
  float rgb[3];             // the mixed colour
  uint32_t kind;            // the star's kind code (41 black hole, 42 supermassive)
  float size;               // display size
  float secondSize;         // the second size value
};

// A named object's record seen from the centre (no extinction in the
// magnitude; the colour is dimmed and reddened); false when m >= 8 or the
// object stands at the centre.
bool NamedObjectRecord(const SkySource& object, const oVector4& centre, SkyRecord* out, uint32_t* octant);
// An octree star's record: m0 as above, m = m0 + 1.086 τ; black holes take
// BlackHoleMagnitude and grey 0.5; a star with m0 >= 8 is skipped unless it
// is a black hole; false when it is not shown.
bool StarRecord(const SkySource& star, const oVector4& centre, SkyRecord* out, uint32_t* octant);

// Sorts an octant's records nearest first (quicksort with the median of the
// first, middle and last, insertion sort below 16) and keeps the nearest
// kOctantRecords.
void SortAndCut(std::vector<SkyRecord>& records);

}  // namespace skybox_map
