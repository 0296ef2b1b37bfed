// The rules of random events ahead of the local player's ship in
// supercruise: the base chance from the system's population and core
// nearness, the term of nearby stations (one station gives at most the
// peak, at radius / sqrt 2, and nothing beyond the radius), the weighted
// choice of an event and of its provider, and the ageing of events left
// behind the ship.
//
// Data (the component's f32 by index): 4, 5, 6 base chance terms; 7 weight
// of the station term; 8 log base of the population; 9 peak of one
// station's term; 10 station radius; 11 divisor of the station sum; 15 time
// an event may stay behind.
//
// Spans of zero from data (ln data[8], data[10], data[11]) act as steps and
// no value that is not finite comes out.
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace supercruise {

struct EventSpawnerData {
  float values[16] = {};
  float operator[](uint32_t i) const { return i < 16 ? values[i] : 0.0f; }
};

// h = clamp(ln P / ln data[8], 0, 1), 0 for P <= 1.
double PopulationShare(double population, const EventSpawnerData& data);
// data[4] + data[5] h + data[6] x core nearness.
float BaseEventChance(double population, float coreNearness, const EventSpawnerData& data);
// The sum of every station's term at its squared distance, / data[11],
// clamped to [0, 1].
double StationTerm(const std::vector<double>& squaredDistances, const EventSpawnerData& data);
// station term x data[7] + base chance.
float EventChance(double stationTerm, float baseChance, const EventSpawnerData& data);

// r in [0, total): the first index at which subtracting the weights in order
// takes r below 0; -1 when none (no weights, all 0).
int32_t PickEvent(const std::vector<float>& weights, float unit);
// Among the providers with a weight above 0, r in [0, sum): the first that
// takes r to 0 or below; -1 when none.
int32_t PickProvider(const std::vector<float>& weights, float unit);

// An event's age after a frame: 0 while it is selected or ahead of the ship.
float AgeEvent(float age, bool selected, bool ahead, float dt);
bool EventExpired(float age, const EventSpawnerData& data);

}  // namespace supercruise
