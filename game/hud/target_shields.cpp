#include "game/hud/target_shields.h"

#include <algorithm>
#include <cmath>

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

void TargetShields::Extrapolate(const std::vector<ShieldEntry>& collected, float elapsed) {
  std::vector<ShieldEntry> entries = collected;
  for (ShieldEntry& entry : entries) entry.value = FiniteOrZero(entry.value);
  const float t = timer + elapsed;
  if (entries != lastShields) {
    const size_t rated = std::min<size_t>(entries.size(), kRatedEntries);
    for (size_t i = 0; i < rated; ++i) {
      const float v = entries[i].value;
      const float u = i < lastShields.size() ? lastShields[i].value : 0.0f;
      if (v < u || u == 0.0f) {
        rates[i] = 0.0f;
      } else if (t > 0.0f) {
        // A huge rise in a tiny time overflows: no rate then.
        rates[i] = FiniteOrZero(0.7f * (v - u) / t + 0.3f * rates[i]);
      }
    }
    lastShields = entries;
    shields = std::move(entries);
    timer = 0.0f;
    return;
  }
  const size_t rated = std::min<size_t>(shields.size(), kRatedEntries);
  for (size_t i = 0; i < rated; ++i) {
    shields[i].value = std::clamp(FiniteOrZero(shields[i].value + rates[i] * elapsed), 0.0f, 1.0f);
    if (t > 2.0f) rates[i] *= 0.9f;
  }
  timer = t;
}
