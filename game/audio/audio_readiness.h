// Readiness of a component that sends to the sound engine and reads the
// audio conditions: it waits for the audio service, then for the conditions,
// naming the one it waits for.
#pragma once

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition.h"
#include "game/interfaces/audio_service.h"

inline bool AudioServiceAndConditionsReady(ReadinessReporter& reporter, const IAudioService* audio,
                                           const IAudioConditionManager* conditions) {
  if (audio == nullptr || !audio->IsReady()) {
    return ReportText::AppendNamed(reporter, IAudioService::kInterfaceName, nullptr);
  }
  if (conditions == nullptr || !conditions->IsReady()) {
    return ReportText::AppendNamed(reporter, IAudioConditionManager::kInterfaceName, nullptr);
  }
  return true;
}
