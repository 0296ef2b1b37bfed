// PhysicsSettings: the physics system component's data record (from the
// object template): the physics rate in substeps per second and the most
// substeps one frame may run; and the frame arithmetic that follows from
// them. Pure functions, any thread.
//
// Bad input: a rate that is not above 0 (or not finite), or a substep
// maximum of 0 or above 64, is reported once (a warning per field for the
// process) and replaced by its default: rate 60, 4 substeps. A missing
// record gives the defaults, and so does a data block too short to hold it
// (reported once).
#pragma once

#include <cstdint>

struct PhysicsSettings {
  static constexpr float kDefaultRate = 60.0f;
  static constexpr uint32_t kDefaultMaxSubsteps = 4;
  static constexpr uint32_t kMostSubsteps = 64;

  float rate = kDefaultRate;  // substeps per second
  uint32_t maxSubsteps = kDefaultMaxSubsteps;

  // The record made usable (see above); null gives the defaults.
  static PhysicsSettings Checked(const PhysicsSettings* data);
  // The record read from a component's data block of `bytes` bytes and
  // made usable: no block gives the defaults, a block shorter than the
  // record is reported once and gives the defaults.
  static PhysicsSettings FromBlock(const void* data, uint32_t bytes);

  float StepLength() const { return 1.0f / rate; }
  // The time a step of dt would advance the world with carry `carry`:
  // h x floor(t / h) with t = carry + dt while that count stays below the
  // maximum, else t.
  float PredictSteppedTime(float carry, float dt) const;
  // The frame time left over once `substeps` nominal substeps ran.
  float RemainingTime(float dt, uint32_t substeps) const { return dt - static_cast<float>(substeps) * StepLength(); }
};
