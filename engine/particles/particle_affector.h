// Affectors: force fields and volume rules an effect places in its own
// space. Each AffectorDesc becomes one AffectorRecord of every instance;
// the emitter advance asks every affector, for every live particle, for an
// acceleration, and some kinds change the particle directly instead.
//
// Threads: the force functions run inside the advance job of the instance,
// which is the only reader of its affectors while it runs.
#pragma once

#include <cstdint>

#include "engine/particles/particle_block.h"
#include "engine/particles/particle_effect.h"

struct AffectorRecord;

// Writes the affector's acceleration for the particle into out (x, y, z,
// and a fourth lane the integration ignores).
using AffectorForce = void (*)(const AffectorRecord& affector, Particle& particle, float out[4]);

enum class AffectorKind : int32_t {
  kPointField = 0,
  kAxisField = 1,
  kSwirlField = 2,
  kDirectionField = 3,
  kKillZone = 4,
  kVelocityField = 5,
  kOrbitField = 6,
  kWrapBox = 7,
  kWrapSlab = 8,
};

struct AffectorRecord {
  // Takes the kind, its force function (none for a kind above 8), the radii
  // and limit of desc, and draws the random factor.
  void Bind(const AffectorDesc* desc);
  // Moves the clock on by dt (restarting a looping animation at its end)
  // and, with two or more keys, interpolates position (turned by the
  // orientation, from the base position), axis and strength at the clock.
  void Advance(float dt);
  // The force of this affector on particle, 0 without a force function.
  void Apply(Particle& particle, float out[4]) const;

  const AffectorDesc* desc = nullptr;
  int32_t kind = -1;
  AffectorForce force = nullptr;
  float clock = 0.0f;
  float randomFactor = 0.0f;
  float basePosition[3] = {};
  float orientation[4] = {0, 0, 0, 1};
  float position[3] = {};
  float axis[3] = {0, 1, 0};
  float strength = -2.0f;
  float outerRadius = 100.0f;
  float innerRadius = 0.2f;
  float limit = 100.0f;
};

// The force function of a kind, null for kinds outside 0 to 8.
AffectorForce AffectorForceOf(int32_t kind);
