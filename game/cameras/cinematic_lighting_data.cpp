/*
 * Turns a block of 32-bit words into lists of lights, checking each offset against the block
 * before following it. ReadCinematicLighting reads a six-word header of three offset and count
 * pairs, has ListAt prove that each list fits, then walks the lists and takes each name through
 * PointName. The result is built in a local and moved to the caller at the end, so a failed read
 * leaves the caller's lighting untouched. Described entries point into the block, so they are
 * usable only while its bytes stay in place.
 */
#include "game/cameras/cinematic_lighting_data.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/replication/object_log.h"

namespace {

constexpr float kConeAngleLimit = 3.14159265f;  // a half turn

// The list's entries (count of entryBytes each) inside the block; null for
// an empty list, false when they leave it.
bool ListAt(const CinematicBlock& block, uint32_t slot, uint32_t count, uint32_t entryBytes, const uint32_t** out) {
  *out = nullptr;
  if (count == 0) return true;
  // Dividing here keeps the product on the next line from overflowing: an 840-byte block allows at
  // most 10 entries of 84 bytes, which is 10 * 21 = 210 words.
  if (count > block.size / entryBytes) return false;
  *out = block.Words(slot, count * (entryBytes / 4));
  return *out != nullptr;
}

bool PointName(const CinematicBlock& block, uint32_t slot, const char** out, const char* kind, uint32_t index,
               oStringA* error) {
  if (block.Text(slot, out)) return true;
  if (error != nullptr) {
    *error = oStringA::FromFormat("the point name of %s light %u does not end inside the data", kind, index);
  }
  return false;
}

}  // namespace

oVector4 ScaledLightColour(float red, float green, float blue, float intensity) {
  // The comparison is false for NaN as well as for negatives, so both give black. An intensity of
  // 250 counts as 100, which turns a red of 0.5 into 50.
  const float i = intensity > 0.0f ? std::fmin(intensity, CinematicLighting::kMaxIntensity) : 0.0f;
  return oVector4(red * i, green * i, blue * i, 1.0f);
}

bool ReadCinematicLighting(const CinematicBlock& block, uint32_t slot, CinematicLighting* out, oStringA* error) {
  const uint32_t* header = slot != 0 ? block.Words(slot, 6) : nullptr;
  if (header == nullptr) {
    if (error != nullptr) *error = oStringA("the lighting data's header does not lie inside the data");
    return false;
  }
  const uint32_t* described = nullptr;
  const uint32_t* points = nullptr;
  const uint32_t* spots = nullptr;
  const struct {
    const char* kind;
    uint32_t slot, count, bytes;
    const uint32_t** list;
  } lists[] = {{"described", header[0], header[1], CinematicLighting::kDescribedBytes, &described},
               {"point", header[2], header[3], CinematicLighting::kPointBytes, &points},
               {"spot", header[4], header[5], CinematicLighting::kSpotBytes, &spots}};
  for (const auto& list : lists) {
    if (!ListAt(block, list.slot, list.count, list.bytes, list.list)) {
      if (error != nullptr) {
        *error = oStringA::FromFormat("the %u %s lights do not lie inside the data", list.count, list.kind);
      }
      return false;
    }
  }
  CinematicLighting lighting;
  for (uint32_t i = 0; i < header[1]; ++i) {
    const uint32_t* entry = described + i * (CinematicLighting::kDescribedBytes / 4);
    DescribedLightEntry light;
    if (!PointName(block, entry[0], &light.point, "described", i, error)) return false;
    // The description is words 1 to 20 of the 21-word entry and is not copied; the two parameters
    // below are read from inside it, at words 6 and 7.
    light.description = reinterpret_cast<const uint8_t*>(entry + 1);
    light.firstParameter = std::bit_cast<float>(entry[6]);
    light.secondParameter = std::bit_cast<float>(entry[7]);
    lighting.described.push_back(light);
  }
  for (uint32_t i = 0; i < header[3]; ++i) {
    const uint32_t* entry = points + i * (CinematicLighting::kPointBytes / 4);
    CinematicPointLightEntry light;
    if (!PointName(block, entry[0], &light.point, "point", i, error)) return false;
    light.colour = ScaledLightColour(std::bit_cast<float>(entry[1]), std::bit_cast<float>(entry[2]),
                                     std::bit_cast<float>(entry[3]), std::bit_cast<float>(entry[4]));
    light.flag = (entry[5] & 0xFFu) != 0;
    lighting.points.push_back(light);
  }
  for (uint32_t i = 0; i < header[5]; ++i) {
    const uint32_t* entry = spots + i * (CinematicLighting::kSpotBytes / 4);
    CinematicSpotLightEntry light;
    if (!PointName(block, entry[0], &light.point, "spot", i, error)) return false;
    light.coneAngle = std::bit_cast<float>(entry[6]);
    // Written as a negated range test so that NaN is left out too. The name was checked first, so
    // a bad name fails the whole read even on a spot that would be skipped.
    if (!(light.coneAngle > 0.0f && light.coneAngle < kConeAngleLimit)) {
      ++lighting.skippedSpots;
      continue;
    }
    light.colour = ScaledLightColour(std::bit_cast<float>(entry[1]), std::bit_cast<float>(entry[2]),
                                     std::bit_cast<float>(entry[3]), std::bit_cast<float>(entry[4]));
    light.parameter = std::bit_cast<float>(entry[5]);
    // An angle of pi / 2 gives a scale of 1, so a base range of 10 stays 10 and the attenuation is
    // 11 * 11 = 121. A narrower cone gives a larger scale and so a longer range.
    light.coneScale = 1.0f / std::tan(light.coneAngle * 0.5f);
    light.baseRange = std::bit_cast<float>(entry[7]);
    light.range = light.baseRange * light.coneScale;
    light.attenuation = (light.range + 1.0f) * (light.range + 1.0f);
    light.secondParameter = std::bit_cast<float>(entry[8]);
    lighting.spots.push_back(light);
  }
  if (lighting.skippedSpots != 0) {
    ObjectLogFormat(1, "CinematicLightingData: %u spot lights with a cone angle outside (0, pi) are left out",
                    lighting.skippedSpots);
  }
  *out = std::move(lighting);
  return true;
}
