/*
 * Connects game state to the audio service and to the audio condition data. One component turns
 * mode changes and requests into events on the global audio object, one derives a speaker mode
 * from the sound engine's configuration, and one works out the current system's allegiance. Each
 * resolves its services at construction, with BindServices filling in what is still unbound, and
 * reads its data block on activation after checking the block's size. The allegiance component
 * remembers the system it was activated in and uses that same system again when it is deactivated.
 */
#include "game/audio/global_audio_components.h"

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systemscene/system_scene_interface.h"
#include "game/audio/audio_activities.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_object.h"
#include "game/audio/audio_readiness.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/faction_record.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/location_state.h"
#include "platform/sound/ssnd_engine.h"

namespace {

// Replacing the id with kResolved marks the reference as bound, so later calls leave it alone.
// When nothing is found the reference stays unchanged and can be bound later.
void BindOne(const ServiceFinder& finder, ServiceRef& ref) {
  if (ref.IsResolved()) return;
  if (void* found = finder.FindNewest(ref.id)) {
    ref.pointer = found;
    ref.id = ServiceRef::kResolved;
  }
}

// A null slot counts as empty text and the suffix is still appended: "dock" with "_b" gives
// "dock_b", a null slot gives "_b".
oStringA SlotString(Ptr32<const char> slot, const char* suffix = "") {
  const char* text = SlotText(slot);
  oStringA out(text != nullptr ? text : "");
  out += oStringA(suffix);
  return out;
}

}  // namespace

// --- AudioGlobalEventControl ----------------------------------------------------------------------

const UpdatePassInvoker& AudioGlobalEventControl::PassKey() {
  // The static local gives one key object for the whole class, so subscribing and unsubscribing
  // name the same pass.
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

// Covers destruction without a preceding OnDeactivated; the slot must not stay subscribed once its
// component is gone.
AudioGlobalEventControl::~AudioGlobalEventControl() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void AudioGlobalEventControl::BindServices(const ServiceFinder& finder) {
  BindOne(finder, audio_.ref);
  BindOne(finder, conditions_.ref);
}

void AudioGlobalEventControl::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioGlobalEventControl>(registry, this, clearing);
}

bool AudioGlobalEventControl::ReadinessPhase2(ReadinessReporter& reporter) {
  return AudioServiceAndConditionsReady(reporter, audio_.Get(), conditions_.Get());
}

void AudioGlobalEventControl::OnActivated() {
  // With no data, or a block shorter than the structure, the names keep their earlier values and
  // the frame subscription below is still made.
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

// Does nothing without a service or a global object. The object arrives with a reference, which is
// given back once the event is posted.
void AudioGlobalEventControl::Post(const oStringA& event) {
  IAudioService* audio = audio_.Get();
  AudioObject* global = audio != nullptr ? audio->GetGlobalAudioObject() : nullptr;
  if (global == nullptr) return;
  global->PostEvent(event.Text());
  global->Release();
}

// Both end events go out before the begin event, whichever mode was running; posted afterwards,
// they would end the mode just begun. With the name "m" for this mode, the order is "m_e", the
// other mode's end event, then "m_b". The listener hears of it last.
void AudioGlobalEventControl::BeginModeX() {
  EndModes();
  Post(modeXBegin_);
  if (listener_ != nullptr) listener_->OnModeXBegun();
}

void AudioGlobalEventControl::BeginModeY() {
  EndModes();
  Post(modeYBegin_);
}

// No current mode is tracked, so both end events are posted even when neither mode has begun.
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

// The mask is compared as a whole, not bit by bit: 259 contains both bits of 3, yet 3 gives
// kStereo and 259 gives kSurround. A mask not listed, such as 0, returns the previous mode.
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
  // The mode is stored before the checks below, so it is up to date even when there is no service
  // or name to publish it with.
  mode_ = ModeOf(ssnd::engine::GetSpeakerConfiguration(), mode_);
  IAudioService* audio = audio_.Get();
  // The name sits in the third 32-bit slot, at byte offset 8, so the block must hold at least 12
  // bytes.
  if (audio == nullptr || Data() == nullptr || DataBytes() < 3 * sizeof(uint32_t)) return;
  const char* name = SlotText(static_cast<const Ptr32<const char>*>(Data())[2]);
  // The parameter tells surround from everything else: stereo and mono both give 0.
  if (name != nullptr) audio->SetGlobalRtpc(name, mode_ == kSurround ? 1.0f : 0.0f);
}

// --- AudioSystemFaction ---------------------------------------------------------------------------

