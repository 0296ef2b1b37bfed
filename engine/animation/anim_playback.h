// omAnimPlayback: the playback record of one playing animation (embedded by
// leaf nodes and sources): its phase, flags, two latest positions and its
// root-motion samples. The phase runs from 0 to 1 whatever the direction:
// reversed playback is flipped once, by omAnimPositionToFrames, so a
// reversed playback started at phase 0 samples the last frame first and a
// reversed one-shot ends at phase 1 like a forward one.
//
// Root motion: the curves named by the four motion-track names carry
// {x, y, z, yaw}; each step's delta is the rigid motion from the previous
// sample to the new one, through the whole cycles the step wrapped, in the
// frame of the previous sample.
//
// Threads: owned by one node or source; stepped on its instance's advance.
#pragma once

#include <cstdint>

#include "engine/animation/anim_maths.h"

struct omAnimation;

// The symbols of "X Motion Track", "Y Motion Track", "Z Motion Track" and
// "RotY Motion Track", interned by the module start-up (0: not set).
struct omAnimMotionTrackNames {
  uint16_t x = 0, y = 0, z = 0, rotY = 0;
};
void omAnimSetMotionTrackNames(const omAnimMotionTrackNames& names);
const omAnimMotionTrackNames& omAnimGetMotionTrackNames();

// The motion-track descriptor of animation: bits 0-15 the first motion
// curve's channel (0xFFFF when none), bits 16-19 x, y, z and yaw present.
uint32_t omAnimMotionTracks(const omAnimation& animation);

struct omAnimPlayback {
  enum : uint32_t {
    kClamp = 0x01,
    kReversed = 0x02,
    kMirrored = 0x04,
    kFading = 0x08,
    kStopAfterFade = 0x10,
    kFinished = 0x20,
    kPaused = 0x40,
    kStopAtEnd = 0x80,
  };

  omAnimVector sample{};
  omAnimVector motionDelta{};
  omAnimVector cycleSample{};
  const omAnimation* anim = nullptr;
  uint32_t playFlags = 0;
  float phase = 0.0f;
  uint32_t motionTracks = 0xFFFF;
  omAnimPosition prevPos;
  omAnimPosition newPos;
  int32_t wraps = 0;

  void Init();
  // Init, then the animation, its motion tracks and its full-cycle sample.
  void Bind(const omAnimation* animation);
  // A step of seconds / duration (0 when the duration is not positive).
  void AdvanceByTime(float seconds);
  void AdvanceByPhase(float step);
  // Moves without root motion.
  void JumpByPhase(float step);
  void SetPhase(float value);
  // The sample at prevPos and, when the position moved or wrapped, the
  // delta to the sample at newPos.
  void UpdateMotion();

 private:
  void Step(float step);
  omAnimVector SampleAt(const omAnimPosition& position) const;
};
