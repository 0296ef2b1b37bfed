// PaintJobAudio: the emitter group entries of a ship's three-stage paint
// job sound, kept in a plain record of the ship's customisation logic,
// which starts and stops the events and sets the RTPCs. Create makes them
// once the emitter manager is ready:
//    "PaintStage_1"  "PaintJobStart" (26), "PaintJobProgress" (22)
//    "PaintStage_2"  "PaintJobProgress" (22)
//    "PaintStage_3"  "PaintJobEnd" (26), "PaintJobProgress" (22)
// and on every stage "paint_job_progress" and "paint_job_level" (rate
// limited at 4.0). A stage whose group is missing gets handles without id.
//
// Game thread.
#pragma once

#include <cstdint>

#include "game/audio/audio_emitter.h"

class IAudioEmitterManager;

struct PaintJobAudio {
  static constexpr const char* kStageGroups[3] = {"PaintStage_1", "PaintStage_2", "PaintStage_3"};
  static constexpr const char* kStartEvent = "PaintJobStart";
  static constexpr const char* kProgressEvent = "PaintJobProgress";
  static constexpr const char* kEndEvent = "PaintJobEnd";
  static constexpr const char* kProgressRtpc = "paint_job_progress";
  static constexpr const char* kLevelRtpc = "paint_job_level";
  static constexpr float kLevelRate = 4.0f;

  // False, with nothing made, until the readiness source is ready; then
  // makes every entry (each replacing the one held before) and answers
  // true.
  bool Create();

  // Bound by the owner (the readiness source is often the manager itself).
  IAudioEmitterManager* emitters = nullptr;
  IAudioEmitterManager* readiness = nullptr;
  CountedPtr<AudioEmitterGroup> stages[3];
  AudioEmitterGroupHandle start;        // stage 1
  AudioEmitterGroupHandle progress[3];  // stages 1 to 3
  AudioEmitterGroupHandle end;          // stage 3
  AudioEmitterGroupHandle progressRtpc[3];
  AudioEmitterGroupHandle levelRtpc[3];
};
