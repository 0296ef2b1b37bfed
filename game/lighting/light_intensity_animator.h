// LightIntensityAnimator: the intensity of a light activity's lights, one
// per activity, stepped once a frame. It combines an enable (the base
// enable and every condition flag), a hold time after the conditions turn
// false, blinking with a first delay and jitter, random flicker, fades in
// and out, and the product of the rig's float channels raised to an
// exponent:
//   D = smoothed channels ^ exponent x on x fade level x intensity scale
//   output = (maximum - minimum) x D + minimum + flicker (x D unless additive)
// where on is 1 while the blink state is on or the fade-out time is
// positive. The lights are on while the output is above 0.
//
// Threads: the kernel thread (the activity's update list).
#pragma once

#include <cstdint>
#include <vector>

#include "game/lighting/light_definitions.h"

class KissRandom;

class LightIntensityAnimator {
 public:
  // From the definition's animator fields and intensities; flickers is the
  // instance's flicker flag (drawn once at construction with the
  // definition's probability, DrawFlicker).
  void Configure(const LightAnimatorFields& fields, float minimum, float maximum, bool flickers, KissRandom& random);
  // True with the probability (0: never, 1: always).
  static bool DrawFlicker(float probability, KissRandom& random);

  // Flag values that must all be set, float values multiplied together.
  void AddCondition(const uint8_t* flag) { conditions_.push_back(flag); }
  void AddChannel(const float* value) { channels_.push_back(value); }

  // One frame of dt seconds; returns the output.
  float Step(float dt, KissRandom& random);

  float Output() const { return output_; }
  float FadeLevel() const { return fadeLevel_; }
  bool BlinkOn() const { return blinkOn_ != 0; }
  float FlickerInterval() const { return flickerInterval_; }
  float FlickerOffset() const { return flickerOffset_; }

  uint8_t baseEnable = 1;
  // The blend target's share of the intensity (1.0 without one).
  float intensityScale = 1.0f;

 private:
  float output_ = 0.0f;
  std::vector<const uint8_t*> conditions_;
  float holdTime_ = 0.0f;
  float holdTimer_ = 0.0f;
  uint8_t blinkOn_ = 1;
  float blinkTimer_ = 0.0f;
  float blinkPeriod_ = 0.0f;
  float firstDelay_ = 0.0f;
  float jitterAmplitude_ = 0.0f;
  float jitter_ = 0.0f;
  float fadeIn_ = 0.0f;
  float fadeOut_ = 0.0f;
  float fadeLevel_ = 0.0f;
  float smoothedLevel_ = 0.0f;
  float exponent_ = 1.0f;
  std::vector<const float*> channels_;
  float maximum_ = 0.0f;
  float minimum_ = 0.0f;
  uint8_t additive_ = 0;
  float flickerOffset_ = 0.0f;
  float flickerDown_ = 0.0f;
  float flickerUp_ = 0.0f;
  float flickerInterval_ = 0.0f;
  float flickerAccumulator_ = 0.0f;
};
