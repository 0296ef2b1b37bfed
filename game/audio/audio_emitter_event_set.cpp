/*
 * Turns event definitions from an activity's data into handles on emitters, and starts, stops and
 * destroys them. ReadAudioEmitterEventSetDesc fills a description, Configure copies it into the
 * set, and Start either runs MakeAndStart at once or puts the set in the frame list, where Update
 * runs it later. Both ways go through AddEvent, which appends to handles_; the start, stop and
 * destroy passes walk that one array.
 */
#include "game/audio/audio_emitter_event_set.h"

#include "engine/activities/activity.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "game/audio/audio_emitter_interfaces.h"

bool ReadAudioEmitterEventSetDesc(const Activity& activity, uint32_t slot, AudioEmitterEventSetDesc& out) {
  // Emptied first, so a failed read leaves no definitions and no deferred flag from an earlier
  // use.
  out = AudioEmitterEventSetDesc();
  const auto* record = static_cast<const AudioEmitterEventSetWords*>(
      activity.DataRecord(slot, sizeof(AudioEmitterEventSetWords), alignof(AudioEmitterEventSetWords)));
  if (record == nullptr) return false;
  const auto* table = activity.DataTable<AudioEmitterEventDefWords>(record->definitions, record->count);
  // A null table with a count of 0 is a valid empty description; with a count of 3 it is a
  // failure.
  if (table == nullptr && record->count != 0) return false;
  out.deferred = record->deferred != 0;
  out.definitions.reserve(record->count);
  for (uint32_t i = 0; i < record->count; ++i) {
    const AudioEmitterEventDefWords& words = table[i];
    AudioEmitterEventDef def;
    def.eventName = activity.DataText(words.eventName);
    def.emitterName = activity.DataText(words.emitterName);
    def.latched = words.latched != 0;
    def.selfLetter = words.selfLetter != 0;
    def.everyOwner = words.everyOwner != 0;
    out.definitions.push_back(def);
  }
  return true;
}

const UpdatePassInvoker& AudioEmitterEventSet::PassKey() {
  static const UpdatePass<AudioEmitterEventSet, &AudioEmitterEventSet::slot_, float, &AudioEmitterEventSet::Update>
      key;
  return key;
}

AudioEmitterEventSet::AudioEmitterEventSet(IAudioEmitterManager* emitters, const GameObjectHandle& owner)
    : emitters_(emitters), owner_(owner) {}

AudioEmitterEventSet::~AudioEmitterEventSet() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void AudioEmitterEventSet::Configure(const AudioEmitterEventSetDesc& desc, bool self) {
  desc_ = desc;
  self_ = self;
}

bool AudioEmitterEventSet::IsReady(ReadinessReporter& reporter) const {
  if (emitters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  return emitters_->IsReady(reporter);
}

bool AudioEmitterEventSet::AddEvent(const AudioEmitterEventDef& definition) {
  // Tested before the emitter is looked up, so an event skipped here cannot use up the set's
  // single missing-emitter report.
  if (!definition.everyOwner && !self_) return false;
  // Both words set give 0x2 | 0x4 = 0x6; neither gives 0.
  const uint32_t flags = (definition.selfLetter ? AudioEmitterEvent::kSelfOtherSuffix : 0u) |
                         (definition.latched ? AudioEmitterEvent::kBeginEndPair : 0u);
  CountedPtr<AudioEmitter> emitter;
  if (emitters_ != nullptr) emitter = emitters_->FindEmitter(definition.emitterName);
  if (emitter.Get() == nullptr) {
    // Game data names emitters the object defines; one line is enough to
    // find the one that does not.
    if (!reportedMissing_) {
      reportedMissing_ = true;
      ObjectLogFormat(1, "AudioEmitterEventSet: no emitter '%s' for event '%s'",
                      definition.emitterName != nullptr ? definition.emitterName : "",
                      definition.eventName != nullptr ? definition.eventName : "");
    }
    return false;
  }
  const char* name = definition.eventName;
  handles_.push_back(AudioEmitter::CreateEvent(emitter.Get(), oStringA(name != nullptr ? name : ""), flags));
  return true;
}

void AudioEmitterEventSet::StartEvents() {
  for (const AudioEmitterHandle& handle : handles_) {
    if (handle.IsValid()) handle.StartEvent();
  }
}

void AudioEmitterEventSet::MakeAndStart() {
  // Results are ignored, so one skipped definition does not hold back the rest. Entries are
  // appended: three definitions started twice without DestroyEvents between leave six handles, and
  // the second start goes through all six.
  for (const AudioEmitterEventDef& definition : desc_.definitions) AddEvent(definition);
  StartEvents();
}

void AudioEmitterEventSet::Start() {
  if (desc_.deferred) {
    SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
    return;
  }
  MakeAndStart();
}

bool AudioEmitterEventSet::Update(float) {
  if (!owner_.IsShutdownRT()) return false;
  MakeAndStart();
  return true;
}

void AudioEmitterEventSet::StopEvents() {
  for (const AudioEmitterHandle& handle : handles_) {
    if (handle.IsValid()) handle.StopEvent();
  }
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

void AudioEmitterEventSet::DestroyEvents() {
  for (AudioEmitterHandle& handle : handles_) {
    if (handle.IsValid()) handle.DestroyEvent();
  }
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<AudioEmitterHandle>().swap(handles_);
}
