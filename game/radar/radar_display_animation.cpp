/*
 * Advances a radar display by one time step. AnimateRadarDisplay moves the fade level and power
 * state first, then the ramp, the sweep and each marker. A marker's time within its cycle picks a
 * phase; entering a phase sets new blend targets, and the time spent in it sets how far colour and
 * offset have moved towards them. The results are written back into the display and its markers.
 */
#include "game/radar/radar_display_animation.h"

#include <algorithm>
#include <cmath>

#include "src/core/serialisation/random.h"

namespace radar_animation {
namespace {

// The palette colour at the marker's index with the alpha byte replaced;
// an empty palette gives black.
uint32_t PaletteColour(const RadarMarker& marker, uint32_t alpha) {
  // An index past the palette's end gives black too; the alpha is applied in either case.
  const uint32_t colour = marker.colourIndex < marker.colours.size() ? marker.colours[marker.colourIndex] : 0u;
  return (colour & 0x00FFFFFFu) | (alpha << 24);
}

void BlendTowards(RadarMarker& marker, uint32_t alpha) {
  // The old target becomes the new start before it is replaced, so the blend begins where the last
  // one was heading.
  marker.previousColour = marker.targetColour;
  marker.targetColour = PaletteColour(marker, alpha);
}

// A random index below count (0 for none).
uint32_t RandomIndex(size_t count) { return count == 0 ? 0u : RandomBetween(0, static_cast<uint32_t>(count - 1)); }

void NewJitterTarget(RadarMarker& marker) {
  marker.previousJitter = marker.targetOffset;
  const float r[3] = {RandomUnit(), RandomUnit(), RandomUnit()};
  const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  // A vector this short is used as it is, since dividing by its length would give no usable
  // direction.
  if (length <= kMinStep) {
    marker.targetOffset = oVector4(r[0], r[1], r[2], 0.0f);
    return;
  }
  const float m = marker.size.x();
  // The scale may be negative, so the offset can point along the random direction or against it,
  // up to the marker's x size away.
  const float scale = RandomFloatRange(-m, m);
  constexpr float kFallback[3] = {0.0f, 0.0f, 1.0f};
  float out[3];
  for (int i = 0; i < 3; ++i) {
    const float unit = r[i] / length;
    out[i] = (std::isfinite(unit) ? unit : kFallback[i]) * scale;
  }
  marker.targetOffset = oVector4(out[0], out[1], out[2], 0.0f);
}

void EnterFlickerPhase(RadarMarker& marker, uint32_t phase) {
  switch (phase) {
    case 0:
      BlendTowards(marker, kBrightAlpha);
      break;
    case 1:
      BlendTowards(marker, kDimAlpha);
      break;
    case 2:
      marker.previousColour = marker.targetColour;
      NewJitterTarget(marker);
      break;
    case 3:
      // The indices are drawn before the blend because PaletteColour reads colourIndex.
      marker.kindIndex = RandomIndex(marker.kinds.size());
      marker.colourIndex = RandomIndex(marker.colours.size());
      BlendTowards(marker, kDimAlpha);
      break;
    default:
      BlendTowards(marker, kBrightAlpha);
      break;
  }
}

float Channel(uint32_t colour, int shift) { return static_cast<float>((colour >> shift) & 0xFFu) / 255.0f; }

float Jitter(float j) { return RandomFloatRange(-j, j); }

}  // namespace
}  // namespace radar_animation

uint32_t RadarFlickerPhaseAt(float time) {
  using namespace radar_animation;
  for (uint32_t phase = 0; phase < kFlickerPhases; ++phase) {
    // A boundary belongs to the earlier phase: 0.5 gives phase 0 and 0.51 gives phase 1. A NaN
    // gives phase 0.
    if (!(kFlickerEnd[phase] < time)) return phase;
  }
  return kFlickerPhases - 1;
}

