// The radar's verdict on one item of a ping, from what the ping job has
// gathered about it:
//   - an item of a docked object (docking state 4 to 8) is never listed;
//   - a bounded item beyond the range is skipped;
//   - an unbounded item (a body kept outside the index's cells) has raw
//     strength 1, unless both ships are in supercruise and the item is at
//     least the larger of their reaches away, when its computed strength
//     stays;
//   - the raw strength passes the sensor's threshold; a ship whose timed
//     state test holds shows at most 0.5;
//   - a signal below 1.1920929e-7 is not listed.
// Pure; the ping job calls it on a worker.
#pragma once

#include "game/radar/sensor_settings.h"

struct RadarItemFacts {
  float distance = 0.0f;
  bool unbounded = false;
  bool docked = false;
  // Both the own ship and the item's object in supercruise, and the item at
  // least the larger of their reaches away.
  bool farApartInSupercruise = false;
  bool timedState = false;
  float raw = 0.0f;  // SignalStrength of the item's signature
};

// The docking states of a docked ship.
constexpr bool IsDockedState(int state) { return state >= 4 && state <= 8; }

// The smallest signal listed.
constexpr float kSmallestSignal = 1.1920929e-7f;

// False when the item is not listed; otherwise its signal and the raw
// strength it came from (which decides whether a ship's relation is
// resolved: raw at least 1).
bool RadarItemSignal(const RadarItemFacts& item, const RadarSettings& settings, float* signal, float* raw);
