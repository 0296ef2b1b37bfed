// ParticleSystem: a movie's particle emitters, whose particles are clips of
// the movie moved by game code. A movie registers an emitter (native 0 with
// the emitter clip and the particle container: the result is an object with
// the emitter's "tag" and the natives 1-23 below); the container's children
// other than one named "emitter" become the emitter's particles, hidden
// until spawned.
//
//   1-17  setGravity, setAirResistance, setSpeedMin/Max, setDirection,
//         setSpread, setRate, setEmitDistanceMin/Max, setScaleMin/Max,
//         setWobbleMin/Max, setWobbleEaseMin/Max, setWobbleDampingMin/Max
//   18    setUniformMode   19 play   20 stop   21 reset
//   22    burst (n)        23 forceAdvance (n steps)
//
// A spawn takes the first free clip, places it around the emitter's origin
// and gives it a speed, a scale and its wobble; a step spawns the rate's
// whole particles (fractions accumulate), recycles the clips the movie
// marked "dead" and moves the others under gravity, air resistance and
// wobble. The frame callback steps the playing emitters in tag order.
//
// Random numbers come from a generator of the particle system's own (its
// movie advances on a job worker, not on the run loop's thread).
//
// Guards: a burst stops when no clip is free; forceAdvance runs at most
// 10,000 steps a call (said once in the log).
//
// The emitters hold kit values of the movie's clips: Clear the system before
// its movie goes.
//
// Threads: the movie's advancing thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "platform/uikit/sui_object.h"
#include "platform/uikit/sui_value.h"
#include "src/core/serialisation/random.h"

class UIParticleEmitter {
 public:
  // The emitter clip's origin; the container's children as particles
  // ("numChildren", "getChildAt"); random numbers from the generator.
  UIParticleEmitter(const sui::Value& emitterClip, const sui::Value& container, KissRandom* random);

  // Spawns one particle (nothing when no clip is free); false then.
  bool Spawn();
  // One step.
  void Step();
  // Hides every live particle and frees it; the uniform counter restarts.
  void Reset();
  static void SetParticleVisible(const sui::Value& particle, bool visible);

  struct Parameters {
    double gravity = 0;
    double airResistance = 0.99;
    double speedMin = 0.5, speedMax = 1.0;
    double direction = 0;
    double spread = 45;
    double rate = 0.5;
    double emitDistanceMin = 0, emitDistanceMax = 0;
    double scaleMin = 100, scaleMax = 100;
    double wobbleMin = 0, wobbleMax = 0;
    double wobbleEaseMin = 0.6, wobbleEaseMax = 0.8;
    double wobbleDampingMin = 0.9, wobbleDampingMax = 0.95;
    bool uniform = true;
  };
  Parameters& Params() { return params_; }
  uint32_t LiveCount() const { return static_cast<uint32_t>(live_.size()); }
  uint32_t FreeCount() const { return static_cast<uint32_t>(free_.size()); }
  uint32_t ParticleCount() const { return particles_; }
  // Each template's weight: 1 / the number of templates (0 without any).
  double TemplateWeight() const { return jitter_; }
  const std::deque<sui::Value>& Live() const { return live_; }
  const std::deque<sui::Value>& Free() const { return free_; }

 private:
  double Random() { return random_->NextFloat(); }

  sui::Value clip_;
  sui::Value container_;
  KissRandom* random_;
  std::deque<sui::Value> free_;
  std::deque<sui::Value> live_;
  Parameters params_;
  double accumulator_ = 0;
  double uniformCounter_ = 0;
  uint32_t particles_ = 0;
  double jitter_ = 0;
};

class ParticleSystem final : public sui::FunctionHandler {
 public:
  // Steps forceAdvance runs at most in one call.
  static constexpr int64_t kMaxForcedSteps = 10000;

  ParticleSystem() { random_.Seed(RandomUInt32()); }

  // Natives by user word (0 registration, 1-23 as above).
  void Call(const sui::CallParams& params) override;

  // A new emitter under the next tag.
  uint32_t Register(const sui::Value& emitterClip, const sui::Value& container);
  UIParticleEmitter* Find(uint32_t tag) const;
  // Spawns up to count particles (stops when no clip is free); the number
  // spawned.
  int64_t Emit(uint32_t tag, int64_t count);
  // Runs count steps of the emitter (at most kMaxForcedSteps).
  void Step(uint32_t tag, int64_t count);
  // The frame callback: one step of every playing emitter, in tag order.
  bool AdvancePlaying();
  void Play(uint32_t tag);
  void Stop(uint32_t tag);
  bool IsPlaying(uint32_t tag) const { return playing_.count(tag) != 0; }
  // Destroys every emitter; tags start again at 0.
  void Clear();
  size_t EmitterCount() const { return emitters_.size(); }
  // Calls of forceAdvance cut at the step limit so far.
  uint32_t CutForcedAdvances() const { return cut_; }

 protected:
  ~ParticleSystem() override = default;

 private:
  std::map<uint32_t, std::unique_ptr<UIParticleEmitter>> emitters_;
  std::set<uint32_t> playing_;
  // Movies advance on job workers: the emitters draw from a generator of
  // their own rather than the run loop's.
  KissRandom random_;
  uint32_t nextTag_ = 0;
  uint32_t cut_ = 0;
};