void AdvanceRadarFlicker(RadarMarker& marker, float dt) {
  using namespace radar_animation;
  if (dt < kMinStep) return;
  float time = marker.flickerTime + dt;
  if (time > kFlickerCycle) {
    time -= kFlickerCycle;
    // A long step wraps at once rather than one cycle at a time.
    if (time > kFlickerCycle) time = std::fmod(time, kFlickerCycle);
  }
  // Catches a NaN or infinite step, which passes the check at the top and would otherwise stay in
  // the marker's time for good.
  if (!std::isfinite(time)) time = 0.0f;
  marker.flickerTime = time;

  const uint32_t target = RadarFlickerPhaseAt(time);
  // Phases are entered one after another even when a long step skips some, so their colour and
  // jitter changes still happen. Going from phase 4 to 1 enters 0 and then 1. A step that wraps
  // back into the same phase enters none.
  while (marker.flickerPhase != target) {
    marker.flickerPhase = static_cast<uint16_t>((marker.flickerPhase + 1u) % kFlickerPhases);
    EnterFlickerPhase(marker, marker.flickerPhase);
  }
  const FlickerPhase& phase = kFlicker[target];
  // The share of the phase that has passed: time 0.5625 lies in phase 1 and gives 0.0625 / 0.125 =
  // 0.5.
  const float f = (time - kFlickerStart[target]) / phase.duration;

  float colour[4];
  for (int i = 0; i < 4; ++i) {
    // The shifts are 16, 8 and 0 for the three colour channels and 24 for alpha.
    const int shift = i < 3 ? 16 - 8 * i : 24;
    const float from = Channel(marker.previousColour, shift);
    colour[i] = from + (Channel(marker.targetColour, shift) - from) * f;
  }
  // One roll serves all channels, so noise changes brightness and not hue. In phase 1 a roll of 1
  // gives n = 2: colours are tripled and alpha is capped at 1.
  const float n = phase.noise * 10.0f * (static_cast<float>(RandomInt(32767)) / 32767.0f);
  const float alpha = std::min(colour[3] + n, 1.0f);
  marker.colour = PackRadarColour((1.0f + n) * colour[0], (1.0f + n) * colour[1], (1.0f + n) * colour[2], alpha);

  const oVector4 mid = (marker.previousJitter + marker.targetOffset) * 0.5f;
  oVector4 offset = marker.targetOffset;
  // The move to a new offset is split at its midpoint: phase 2 covers the first half and phase 3
  // the second. The other phases rest at the target.
  if (target == 2) offset = marker.previousJitter + (mid - marker.previousJitter) * f;
  if (target == 3) offset = mid + (marker.targetOffset - mid) * f;
  const float j = phase.jitterScale * 0.02f;
  const float jx = Jitter(j), jy = Jitter(j), jz = Jitter(j);
  // Rebuilt from the base position on each step, so the random jitter does not add up over time.
  marker.position = marker.basePosition + marker.offset + offset + oVector4(jx, jy, jz, 0.0f);
}

void AdvanceRadarSweep(RadarDisplaySource& display, float dt) {
  using namespace radar_animation;
  const float period = display.sweepPeriod;
  const bool turning =
      display.powerState == RadarDisplaySource::kOn || display.powerState == RadarDisplaySource::kPoweringUp;
  float& time = display.sweepTime;
  if (turning) {
    time += dt;
  } else if (time > period - kSweepFinish) {
    const float half = period * 0.5f;
    // Going from the second half of a turn to the first means the turn ends in this step. With a
    // period of 2, time 3.99 and step 0.02, the time is set to 1.95. That is below 2 - 0.045, so
    // later steps leave it there.
    if (std::fmod(time, period) > half && std::fmod(time + dt, period) < half) {
      time = period - kSweepHold;
    } else {
      time += dt;
    }
  }
  if (time > kSweepWrap) time -= kSweepWrap;
  // The phase stays zero unless the display is on or powering up, even while the time above is
  // still finishing its turn.
  display.sweepPhase = oVector4::Zero();
  if (turning) {
    const float h = std::fmod(time, period);
    if (h > 0.0f) display.sweepPhase = oVector4(h / period, 0.0f, 0.0f, 0.0f);
  }
}

void AnimateRadarDisplay(RadarDisplaySource& display, float dt) {
  using namespace radar_animation;
  if (display.powerState == RadarDisplaySource::kPoweringDown) {
    // The fall from 1 to the floor of 0.4 takes 1.2 seconds; the power state changes in the step
    // that passes the floor.
    display.fadeLevel -= kFadeRate * dt;
    if (display.fadeLevel < kFadeFloor) {
      display.fadeLevel = kFadeFloor;
      display.powerState = RadarDisplaySource::kOff;
    }
  } else if (display.powerState == RadarDisplaySource::kPoweringUp) {
    display.fadeLevel += kFadeRate * dt;
    if (display.fadeLevel > 1.0f) {
      display.fadeLevel = 1.0f;
      display.powerState = RadarDisplaySource::kOn;
    }
  }
  display.ramp =
      display.rampOn ? std::min(display.ramp + kRampRate * dt, 1.0f) : std::max(display.ramp - kRampRate * dt, 0.0f);
  AdvanceRadarSweep(display, dt);
  for (auto& [key, marker] : display.Markers()) AdvanceRadarFlicker(marker, dt);
}
