// The background brightness the location's brightest star gives, and the
// fade of a ship's shadow model.
//
// Background brightness: from the star's brightness scale s, B1 falls
// below 1 as s rises above 1 (to B at the maximum scale) and rises above
// 1 as s falls below 1 (to A at s = 0); B2 = C x (B1 - 1) + 1.
//
// ShadowFadeState: the state of the shadow fade component's IShadowFade
// (hidden, shown, fading in, fading out), its fade timer over the
// definition's duration and the two material parameter values
// "pShadowFade" (timer / duration) and "pShadowCutoff" with their version
// counters, which move only when the value changes. A duration of 0 fades
// at once: fading in shows the full level on the next update, fading out
// hides it.
//
// Threads: the kernel thread.
#pragma once

#include <cstdint>

// The star light's background curve (its maximum scale and A, B, C).
struct StarBackgroundCurve {
  float maximumScale = 2.0f;
  float a = 1.5f;
  float b = 0.1f;
  float c = 0.5f;
};

struct BackgroundBrightnessPair {
  float b1;
  float b2;
};

BackgroundBrightnessPair BackgroundBrightness(float scale, const StarBackgroundCurve& curve);

struct StarLightEntry;

// The location's background brightness, handed the brightest star light
// once a frame (with both factors a and b). Without a star it keeps its
// last values; with one it takes the pair of the star's brightness scale
// on the star's own curve. (The factors scale what the renderer and the
// galaxy background are told; neither is reachable from here yet.)
class BackgroundBrightnessHelper {
 public:
  void Update(float a, float b, const StarLightEntry* star);
  // The last pair from a star ({1, 1} before any).
  const BackgroundBrightnessPair& Pair() const { return pair_; }
  // Whether the last update was handed a star.
  bool HadStar() const { return hadStar_; }
  // The brightness test (the player's vehicle is in supercruise), as its
  // owner last told it; the location's object captures use full
  // brightness while it holds.
  void SetBrightnessTest(bool holds) { testHolds_ = holds; }
  bool BrightnessTestHolds() const { return testHolds_; }

 private:
  BackgroundBrightnessPair pair_{1.0f, 1.0f};
  bool hadStar_ = false;
  bool testHolds_ = false;
};

class ShadowFadeState {
 public:
  enum State : uint32_t { kHidden = 0, kShown = 1, kFadingIn = 2, kFadingOut = 3 };

  struct Parameter {
    float value = 0.0f;
    uint32_t version = 1;
  };

  // Durations that are negative or not finite count as 0.
  explicit ShadowFadeState(float duration);

  // IShadowFade::Show without the transform: starts the fade in (from the
  // full level when asked to start faded in).
  void Show(bool startFadedIn);
  // IShadowFade::Hide: at once (timer and cutoff 0, hidden) or by fading out.
  void Hide(bool atOnce);
  void SetCutoff(float cutoff);
  bool IsActive() const { return state_ != kHidden; }

  // The fade update's timer and parameter steps with the frame time; true
  // when a parameter value moved (the model's material parameters are then
  // updated from their sources).
  bool Update(float dt);

  State GetState() const { return state_; }
  float Duration() const { return duration_; }
  float Timer() const { return timer_; }
  const Parameter& Fade() const { return fade_; }
  const Parameter& Cutoff() const { return cutoff_; }

 private:
  float duration_;
  float timer_ = 0.0f;
  float requestedCutoff_ = 0.0f;
  bool cutoffChanged_ = false;
  State state_ = kHidden;
  Parameter fade_;
  Parameter cutoff_;
};
