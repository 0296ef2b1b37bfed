#include "game/audio/station_voice.h"

#include "engine/activities/activity_owner.h"
#include "game/audio/audio_activities.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_station_info.h"
#include "game/interfaces/location.h"
#include "src/core/containers/named_value_table.h"
#include "src/core/serialisation/random.h"

namespace {

template <class I>
I* StationVoiceLookup(const IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

}  // namespace

// --- AudioStationVoice -----------------------------------------------------------------------------

const UpdatePassInvoker& AudioStationVoice::PassKey() {
  static const UpdatePass<AudioStationVoice, &AudioStationVoice::slot_, float, &AudioStationVoice::Update> key;
  return key;
}

AudioStationVoice::AudioStationVoice(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      emitters_(StationVoiceLookup<IAudioEmitterManager>(owner)),
      station_(StationVoiceLookup<IAudioStationInfo>(owner)),
      suffix_(AllegianceName(0)) {}

AudioStationVoice::~AudioStationVoice() { AudioStationVoice::Stop(); }

const StationVoiceData* AudioStationVoice::VoiceData() const {
  return static_cast<const StationVoiceData*>(
      DataRecord(Param(1), sizeof(StationVoiceData), alignof(StationVoiceData)));
}

float AudioStationVoice::NextInterval() const {
  const StationVoiceData* data = VoiceData();
  return data != nullptr ? RandomFloatRange(data->minimumInterval, data->maximumInterval) : 0.0f;
}

void AudioStationVoice::Start() {
  if (station_ != nullptr) suffix_ = station_->GetAllegianceName();
  const StationVoiceData* data = VoiceData();
  if (data != nullptr) {
    CountedPtr<AudioEmitterGroup> group;
    if (emitters_ != nullptr) group = emitters_->FindGroup(DataText(data->emitterGroup));
    const auto* table = DataTable<StationVoiceLineGroup>(data->groups, data->groupCount);
    for (uint32_t g = 0; table != nullptr && g < data->groupCount; ++g) {
      std::vector<AudioEmitterGroupHandle> lines;
      const auto* names = DataTable<uint32_t>(table[g].lines, table[g].count);
      for (uint32_t i = 0; names != nullptr && i < table[g].count; ++i) {
        const char* line = DataText(names[i]);
        oStringA name(line != nullptr ? line : "");
        name += oStringA("_");
        name += suffix_;
        lines.push_back(AudioEmitterGroup::CreateEvent(group.Get(), name, kLineFlags));
      }
      // Empty groups stay: they take part in the draws.
      total_ += static_cast<uint32_t>(lines.size());
      groups_.push_back(std::move(lines));
    }
  }
  countdown_ = NextInterval();
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioStationVoice::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  current_ = nullptr;
  currentGroup_ = -1;
  for (auto& lines : groups_) {
    for (AudioEmitterGroupHandle& line : lines) line.DestroyEvent();
  }
  groups_.clear();
  total_ = 0;
}

void AudioStationVoice::PickLine() {
  const uint32_t count = static_cast<uint32_t>(groups_.size());
  if (count == 0) {
    current_ = nullptr;
    currentGroup_ = -1;
    lastGroup_ = 0;
    return;
  }
  const AudioEmitterGroupHandle* picked = nullptr;
  int32_t pickedGroup = -1;
  for (uint32_t n = 0; n < total_; ++n) {
    uint32_t g = RandomUpTo(count - 1);
    while (count > 1 && g == lastGroup_) g = RandomUpTo(count - 1);
    const auto& lines = groups_[g];
    if (!lines.empty()) {
      picked = &lines[RandomUpTo(static_cast<uint32_t>(lines.size()) - 1)];
      pickedGroup = static_cast<int32_t>(g);
    }
    lastGroup_ = g;
  }
  current_ = picked;
  currentGroup_ = pickedGroup;
}

bool AudioStationVoice::Update(float dt) {
  // The countdown waits while a line plays.
  if (current_ == nullptr || !current_->IsEventActive()) countdown_ -= dt;
  if (countdown_ > 0.0f) return false;
  PickLine();
  if (current_ != nullptr && current_->IsLoaded()) current_->StartEvent();
  countdown_ = NextInterval();
  return false;
}

// --- AudioOutpostReporter --------------------------------------------------------------------------

const UpdatePassInvoker& AudioOutpostReporter::PassKey() {
  static const UpdatePass<AudioOutpostReporter, &AudioOutpostReporter::slot_, float, &AudioOutpostReporter::Update> key;
  return key;
}

AudioOutpostReporter::AudioOutpostReporter(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      conditions_(StationVoiceLookup<IAudioConditionManager>(owner)),
      data_(StationVoiceLookup<IAudioConditionData>(owner)),
      emitters_(StationVoiceLookup<IAudioEmitterManager>(owner)),
      location_(StationVoiceLookup<ILocation>(owner)) {}

AudioOutpostReporter::~AudioOutpostReporter() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool AudioOutpostReporter::IsReadyToStart(ReadinessReporter& reporter) {
  if (emitters_ != nullptr && !emitters_->IsReady(reporter)) return false;
  if (location_ == nullptr) location_ = StationVoiceLookup<ILocation>(Owner());
  if (location_ != nullptr) return true;
  return ReportText::AppendNamed(reporter, ILocation::kInterfaceName, nullptr);
}

void AudioOutpostReporter::Start() {
  CountedPtr<AudioEmitter> emitter;
  if (emitters_ != nullptr) emitter = emitters_->FindEmitter(DataText(Param(1)));
  AudioRtpcDesc desc;
  const char* name = DataText(Param(2));
  desc.name = name != nullptr ? name : "";
  parameter_.DestroyRtpc();
  parameter_ = AudioEmitter::CreateRtpc(emitter.Get(), desc);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioOutpostReporter::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  parameter_.DestroyRtpc();
  if (data_ != nullptr) data_->SetOutpostNearby(false);
}

bool AudioOutpostReporter::Update(float) {
  if (location_ == nullptr) {
    Report(nullptr);
    return false;
  }
  oMatrix44 transform;
  location_->GetTransform(&transform);
  const oVector4 position = transform.translation;
  Report(&position);
  return false;
}

void AudioOutpostReporter::Report(const oVector4* outpost) {
  float count = 0.0f;
  if (outpost != nullptr && conditions_ != nullptr) {
    count = conditions_->CountShipsWithin(*outpost, oVector4::Splat(ParamFloat(3))).x();
    const oVector4 d = *outpost - conditions_->GetPlayerPosition();
    const float inside = ParamFloat(4);
    if (data_ != nullptr) data_->SetOutpostNearby(Dot3f(d, d) <= inside * inside);
  }
  parameter_.SetRtpc(count);
}
