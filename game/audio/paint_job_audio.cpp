/*
 * Checks both managers and the readiness answer before changing a member, then fills the three
 * stages in one pass, the start event on the first and the end event on the last.
 */
#include "game/audio/paint_job_audio.h"

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_interfaces.h"

bool PaintJobAudio::Create() {
  if (readiness == nullptr || emitters == nullptr) return false;
  ReadinessReporter reporter(false);
  if (!readiness->IsReady(reporter)) return false;
  for (uint32_t k = 0; k < 3; ++k) {
    stages[k] = emitters->FindGroup(kStageGroups[k]);
    AudioEmitterGroup* group = stages[k].Get();
    if (k == 0) start = AudioEmitterGroup::CreateEvent(group, kStartEvent, 26);
    if (k == 2) end = AudioEmitterGroup::CreateEvent(group, kEndEvent, 26);
    progress[k] = AudioEmitterGroup::CreateEvent(group, kProgressEvent, 22);
    AudioRtpcDesc desc;
    desc.name = kProgressRtpc;
    progressRtpc[k] = AudioEmitterGroup::CreateRtpc(group, desc);
    // The descriptor is reused, so the progress RTPC must be created before these fields change,
    // or it too would be rate limited.
    desc.name = kLevelRtpc;
    desc.flags = AudioEmitterRtpc::kRateLimited;
    desc.rate = kLevelRate;
    levelRtpc[k] = AudioEmitterGroup::CreateRtpc(group, desc);
  }
  return true;
}
