// FlightTest: one stand-in ship flown by a script in a headless object
// world. "Sol" is generated from its authored records to level 2 (as the
// client's galaxy has it), the stand-in location ("StandInSpaceLocation"
// of the base overlay, with a physics system added) and its anchor go live
// near Earth, the item database is built over the stand-in item set, and
// the ship's prototype (from the stand-in ships overlay) is made under the
// location at the anchor's place. Then frames of 1/60 s run the object
// passes, the game phase hubs and the physics world while the script's
// lines set the control block's demands, flight assist, boost and the
// ship's disturbance; once a second (and at the end) the ship's state is
// sampled.
//
// Single-threaded apart from the physics world's jobs; the caller has
// started the core run-time and the resource arena.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/flighttest/flight_script.h"

namespace flighttest {

struct FlightTestOptions {
  std::vector<ScriptLine> script;
  // Seconds flown when the script has no "end" line.
  double seconds = 30.0;
  std::string prototype = "StandInShip";
  std::string galaxySource;     // the stand-in galaxy's sources
  std::string generatorData;    // the stand-in generator data folder
  std::string celestialSource;  // data/standin/celestial
  std::string baseOverlay;      // the built base overlay, without ".ovl"
  std::string shipsOverlay;     // the built ships overlay, without ".ovl"
  std::string itemsRoot;        // the stand-in item set's resource root
};

struct FlightSample {
  double t = 0.0;
  double position[3] = {0.0, 0.0, 0.0};  // metres from where it started
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  float speed = 0.0f;
  float ofMaxSpeed = 0.0f;                  // the ship's "Prop_Of_MaxSpeed"
  float forward[3] = {0.0f, 0.0f, 1.0f};    // the ship's z axis
  float up[3] = {0.0f, 1.0f, 0.0f};         // the ship's y axis
  float turnRates[3] = {0.0f, 0.0f, 0.0f};  // pitch, yaw, roll in degrees per second
  float assist = 0.0f;
  int32_t boostState = 0;
  float effort = 0.0f;
  float g = 0.0f;
  int32_t gWarning = 0;
};

struct FlightTestResult {
  std::string live;  // the ship's live line
  float maxSpeed = 0.0f;
  float mass = 0.0f;
  std::vector<FlightSample> samples;
  // The fastest speed of any frame and whether any value sampled in any
  // frame was not finite.
  float fastest = 0.0f;
  bool nonFinite = false;
  // The largest distance in any frame between the ship's body and its
  // location (the location follows the body).
  float locationOffset = 0.0f;
};

// Flies the script; false with a message when the world cannot be made or
// the ship does not go live (its readiness text in the message).
bool RunFlightTest(const FlightTestOptions& options, FlightTestResult* result, std::string* log, std::string* error);

// The samples as text: one line a sample, or comma-separated values under a
// header line.
std::string FormatSamples(const FlightTestResult& result, bool csv);

}  // namespace flighttest
