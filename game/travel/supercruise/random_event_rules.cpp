/*
 * Works out the chance of a random event, picks an event or provider by weight, and ages events.
 * BaseEventChance and StationTerm meet in EventChance, which does not clamp, so a chance can leave
 * the range 0 to 1. The caller supplies the random units, so equal inputs give equal picks.
 */
#include "game/travel/supercruise/random_event_rules.h"

#include <algorithm>
#include <cmath>

namespace supercruise {

double PopulationShare(double population, const EventSpawnerData& data) {
  // With data[8] at 1e9, a population of 1e6 gives a share of 6/9, about 0.67.
  const double g = population > 1.0 && std::isfinite(population) ? std::log(population) : 0.0;
  const double base = data[8] > 0.0f ? std::log(static_cast<double>(data[8])) : 0.0;
  if (base == 0.0 || !std::isfinite(base)) return g > 0.0 ? 1.0 : 0.0;
  return std::clamp(g / base, 0.0, 1.0);
}

float BaseEventChance(double population, float coreNearness, const EventSpawnerData& data) {
  const double chance = data[4] + data[5] * PopulationShare(population, data) +
                        data[6] * static_cast<double>(std::isfinite(coreNearness) ? coreNearness : 0.0f);
  return std::isfinite(chance) ? static_cast<float>(chance) : 0.0f;
}

double StationTerm(const std::vector<double>& squaredDistances, const EventSpawnerData& data) {
  const double radius = data[10];
  if (!(radius > 0.0) || !std::isfinite(radius)) return 0.0;
  const double radiusSquared = radius * radius;
  const double factor = -4.0 * data[9] / (radiusSquared * radiusSquared);
  double sum = 0.0;
  for (const double d2 : squaredDistances) {
    // With radius 10 and peak 1, d2 = 50 gives 50 x -50 x -0.0004 = 1. Beyond d2 = 100 the term
    // turns negative and the test below drops it.
    const double t = d2 * (d2 - radiusSquared) * factor;
    if (t >= 0.0 && std::isfinite(t)) sum += t;
  }
  const double divisor = data[11];
  if (divisor == 0.0 || !std::isfinite(divisor)) return sum > 0.0 ? 1.0 : 0.0;
  return std::clamp(sum / divisor, 0.0, 1.0);
}

float EventChance(double stationTerm, float baseChance, const EventSpawnerData& data) {
  const double chance = stationTerm * data[7] + baseChance;
  return std::isfinite(chance) ? static_cast<float>(chance) : 0.0f;
}

int32_t PickEvent(const std::vector<float>& weights, float unit) {
  double total = 0.0;
  for (const float w : weights) total += w;
  if (!(total > 0.0) || !std::isfinite(total)) return -1;
  double r = std::clamp<double>(unit, 0.0, 1.0) * total;
  for (size_t i = 0; i < weights.size(); ++i) {
    r -= weights[i];
    // Weights 1 and 3 with unit 0.25 start r at 1; the first weight takes it to 0, which is not
    // below 0, so index 1 is picked.
    if (r < 0.0) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t PickProvider(const std::vector<float>& weights, float unit) {
  double total = 0.0;
  for (const float w : weights) {
    if (w > 0.0f) total += w;
  }
  if (!(total > 0.0) || !std::isfinite(total)) return -1;
  double r = std::clamp<double>(unit, 0.0, 1.0) * total;
  for (size_t i = 0; i < weights.size(); ++i) {
    // Without this skip, r = 0 would pick a provider of weight 0, since the test below accepts 0.
    if (!(weights[i] > 0.0f)) continue;
    r -= weights[i];
    if (r <= 0.0) return static_cast<int32_t>(i);
  }
  return -1;
}

float AgeEvent(float age, bool selected, bool ahead, float dt) { return selected || ahead ? 0.0f : age + dt; }

bool EventExpired(float age, const EventSpawnerData& data) { return age >= data[15]; }

}  // namespace supercruise
