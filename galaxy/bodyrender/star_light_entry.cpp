/*
 * Builds a star's pair of directional lights and recolours them from its distance, two colours and
 * blend. Each update scales both colours, mixes them, hands the result to the lights and then
 * derives the luminance and the ranking key.
 */
#include "galaxy/bodyrender/star_light_entry.h"

#include <algorithm>
#include <cmath>

StarLightEntry::StarLightEntry(LightRegistrar* registrar)
    : subLights{new DirectionalLightEntry(registrar, true), new DirectionalLightEntry(registrar, false)} {}

void StarBrightnessScale(StarLightEntry& entry, const float colour[4], float out[4]) {
  const float x = entry.distance;
  const float n = entry.nearDistance;
  const float f = entry.farDistance;
  const float t = std::clamp((f - x) / (f - n), 0.0f, 1.0f);
  float s = t * std::log(1.0f + n) / std::log(1.0f + x);
  // Each limit tests the value the previous one left and joins it without a step, since ln 1 = 0.
  // A raw 3 becomes 2.099, then 1.969, then 1.962.
  if (s > 1.0f) s = 1.0f + std::log(s);
  if (s > 1.5f) s = 1.5f + std::log(s - 0.5f);
  if (s > 1.85f) s = 1.85f + std::log(s - 0.85f);
  // The minimum is applied last, so it wins if the two bounds cross.
  s = std::max(entry.minimumScale, std::min(entry.maximumScale, s));
  entry.brightnessScale = s;
  for (int i = 0; i < 4; ++i) out[i] = colour[i] * s;
}

float StarLuminanceOf(const float colour[4]) { return 0.3086f * colour[0] + 0.6094f * colour[1] + 0.082f * colour[2]; }

void StarLightEntry::Update(float) {
  float a[4];
  float b[4];
  StarBrightnessScale(*this, colourA, a);
  StarBrightnessScale(*this, colourB, b);
  float objectColour[4];
  for (int i = 0; i < 4; ++i) {
    currentColour[i] = a[i] + (1.0f - blend) * (b[i] - a[i]);
    objectColour[i] = currentColour[i] * intensity;
  }
  BodyLight()->SetColour(currentColour);
  ObjectLight()->SetColour(objectColour);
  luminance = StarLuminanceOf(objectColour);
  // Leaving the intensity out means it brightens objects without changing the star's rank.
  sortKey = StarLuminanceOf(currentColour);
}