AudioSystemFaction::AudioSystemFaction(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->Resolve(conditions_.ref);
    owner->Resolve(flow_.ref);
    owner->Resolve(scene_.ref);
    owner->Resolve(locationState_.ref);
    owner->Resolve(location_.ref);
  }
}

void AudioSystemFaction::BindServices(const ServiceFinder& finder) {
  for (ServiceRef* ref : {&conditions_.ref, &flow_.ref, &scene_.ref, &locationState_.ref, &location_.ref})
    BindOne(finder, *ref);
}

void AudioSystemFaction::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioSystemFaction>(registry, this, clearing);
}

// Value initialization zeroes every field not set here, so absent or short data yields rules with
// no governments and a threshold of 0.
StationAudioStateData AudioSystemFaction::RuleData() const {
  // The system has no faction table of its own: only the names of the
  // independent systems' controlling factions and the threshold.
  StationAudioStateData rules{};
  if (Data() != nullptr && DataBytes() >= sizeof(AudioSystemFactionData)) {
    const auto* d = static_cast<const AudioSystemFactionData*>(Data());
    rules.governments = d->overrides;
    rules.governmentCount = d->overrideCount;
    rules.independentThreshold = d->threshold;
  }
  return rules;
}

// Missing services are replaced by neutral inputs: no faction key and an empty government without
// the location, a measure of 0 without the state. The rule is still evaluated, so the caller gets
// an allegiance in every case.
int32_t AudioSystemFaction::AllegianceFromSystem(const StationAudioStateData& data) const {
  const ILocationInformation* location = location_.Get();
  const ILocationState* state = locationState_.Get();
  const uint64_t faction = location != nullptr ? location->GetCurrentFactionKey() : kFactionIdNone;
  const oStringA government = location != nullptr ? location->GetGovernmentName() : oStringA();
  return StationAllegiance::FromSystem(data, faction, government,
                                       state != nullptr ? state->GetAllegianceMeasure() : 0.0f);
}

// Prefers the allegiance named by the location state and falls back to the system's when there is
// no state or no usable name. A definite allegiance is returned as it is; only an independent one
// is refined, by its controlling faction and measure.
int32_t AudioSystemFaction::AllegianceFromLocation(const StationAudioStateData& data) const {
  const ILocationState* state = locationState_.Get();
  if (state == nullptr) return AllegianceFromSystem(data);
  const int32_t value = AllegianceNameToValue(state->GetAllegianceName());
  // Undefined, or a name the table does not know.
  if (value >= StationAllegiance::kUndefined) return AllegianceFromSystem(data);
  if (value != StationAllegiance::kIndependent) return value;
  return StationAllegiance::FromIndependent(data, state->GetControllingFactionName(), state->GetAllegianceMeasure());
}

void AudioSystemFaction::OnActivated() {
  // Read first because the system published below comes from this record. Without a scene or an
  // address, system_ keeps its earlier value.
  if (const ISystemScene* scene = scene_.Get()) {
    if (const BodyFrameLocation* record = scene->GetSystemAddress()) system_ = *record;
  }
  const StationAudioStateData rules = RuleData();
  const IMainGameFlow* flow = flow_.Get();
  // The location's own allegiance is consulted only in the in-game state; in other states, or
  // without a flow service, the system decides.
  allegiance_ = flow != nullptr && flow->IsInGameState() ? AllegianceFromLocation(rules) : AllegianceFromSystem(rules);
  if (IAudioConditionData* conditions = conditions_.Get()) {
    conditions->SetCurrentSystemFaction(allegiance_);
    conditions->SetCurrentSystem(system_.bodyAddress & kSystemMask);
  }
  active_ = true;
}

void AudioSystemFaction::OnDeactivated() {
  active_ = false;
  IAudioConditionData* conditions = conditions_.Get();
  if (conditions == nullptr) return;
  // Only the faction is reset here; the current system set at activation is left in place.
  conditions->SetCurrentSystemFaction(StationAllegiance::kUndefined);
  // Absent or short data counts as mode 0, so the visit is recorded by default. Modes 0 and 1
  // record it, while 2 and above do not.
  const uint32_t mode = Data() != nullptr && DataBytes() >= sizeof(AudioSystemFactionData)
                            ? static_cast<const AudioSystemFactionData*>(Data())->visitMode
                            : 0;
  // Uses the address saved at activation with the same mask, so the visited entry equals the
  // system published then, even if the scene has since moved on.
  if (mode == 0 || mode == 1) conditions->AddVisitedSystem(system_.bodyAddress & kSystemMask);
}
