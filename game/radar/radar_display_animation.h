// The radar display's animation step, run once a frame by whoever owns the
// display (the ship's radar and the hyperspace ship's sensors alike):
//   - the fade level follows the power state: powering down it falls by
//     0.5 a second to 0.4 and the display is off; powering up it rises to 1
//     and the display is on;
//   - the ramp rises or falls by 1.5 a second within [0, 1];
//   - the sweep turns while the display is on or powering up; off or
//     powering down it only finishes the turn it is in, then holds just
//     before the turn's end (period - 0.05);
//   - every marker flickers through a cycle of 0.8725 s in five phases,
//     blending its colour from the palette and jittering about its place.
// Randomness comes from the game's global generator. Game thread.
#pragma once

#include <cstdint>

#include "game/radar/radar_display_source.h"

namespace radar_animation {
constexpr float kFadeRate = 0.5f;
constexpr float kFadeFloor = 0.4f;
constexpr float kRampRate = 1.5f;
// Off, the sweep finishes a turn only once it is this close to the end of
// the first one, and then holds at period - kSweepHold.
constexpr float kSweepFinish = 0.045f;
constexpr float kSweepHold = 0.05f;
constexpr float kSweepWrap = 10000000.0f;
constexpr float kMinStep = 1.1920929e-7f;
constexpr uint32_t kFlickerPhases = 5;
constexpr float kFlickerCycle = 0.8725f;

struct FlickerPhase {
  float duration;
  float noise;
  float jitterScale;
};
constexpr FlickerPhase kFlicker[kFlickerPhases] = {
    {0.5f, 0.0f, 0.06f}, {0.125f, 0.2f, 0.5f}, {0.06125f, 1.0f, 2.5f}, {0.06125f, 1.0f, 5.0f}, {0.125f, 0.5f, 0.5f}};
// Where each phase starts and ends within the cycle.
constexpr float kFlickerStart[kFlickerPhases] = {0.0f, 0.5f, 0.625f, 0.68625f, 0.7475f};
constexpr float kFlickerEnd[kFlickerPhases] = {0.5f, 0.625f, 0.68625f, 0.7475f, 0.8725f};
// The alpha of the palette colour a phase blends towards.
constexpr uint32_t kBrightAlpha = 0x7F;
constexpr uint32_t kDimAlpha = 0x19;
}  // namespace radar_animation

// One animation step of dt seconds over the display and all its markers
// (in key order).
void AnimateRadarDisplay(RadarDisplaySource& display, float dt);
// The sweep alone (step 3 to 5 of the display's animation).
void AdvanceRadarSweep(RadarDisplaySource& display, float dt);
// One marker's flicker; a step below kMinStep leaves it untouched.
void AdvanceRadarFlicker(RadarMarker& marker, float dt);
// The phase whose span holds a time of the cycle (the last one past it).
uint32_t RadarFlickerPhaseAt(float time);
