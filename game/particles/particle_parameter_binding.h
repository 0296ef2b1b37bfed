// ParticleParameterBinding: ties a location particle handle to named game
// values of the owner's GenericParamTable. A boolean or float value is
// mapped to [0, 1] (optionally rate limited) and written into up to three
// scale channels of the handle (speed, spawn rate, gap); two named booleans
// switch the handle's emission and the binding itself.
//
// ParticleParameterDesc is the 44-byte record in the activity resources
// that describes one binding; ParticleParameterDesc::Check refuses records
// whose strings are not whole inside the block.
//
// Threads: made, evaluated and deleted by its activity on the activity's
// thread; the handle writes follow the handle's protocol.
#pragma once

#include <cstdint>

#include "game/particles/location_particle.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class GenericParamTable;

struct ParticleParameterDesc {
  enum Kind : uint32_t { kBoolean = 1, kFloat = 2 };
  enum Channel : uint32_t { kSpeed = 0x1, kSpawnRate = 0x2, kGap = 0x4 };

  Ptr32<const char> value;         // 0: driving value
  Ptr32<const char> emissionGate;  // 4: boolean or null
  Ptr32<const char> activityGate;  // 8: boolean or null
  uint32_t kind;                   // 12: 1 boolean, 2 float, else none
  float outputAtMinimum;           // 16
  float outputAtMaximum;           // 20
  float inputMinimum;              // 24
  float inputMaximum;              // 28
  float rateLimit;                 // 32: per second; 0 or less: none
  float onValue;                   // 36: while a boolean is true
  uint32_t channels;               // 40: Channel bits
};
static_assert(sizeof(ParticleParameterDesc) == 44);

class ParticleParameterBinding {
 public:
  // Takes a holder count on the handle and finds (or creates) the named
  // values in the table; a null table binds nothing (the on value drives).
  ParticleParameterBinding(LocationParticle* handle, GenericParamTable* table, const ParticleParameterDesc& desc);

  // One frame of dt (0 for the first evaluation after creation).
  void Evaluate(float dt);

  float Slope() const { return slope_; }
  float Offset() const { return offset_; }
  float Current() const { return current_; }
  LocationParticle* Handle() const { return handle_.Get(); }

 private:
  void WriteChannels(float value);

  const bool* booleanValue_ = nullptr;
  const float* floatValue_ = nullptr;
  float slope_ = 0.0f;
  float offset_ = 0.0f;
  float onValue_ = 0.0f;
  float rateLimit_ = 0.0f;
  float current_;
  float inputMinimum_ = 0.0f;
  float inputMaximum_ = 0.0f;
  uint32_t channels_ = 0;
  LocationParticleRef handle_;
  bool emissionState_ = true;
  bool activityState_ = true;
  const bool* emissionGate_ = nullptr;
  const bool* activityGate_ = nullptr;
};
