/*
 * Rejects docked and out-of-range items first, then applies the threshold and the cap, and writes
 * both outputs only on success, so the caller's variables stay untouched when it returns false.
 */
#include "game/radar/radar_item.h"

#include <algorithm>

bool RadarItemSignal(const RadarItemFacts& item, const RadarSettings& settings, float* signal, float* raw) {
  if (item.docked) return false;
  if (!item.unbounded && settings.range < item.distance) return false;
  float strength = item.raw;
  if (item.unbounded && !item.farApartInSupercruise) strength = 1.0f;
  float value = ThresholdSignal(strength, settings.signalThreshold);
  if (item.timedState) value = std::min(value, 0.5f);
  // Also drops a signal that is not a number.
  if (!(value >= kSmallestSignal)) return false;
  *signal = value;
  *raw = strength;
  return true;
}
