/*
 * Turns a light description and one random number into a point light's final values.
 */
#include "galaxy/bodyrender/light_entries.h"

void PointLightEntry::Fill(const PointLightDescription& description, float uniform01) {
  const float low = description.intensity - description.intensityDecrease;
  const float high = description.intensity + description.intensityIncrease;
  // Intensity 10, decrease 2, increase 4 and uniform01 0.25 give 8 + 6 x 0.25 = 9.5.
  const float intensity = low + (high - low) * uniform01;
  colour[0] = description.red * intensity;
  colour[1] = description.green * intensity;
  colour[2] = description.blue * intensity;
  colour[3] = 1.0f;
  range = description.range;
  falloff = description.falloff;
}
