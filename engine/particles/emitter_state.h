// The run-time state of one emitter of a playing effect: its place, its
// orientation, its timing state machine and the key values interpolated
// along its cycle.
//
// Emitter timing: an optional start delay, then emission either
// continuously or in cycles (once, or repeating with a gap); each step
// UpdateEmission says how many particles to create, and while a cycle runs
// the keys of the description are interpolated and its timed events fired.
//
// Threads: an emitter state is touched by one thread at a time (the advance
// job of its instance).
#pragma once

#include <cstdint>

#include "engine/particles/particle_effect.h"
#include "src/core/text/string.h"

class EmitterState;

// What an effect instance hears from its emitters.
class ParticleEffectListener {
 public:
  // A timed event of emitter's description has come due.
  virtual void OnEvent(EmitterState* emitter, const oStringA& name) = 0;

 protected:
  ~ParticleEffectListener() = default;
};

// Timing states.
enum class EmitterTiming : int32_t {
  kWaiting = 0,   // for the start delay
  kEmitting = 1,  // in a cycle, or continuously
  kBetween = 2,   // cycles
  kFinished = 3,
};

// A curve of 16-byte keys {time, two values, one unused word}.
struct EmitterCurve {
  // The two values at u clamped to [0, 1]: the first key after the first
  // whose time is not below u ends the segment (the last key when none);
  // linear between it and the key before it. A single key gives its values.
  static void Evaluate(const SpeedKey* keys, uint32_t count, uint32_t stride, float u, float out[2]);
};

class EmitterState {
 public:
  EmitterState();
  ~EmitterState();
  EmitterState(const EmitterState&) = delete;
  EmitterState& operator=(const EmitterState&) = delete;

  // Takes the description's timing, keys and events: the current key values
  // become its first key (time word 0), the previous shape parameters the
  // first key's, and one cleared fired flag per event. The description must
  // have passed the fix-up (at least one key).
  void BindTiming(const EmitterDesc* desc);

  // The particles to create in a step of dt (0 or more); remainder gets the
  // emission clock's remainder (seconds) when particles are counted by
  // rate.
  int32_t UpdateEmission(float dt, float* remainder);
  // Prepares the next cycle: fraction 0, current and previous shape values
  // from the first key.
  void RestartCycle();
  // Fires the due events and interpolates the current key values at the
  // cycle fraction.
  void EvaluateTimeline();

  const EmitterDesc* desc = nullptr;
  ParticleEffectListener* listener = nullptr;
  float inheritedVelocity[3] = {};
  float orientation[4] = {0, 0, 0, 1};
  // Low byte: the frame particles start on when their material takes the
  // start frame from the emitter.
  uint32_t frameWord = 0;
  EmitterTiming timing = EmitterTiming::kFinished;
  float time = 0.0f;
  float speedScale = 1.0f;
  float rateMultiplier = 1.0f;
  float gapMultiplier = 1.0f;
  float cycleClock = 0.0f;
  float cycleFraction = 0.0f;
  EmitterKey key{};
  float previousShape[8] = {};
  uint32_t eventCount = 0;
  uint8_t* firedEvents = nullptr;
};
