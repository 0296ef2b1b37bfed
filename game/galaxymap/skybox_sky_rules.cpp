/*
 * Turns a star or named object, seen from a centre, into a sky record. Both record builders take
 * distance, unit direction and octant from one helper, work out an apparent magnitude, turn away
 * what is too dim, redden the colour by optical depth and fill the record through one shared
 * function. The octant comes back beside the record, not in it. Nothing is kept between calls.
 */
#include "game/galaxymap/skybox_sky_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/galaxymap/median_quick_sort.h"

namespace skybox_map {

namespace {

float InverseLerpClamped(float x, float a, float b) { return std::clamp((x - a) / (b - a), 0.0f, 1.0f); }

// A NaN would pass through the clamp and has no defined rounding, so it becomes 0 first. Halves
// round up: 0.5 gives 127.5 and so 128.
uint8_t ChannelByte(float c) {
  const float v = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// Distance, unit direction and octant from the centre; false at the centre.
bool Direction(const oVector4& position, const oVector4& centre, float* distance, float direction[3],
               uint32_t* octant) {
  const float d[3] = {position.x() - centre.x(), position.y() - centre.y(), position.z() - centre.z()};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Written as a negated comparison so that a NaN length fails too; it also keeps the division
  // below away from zero.
  if (!(length > 1.1920929e-7f)) return false;
  for (int i = 0; i < 3; ++i) direction[i] = d[i] / length;
  *distance = length;
  *octant = OctantOf(oVector4(direction[0], direction[1], direction[2], 0.0f));
  return true;
}

void FillRecord(const SkySource& source, const float direction[3], float distance, float magnitude, const float rgb[3],
                uint32_t kind, SkyRecord* out) {
  const float v = Visibility(magnitude);
  *out = SkyRecord{};
  for (int i = 0; i < 3; ++i) out->direction[i] = direction[i];
  out->visibility100 = v * 100.0f;
  out->visibility = v;
  out->colour = PackColour(rgb[0], rgb[1], rgb[2], v);
  out->kind = kind;
  out->magnitude = magnitude;
  out->size = source.size;
  out->secondSize = source.secondSize;
  out->distance = distance;
}

}  // namespace

// Blends fixed radii with the visibility range. At density 0.45 both weights are 0.5, so a
// visibility of 1000 gives level 0 a radius of 504 and level 7 a radius of 3280.
void LevelRadii(float density, float visibility, float radii[8]) {
  const float w = std::clamp(1.0f - InverseLerpClamped(density, 0.3f, 0.6f), 0.0f, 1.0f);
  const float u = std::clamp(1.0f - w, 0.0f, 1.0f);
  for (int level = 0; level < 7; ++level) radii[level] = w * kLevelRadii[level] + u * visibility;
  radii[7] = w * 3000.0f + u * (visibility + 2560.0f);
}

float ApparentMagnitude(float absoluteMagnitude, float distanceLY) {
  return absoluteMagnitude + 1.08574f * std::log(0.094f * distanceLY * distanceLY) - 5.0f;
}

// The two branches for s meet at 1500 LY, so the depth has no jump there. Below that it grows in
// proportion to distance: 100 LY gives about 0.075.
float OpticalDepth(float distanceLY) {
  const float s = distanceLY <= 1500.0f ? 1.3f : 1.3f + (distanceLY - 1500.0f) / 2000.0f;
  return std::pow(10.0f, s + std::log10(distanceLY) - 4.423f);
}

void ExtinctionFactors(float depth, float factors[3]) {
  factors[0] = std::exp(-0.84615386f * depth);
  factors[1] = std::exp(-depth);
  factors[2] = std::exp(-1.2222222f * depth);
}

// Full up to a magnitude of about 2.25 and zero from about 6.01, so a record between there and the
// limit of 8 is kept with an alpha of 0.
float Visibility(float magnitude) { return std::clamp(2.0f * (0.8002f - 0.1332f * magnitude), 0.0f, 1.0f); }

float BlackHoleMagnitude(float distanceLY) { return 6.5f + 2.0f * InverseLerpClamped(distanceLY, 100.0f, 1000.0f); }

uint32_t OctantOf(const oVector4& direction) {
  return (direction.x() > 0.0f ? 1u : 0u) + (direction.y() > 0.0f ? 2u : 0u) + (direction.z() > 0.0f ? 4u : 0u);
}

void MixColours(uint32_t classColour, uint32_t kindColour, float rgb[3]) {
  for (int i = 0; i < 3; ++i) {
    const uint32_t shift = 16u - 8u * static_cast<uint32_t>(i);
    const float a = static_cast<float>((classColour >> shift) & 0xFFu) * 0.003921569f;
    const float b = static_cast<float>((kindColour >> shift) & 0xFFu) * 0.003921569f;
    rgb[i] = kColourMix * a + (1.0f - kColourMix) * b;
  }
}

uint32_t PackColour(float red, float green, float blue, float alpha) {
  return (uint32_t{ChannelByte(alpha)} << 24) | (uint32_t{ChannelByte(red)} << 16) |
         (uint32_t{ChannelByte(green)} << 8) | ChannelByte(blue);
}

bool NamedObjectRecord(const SkySource& object, const oVector4& centre, SkyRecord* out, uint32_t* octant) {
  float distance = 0.0f, direction[3];
  if (!Direction(object.position, centre, &distance, direction, octant)) return false;
  const float m = ApparentMagnitude(object.absoluteMagnitude, distance);
  if (!(m < kShownMagnitude)) return false;
  float factors[3], rgb[3];
  ExtinctionFactors(OpticalDepth(distance), factors);
  for (int i = 0; i < 3; ++i) rgb[i] = object.rgb[i] * factors[i];
  FillRecord(object, direction, distance, m, rgb, 0, out);
  return true;
}

bool StarRecord(const SkySource& star, const oVector4& centre, SkyRecord* out, uint32_t* octant) {
  float distance = 0.0f, direction[3];
  if (!Direction(star.position, centre, &distance, direction, octant)) return false;
  const bool blackHole = star.kind == 41 || star.kind == 42;
  const float m0 = ApparentMagnitude(star.absoluteMagnitude, distance);
  // Extinction only adds to the magnitude, so a star already too dim here can't pass later and the
  // rest is skipped. Black holes go on because their magnitude comes from distance alone; they
  // pass below 775 LY, where it reaches 8.
  if (!blackHole && !(m0 < kShownMagnitude)) return false;
  const float depth = OpticalDepth(distance);
  const float m = blackHole ? BlackHoleMagnitude(distance) : m0 + 1.086f * depth;
  if (!(m < kShownMagnitude)) return false;
  float rgb[3] = {0.5f, 0.5f, 0.5f};
  if (!blackHole) {
    float factors[3];
    ExtinctionFactors(depth, factors);
    for (int i = 0; i < 3; ++i) rgb[i] = star.rgb[i] * factors[i];
  }
  FillRecord(star, direction, distance, m, rgb, star.kind == 41 ? 1u : star.kind == 42 ? 2u : 0u, out);
  return true;
}

// The sort has to come before the cut, because the resize drops the tail, which by then holds the
// farthest records.
void SortAndCut(std::vector<SkyRecord>& records) {
  if (records.size() > 1) {
    map_sort::QuickSort(
        records.data(), records.data() + records.size(), [](const SkyRecord& r) { return r.distance; },
        [](float a, float b) { return a < b; });
  }
  if (records.size() > kOctantRecords) records.resize(kOctantRecords);
}

}  // namespace skybox_map
