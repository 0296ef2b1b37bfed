/*
 * Smooths the shield values between sensor readings. Extrapolate takes one of two paths per call:
 * a changed reading replaces both lists and recomputes the rates, while an unchanged one advances
 * only the shown values and leaves lastShields for the next comparison.
 */
#include "game/hud/target_shields.h"

#include <algorithm>
#include <cmath>

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

void TargetShields::Extrapolate(const std::vector<ShieldEntry>& collected, float elapsed) {
  const float t = timer + elapsed;
  bool changed = collected.size() != lastShields.size();
  for (size_t i = 0; !changed && i < collected.size(); ++i) {
    // The reading is cleaned before comparing because lastShields holds cleaned values; a raw NaN
    // would differ on every update and keep restarting the timer.
    changed = FiniteOrZero(collected[i].value) != lastShields[i].value || collected[i].index != lastShields[i].index;
  }
  if (changed) {
    const size_t rated = std::min<size_t>(collected.size(), kRatedEntries);
    for (size_t i = 0; i < rated; ++i) {
      const float v = FiniteOrZero(collected[i].value);
      const float u = i < lastShields.size() ? lastShields[i].value : 0.0f;
      if (v < u || u == 0.0f) {
        rates[i] = 0.0f;
      } else if (t > 0.0f) {
        // A huge rise in a tiny time overflows: no rate then.
        rates[i] = FiniteOrZero(0.7f * (v - u) / t + 0.3f * rates[i]);
      }
    }
    lastShields.assign(collected.begin(), collected.end());
    for (ShieldEntry& entry : lastShields) entry.value = FiniteOrZero(entry.value);
    shields.assign(lastShields.begin(), lastShields.end());
    timer = 0.0f;
    return;
  }
  const size_t rated = std::min<size_t>(shields.size(), kRatedEntries);
  for (size_t i = 0; i < rated; ++i) {
    shields[i].value = std::clamp(FiniteOrZero(shields[i].value + rates[i] * elapsed), 0.0f, 1.0f);
    // The fade applies per call, so its speed depends on the update rate.
    if (t > 2.0f) rates[i] *= 0.9f;
  }
  timer = t;
}
