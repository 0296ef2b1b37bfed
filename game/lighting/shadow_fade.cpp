/*
 * Turns a star's brightness scale into two background factors, and steps a timed fade for a shadow
 * model. Show, Hide and SetCutoff set the state, the timer and the wanted cutoff; Update then
 * moves the timer and publishes both values, raising a version when its value changes.
 */
#include "game/lighting/shadow_fade.h"

#include <algorithm>
#include <cmath>

#include "galaxy/bodyrender/star_light_entry.h"

// Both branches meet at 1 for a scale of 1. With a maximum of 2, b = 0.1 and c = 0.5, a scale of
// 1.5 gives b1 = 0.1 + 0.5 x 0.9 = 0.55 and b2 = 0.5 x -0.45 + 1 = 0.775.
BackgroundBrightnessPair BackgroundBrightness(float scale, const StarBackgroundCurve& curve) {
  float b1;
  if (scale > 1.0f) {
    b1 = curve.b + (1.0f - (scale - 1.0f) / (curve.maximumScale - 1.0f)) * (1.0f - curve.b);
  } else {
    b1 = (curve.a - 1.0f) * (1.0f - scale) + 1.0f;
  }
  return {b1, curve.c * (b1 - 1.0f) + 1.0f};
}

void BackgroundBrightnessHelper::Update(float, float, const StarLightEntry* star) {
  hadStar_ = star != nullptr;
  if (star == nullptr) return;
  const StarBackgroundCurve curve{star->maximumScale, star->backgroundCurve[0], star->backgroundCurve[1],
                                  star->backgroundCurve[2]};
  pair_ = BackgroundBrightness(star->brightnessScale, curve);
}

ShadowFadeState::ShadowFadeState(float duration)
    : duration_(std::isfinite(duration) && duration > 0.0f ? duration : 0.0f) {}

void ShadowFadeState::Show(bool startFadedIn) {
  // Even with a full timer the state is fading in, so the next Update publishes the level before
  // it moves on to shown.
  if (startFadedIn) timer_ = duration_;
  state_ = kFadingIn;
}

void ShadowFadeState::Hide(bool atOnce) {
  if (atOnce) {
    timer_ = 0.0f;
    requestedCutoff_ = 0.0f;
    cutoffChanged_ = true;
    state_ = kHidden;
  } else {
    state_ = kFadingOut;
  }
}

void ShadowFadeState::SetCutoff(float cutoff) {
  if (cutoff != requestedCutoff_) {
    requestedCutoff_ = cutoff;
    cutoffChanged_ = true;
  }
}

bool ShadowFadeState::Update(float dt) {
  bool moved = false;
  if (state_ == kFadingIn || state_ == kFadingOut) {
    const bool in = state_ == kFadingIn;
    timer_ = std::clamp(in ? timer_ + dt : timer_ - dt, 0.0f, duration_);
    // With no duration the fade is instant: the level is where the fade
    // is going.
    const float level = duration_ > 0.0f ? timer_ / duration_ : (in ? 1.0f : 0.0f);
    if (level != fade_.value) {
      fade_.value = level;
      ++fade_.version;
      moved = true;
    }
    if (in && timer_ >= duration_) state_ = kShown;
    if (!in && timer_ <= 0.0f) state_ = kHidden;
  }
  if (cutoffChanged_) {
    if (requestedCutoff_ != cutoff_.value) {
      cutoff_.value = requestedCutoff_;
      ++cutoff_.version;
    }
    cutoffChanged_ = false;
    // A cutoff changed and set back between two updates keeps its version but still counts as
    // moved.
    moved = true;
  }
  return moved;
}
