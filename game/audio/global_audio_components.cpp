#include "game/audio/global_audio_components.h"

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"
#include "platform/sound/ssnd_engine.h"

namespace {

void BindOne(const ServiceFinder& finder, ServiceRef& ref) {
  if (ref.IsResolved()) return;
  if (void* found = finder.FindNewest(ref.id)) {
    ref.pointer = found;
    ref.id = ServiceRef::kResolved;
  }
}

oStringA SlotString(Ptr32<const char> slot, const char* suffix = "") {
  const char* text = SlotText(slot);
  oStringA out(text != nullptr ? text : "");
  out += oStringA(suffix);
  return out;
}

}  // namespace

// --- AudioGlobalEventControl ----------------------------------------------------------------------

const UpdatePassInvoker& AudioGlobalEventControl::PassKey() {
  static const UpdatePass<AudioGlobalEventControl, &AudioGlobalEventControl::slot_, float,
                          &AudioGlobalEventControl::Update>
      key;
  return key;
}

AudioGlobalEventControl::AudioGlobalEventControl(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->Resolve(audio_.ref);
    owner->Resolve(conditions_.ref);
  }
}

AudioGlobalEventControl::~AudioGlobalEventControl() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void AudioGlobalEventControl::BindServices(const ServiceFinder& finder) {
  BindOne(finder, audio_.ref);
  BindOne(finder, conditions_.ref);
}

void AudioGlobalEventControl::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioGlobalEventControl>(registry, this, clearing);
}

bool AudioGlobalEventControl::ReadinessPhase2(ReadinessReporter& reporter) {
  const IAudioService* audio = audio_.Get();
  if (audio == nullptr || !audio->IsReady())
    return ReportText::AppendNamed(reporter, IAudioService::kInterfaceName, nullptr);
  const IAudioConditionManager* conditions = conditions_.Get();
  if (conditions == nullptr || !conditions->IsReady()) {
    return ReportText::AppendNamed(reporter, IAudioConditionManager::kInterfaceName, nullptr);
  }
  return true;
}

void AudioGlobalEventControl::OnActivated() {
  if (Data() != nullptr && DataBytes() >= sizeof(AudioGlobalEventData)) {
    const auto* d = static_cast<const AudioGlobalEventData*>(Data());
    parameterName_ = oSymbol(SlotString(d->parameterName));
    conditionName_ = oSymbol(SlotString(d->conditionName));
    modeXBegin_ = SlotString(d->modeX, "_b");
    modeXEnd_ = SlotString(d->modeX, "_e");
    modeYBegin_ = SlotString(d->modeY, "_b");
    modeYEnd_ = SlotString(d->modeY, "_e");
    event1_ = SlotString(d->event1);
    event2_ = SlotString(d->event2);
    event3_ = SlotString(d->event3);
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioGlobalEventControl::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool AudioGlobalEventControl::Update(float) { return false; }

void AudioGlobalEventControl::Post(const oStringA& event) {
  IAudioService* audio = audio_.Get();
  AudioObject* global = audio != nullptr ? audio->GetGlobalAudioObject() : nullptr;
  if (global == nullptr) return;
  global->PostEvent(event.Text());
  global->Release();
}

void AudioGlobalEventControl::BeginModeX() {
  EndModes();
  Post(modeXBegin_);
  if (listener_ != nullptr) listener_->OnModeXBegun();
}

void AudioGlobalEventControl::BeginModeY() {
  EndModes();
  Post(modeYBegin_);
}

void AudioGlobalEventControl::EndModes() {
  Post(modeXEnd_);
  Post(modeYEnd_);
}

void AudioGlobalEventControl::PostEvent2() {
  Post(event2_);
  if (listener_ != nullptr) listener_->OnEvent2Posted();
}

void AudioGlobalEventControl::PostEvent3() {
  Post(event3_);
  if (listener_ != nullptr) listener_->OnEvent3Posted();
}

// --- AudioSpeakerConfig ---------------------------------------------------------------------------

AudioSpeakerConfig::AudioSpeakerConfig(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) owner->Resolve(audio_.ref);
}

void AudioSpeakerConfig::BindServices(const ServiceFinder& finder) { BindOne(finder, audio_.ref); }

bool AudioSpeakerConfig::ReadinessPhase2(ReadinessReporter& reporter) {
  const IAudioService* audio = audio_.Get();
  if (audio != nullptr && audio->IsReady()) return true;
  return ReportText::AppendNamed(reporter, IAudioService::kInterfaceName, nullptr);
}

int32_t AudioSpeakerConfig::ModeOf(uint32_t mask, int32_t previous) {
  switch (mask) {
    case 3:
    case 7:
    case 11:
    case 15:
      return kStereo;
    case 8:
    case 12:
      return kMono;
    case 51:
    case 55:
    case 59:
    case 63:
    case 259:
    case 1587:
    case 1591:
    case 1595:
    case 1599:
      return kSurround;
    default:
      return previous;
  }
}

void AudioSpeakerConfig::OnActivated() {
  mode_ = ModeOf(ssnd::engine::GetSpeakerConfiguration(), mode_);
  IAudioService* audio = audio_.Get();
  if (audio == nullptr || Data() == nullptr || DataBytes() < 3 * sizeof(uint32_t)) return;
  const char* name = SlotText(static_cast<const Ptr32<const char>*>(Data())[2]);
  if (name != nullptr) audio->SetGlobalRtpc(name, mode_ == kSurround ? 1.0f : 0.0f);
}
