/*
 * Turns a light's enable flags, timers and channel values into one output number per step.
 * Configure converts the definition's rates into seconds; Step then advances hold, blink, flicker
 * and fades in that order and blends them. State carries over, so each step depends on the ones
 * before it.
 */
#include "game/lighting/light_intensity_animator.h"

#include <algorithm>
#include <cmath>

#include "src/core/serialisation/random.h"

namespace {

float AnimatorUniform(KissRandom& random, float low, float high) { return low + (high - low) * random.NextFloat(); }

}  // namespace

bool LightIntensityAnimator::DrawFlicker(float probability, KissRandom& random) {
  // The negated test also sends NaN to false. Neither certain outcome takes a draw from the random
  // sequence.
  if (!(probability > 0.0f)) return false;
  if (probability >= 1.0f) return true;
  return random.NextFloat() < probability;
}

void LightIntensityAnimator::Configure(const LightAnimatorFields& fields, float minimum, float maximum, bool flickers,
                                       KissRandom& random) {
  const float rate = fields.blinkRate;
  if (rate > 0.0f) {
    blinkPeriod_ = 1.0f / rate;
    // Delay and jitter are given in blink periods: a rate of 2 with a firstDelay of 1 gives a 0.5
    // s period and a 0.5 s delay.
    firstDelay_ = fields.firstDelay / rate;
    jitterAmplitude_ = fields.blinkJitter > 0.0f ? fields.blinkJitter / rate : 0.0f;
  } else {
    blinkPeriod_ = 0.0f;
    firstDelay_ = 0.0f;
    jitterAmplitude_ = 0.0f;
  }
  blinkOn_ = 1;
  holdTime_ = fields.holdTime;
  fadeIn_ = fields.fadeIn;
  fadeOut_ = fields.fadeOut;
  exponent_ = fields.exponent;
  maximum_ = maximum;
  minimum_ = minimum;
  additive_ = fields.additiveFlicker != 0 ? 1 : 0;
  flickerDown_ = fields.flickerDown;
  flickerUp_ = fields.flickerUp;
  const float q = fields.flickerRate;
  if (q > 0.0f && flickers) {
    flickerInterval_ = 1.0f / q;
    if (fields.randomPhase != 0) {
      flickerInterval_ += float(fields.randomPhase) * AnimatorUniform(random, -1.0f / q, 1.0f / q);
    }
  } else {
    flickerInterval_ = 0.0f;
  }
  flickerOffset_ = 0.0f;
}

float LightIntensityAnimator::Step(float dt, KissRandom& random) {
  bool enabled = baseEnable != 0;
  for (const uint8_t* flag : conditions_) enabled = enabled && flag != nullptr && *flag != 0;
  if (enabled) {
    holdTimer_ = holdTime_;
  } else {
    holdTimer_ -= dt;
  }

  blinkTimer_ += dt;
  if (blinkPeriod_ > 0.0f && blinkTimer_ > blinkPeriod_ + firstDelay_ + jitter_) {
    blinkOn_ = blinkOn_ != 0 ? 0 : 1;
    // Restarting at the delay cancels it from the threshold above, so it lengthens only the first
    // interval.
    blinkTimer_ = firstDelay_;
    jitter_ = AnimatorUniform(random, -jitterAmplitude_, jitterAmplitude_);
  }

  flickerAccumulator_ += dt;
  if (flickerInterval_ > 0.0f && flickerInterval_ < flickerAccumulator_) {
    flickerAccumulator_ = 0.0f;
    flickerOffset_ = AnimatorUniform(random, -flickerDown_, flickerUp_);
  }

  // A hold time of 0 leaves the timer at exactly 0 while enabled, which must still pass; the first
  // disabled step takes it below 0.
  if (holdTimer_ >= 0.0f && blinkOn_ != 0) {
    fadeLevel_ = fadeIn_ > 0.0f ? std::min(1.0f, fadeLevel_ + dt / fadeIn_) : 1.0f;
  } else {
    fadeLevel_ = fadeOut_ > 0.0f ? std::max(0.0f, fadeLevel_ - dt / fadeOut_) : 0.0f;
  }

  float product = 1.0f;
  for (const float* value : channels_) product *= value != nullptr ? *value : 0.0f;
  if (product > smoothedLevel_) {
    smoothedLevel_ = fadeIn_ > 0.0f ? std::min(product, smoothedLevel_ + dt / fadeIn_) : product;
  } else if (product < smoothedLevel_) {
    smoothedLevel_ = fadeOut_ > 0.0f ? std::max(product, smoothedLevel_ - dt / fadeOut_) : product;
  }

  const float on = blinkOn_ != 0 || fadeOut_ > 0.0f ? 1.0f : 0.0f;
  const float d = std::pow(smoothedLevel_, exponent_) * on * fadeLevel_ * intensityScale;
  // With limits 2 and 10 and d 0.5 the base is 6; a flicker offset of 1 gives 7 when additive, 6.5
  // otherwise.
  output_ = (maximum_ - minimum_) * d + minimum_ + (additive_ != 0 ? flickerOffset_ : flickerOffset_ * d);
  return output_;
}
