/*
 * Turns angles, balances and throttle into the verdicts of the tug of war. InterdictionBalanceStep
 * gives one side's gain for a frame; the difference of the two sides' sums then goes to WeighTug
 * with the margin from InterdictionMargin. AdvanceSubmission keeps its progress in the caller's
 * SubmitState, so the free functions hold no state of their own. Gains and differences that are
 * not finite count as 0 or decide nothing.
 */
#include "game/travel/supercruise/interdiction_rules.h"

#include <algorithm>
#include <cmath>

#include "src/core/maths/catmull_rom.h"

namespace supercruise {

namespace {

constexpr float kDegrees = 0.017453292f;

// The opening curve's keys (time, value).
constexpr float kCurve[][2] = {{0.0f, 0.0f},  {0.1f, 0.0f}, {0.85f, 0.3f}, {1.0f, 1.0f},
                               {1.25f, 0.5f}, {3.0f, 0.0f}, {3.1f, 0.0f}};
constexpr int kCurveKeys = static_cast<int>(sizeof kCurve / sizeof kCurve[0]);

// Finds the key pair around time and eases between them, repeating the end key where a neighbour
// is lacking. At 0.5 the pair is 0.1 and 0.85, so t = 0.4 / 0.75 = 0.53. Past the last key t
// clamps to 1 and the result is that key's 0.
float OpeningCurve(float time) {
  int next = 1;
  while (next < kCurveKeys - 1 && !(kCurve[next][0] > time)) ++next;
  const int i1 = next - 1;
  const int i0 = std::max(0, i1 - 1);
  const int i3 = std::min(kCurveKeys - 1, next + 1);
  const float span = kCurve[next][0] - kCurve[i1][0];
  const float t = span > 0.0f ? std::clamp((time - kCurve[i1][0]) / span, 0.0f, 1.0f) : 0.0f;
  const oVector4 value = CatmullRom(
      oVector4(kCurve[i0][1], 0.0f, 0.0f, 0.0f), oVector4(kCurve[i1][1], 0.0f, 0.0f, 0.0f),
      oVector4(kCurve[next][1], 0.0f, 0.0f, 0.0f), oVector4(kCurve[i3][1], 0.0f, 0.0f, 0.0f), oVector4(t, t, t, t));
  return value.x();
}

}  // namespace

float InterdictionBalanceStep(float c, float a0Degrees, float a1Degrees, float gain, float ramp, float dt) {
  if (!std::isfinite(c)) return 0.0f;
  // This loss ignores ramp and gain, so it applies in full even while the ramp is 0.
  if (c < 0.0f) return -10.0f * dt;
  // Rounding can lift the dot product of unit vectors just above 1, where acos gives NaN.
  const float angle = std::acos(std::min(c, 1.0f));
  const float a0 = a0Degrees * kDegrees;
  const float a1 = a1Degrees * kDegrees;
  float off;
  if (a1 == a0) {
    off = angle > a0 ? 1.0f : 0.0f;
  } else {
    off = std::clamp((angle - a0) / (a1 - a0), 0.0f, 1.0f);
  }
  // With A0 = 5, A1 = 25 and an angle of 10 degrees, off is 0.25 and three quarters of the full
  // gain is earned.
  const float step = (1.0f - off) * dt * ramp * gain;
  return std::isfinite(step) ? step : 0.0f;
}

float InterdictionMargin(float start, float shrink, float smallest, float elapsed) {
  return std::max(smallest, start - shrink * elapsed);
}

TugState WeighTug(float diff, float margin) {
  TugState s;
  // The division needs a positive margin; otherwise the display values stay at 0 and 0.5, while
  // the outcome below is still decided. A diff of 0.25 against a margin of 0.5 gives 0.5 and a bar
  // of 0.75.
  if (margin > 0.0f && std::isfinite(diff)) {
    s.normalisedDifference = diff / margin;
    s.bar = std::clamp(0.5f + 0.5f * diff / margin, 0.0f, 1.0f);
  }
  if (std::isfinite(diff) && std::isfinite(margin)) {
    if (diff < -margin) {
      s.outcome = TugOutcome::kInterdictorFailed;
    } else if (diff > margin) {
      s.outcome = TugOutcome::kInterdictorWins;
    }
  }
  return s;
}

SubmitStep AdvanceSubmission(SubmitState* state, float throttle, bool started, float dt) {
  SubmitStep step = SubmitStep::kNothing;
  if (throttle < kSubmitThrottle && started) {
    state->timer += 0.25f * dt;
    if (!state->noticeShown) {
      state->noticeShown = true;
      step = SubmitStep::kNotice;
    }
  } else {
    // Opening the throttle loses all progress, but noticeShown stays set, so closing it again
    // gives no second notice.
    state->timer = 0.0f;
  }
  if (state->timer >= 1.0f && !state->resolved) {
    state->resolved = true;
    // Replaces a notice from the same call, which happens when a single dt reaches 4 s.
    step = SubmitStep::kSubmitted;
  }
  return step;
}

float InterdictionEffectIntensity(float angle, float elapsed) {
  // Written as a negation so that a NaN angle also counts as idle.
  if (!(angle >= 0.0f)) return 0.0f;
  const float d = std::clamp(angle / 0.7853982f, 0.0f, 1.0f);
  // The spline dips below 0 between the equal keys at either end, which the time window and the
  // max keep out.
  const float e = elapsed > 0.1f && elapsed < 3.0f ? std::max(0.0f, 2.0f * OpeningCurve(elapsed)) : 0.0f;
  return std::max(d, e);
}

bool InterdictionWatchers::Add(const GameObjectHandle& watcher) {
  if (!watcher.IsSet() || watchers_.Count() >= kMaxWatchers) return false;
  if (std::find(watchers_.begin(), watchers_.end(), watcher) != watchers_.end()) return false;
  return watchers_.Append(watcher) != nullptr;
}

bool InterdictionWatchers::Remove(const GameObjectHandle& watcher) { return watchers_.Remove(watcher) != 0; }

// Erasing shifts the later entries, so it stops after one; repeat the call until it returns false
// to clear them all.
bool InterdictionWatchers::RemoveFirstGone() {
  for (uint32_t i = 0; i < watchers_.Count(); ++i) {
    if (!watchers_[i].IsLive()) {
      watchers_.EraseAt(i);
      return true;
    }
  }
  return false;
}

oStringA MachineAddressText(uint32_t ipv4, uint16_t port) {
  return oStringA::FromFormat("%d.%d.%d.%d:%d", static_cast<int>(ipv4 >> 24 & 0xFF),
                              static_cast<int>(ipv4 >> 16 & 0xFF), static_cast<int>(ipv4 >> 8 & 0xFF),
                              static_cast<int>(ipv4 & 0xFF), static_cast<int>(port));
}

oStringA FailedReport(const oStringA& victim) { return oStringA("state=failed&victim=") + victim; }

oStringA InterdictorReport(bool player, const oStringA& victim) {
  return oStringA("state=interdictor&isplayer=") + oStringA(player ? "yes" : "no") + oStringA("&victim=") + victim;
}

oStringA InterdicteeReport(const oStringA& interdictor, const char* isPlayer) {
  return oStringA("state=interdictee&interdictor=") + interdictor + oStringA("&isplayer=") + oStringA(isPlayer);
}

}  // namespace supercruise
