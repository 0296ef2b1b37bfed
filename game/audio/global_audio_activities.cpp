/*
 * Posts sound events and sets sound states through the audio service. The two activities take the
 * service from their owner when constructed and act from their start or stop hooks, with names
 * read from their parameter words. The cue service holds one audio object between activation and
 * deactivation; a cue goes to the local ship's emitter of its key if there is one, and otherwise
 * to that object. When the service, a name or the object is missing, the post or state change is
 * skipped.
 */
#include "game/audio/global_audio_activities.h"

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"

namespace global_audio_detail {

IAudioService* OwnerAudio(const IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<IAudioService>() : nullptr;
}

// The global object comes with a reference that the caller owns, so the post is followed by
// exactly one Release.
void PostOnGlobal(IAudioService* audio, const char* event) {
  AudioObject* global = audio != nullptr ? audio->GetGlobalAudioObject() : nullptr;
  if (global == nullptr) return;
  global->PostEvent(event);
  global->Release();
}

}  // namespace global_audio_detail

// --- AudioPostGlobalEvent -------------------------------------------------------------------------

AudioPostGlobalEvent::AudioPostGlobalEvent(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), audio_(global_audio_detail::OwnerAudio(owner)) {}

void AudioPostGlobalEvent::Post() {
  if (const char* event = DataText(Param(0))) global_audio_detail::PostOnGlobal(audio_, event);
}

void AudioPostGlobalEvent::Start() {
  // Word 1 picks the hook: 0 posts here and not at the stop, while any other value, say 1, posts
  // only in Stop.
  if (Param(1) == 0) Post();
}

void AudioPostGlobalEvent::Stop() {
  if (Param(1) != 0) Post();
}

// --- AudioState -----------------------------------------------------------------------------------

AudioState::AudioState(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), audio_(global_audio_detail::OwnerAudio(owner)) {}

bool AudioState::IsReadyToStart(ReadinessReporter& reporter) {
  if (audio_ != nullptr && audio_->IsReady()) return true;
  return ReportText::AppendNamed(reporter, IAudioService::kInterfaceName, nullptr);
}

void AudioState::Start() {
  const char* group = DataText(Param(0));
  const char* state = DataText(Param(1));
  if (audio_ != nullptr && group != nullptr && state != nullptr) audio_->SetState(group, state);
}

// --- AudioCueService ------------------------------------------------------------------------------

AudioCueService::AudioCueService(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->Resolve(audio_.ref);
    owner->Resolve(players_.ref);
  }
}

AudioCueService::~AudioCueService() { OnDeactivated(); }

void AudioCueService::BindServices(const ServiceFinder& finder) {
  for (ServiceRef* ref : {&audio_.ref, &players_.ref}) {
    // A reference the owner has resolved keeps its pointer. One the finder lacks keeps its id, so
    // a later call can try again.
    if (ref->IsResolved()) continue;
    if (void* found = finder.FindNewest(ref->id)) {
      ref->pointer = found;
      ref->id = ServiceRef::kResolved;
    }
  }
}

void AudioCueService::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioCueService>(registry, this, clearing);
}

bool AudioCueService::ReadinessPhase2(ReadinessReporter& reporter) {
  const IAudioService* audio = audio_.Get();
  if (audio != nullptr && audio->IsReady()) return true;
  return ReportText::AppendNamed(reporter, IAudioService::kInterfaceName, nullptr);
}

void AudioCueService::OnActivated() {
  IAudioService* audio = audio_.Get();
  // A repeated activation keeps the object already held; creating another would overwrite the only
  // pointer to the first and leak its reference.
  if (audio == nullptr || object_ != nullptr) return;
  const char* name = nullptr;
  if (Data() != nullptr && DataBytes() >= sizeof(AudioCueServiceData)) {
    name = SlotText(static_cast<const AudioCueServiceData*>(Data())->objectName);
  }
  object_ = audio->CreateAudioObject(name != nullptr ? name : kClassName, AudioObject::kStopOnRelease);
}

// Clearing the pointer lets this run twice, as it does when the destructor follows a normal
// deactivation.
void AudioCueService::OnDeactivated() {
  if (object_ != nullptr) object_->Release();
  object_ = nullptr;
}

// Looked up anew at each request and not stored, so a change of ship takes effect with the next
// cue.
IAudioEmitterManager* AudioCueService::ShipEmitters() const {
  const IPlayerService* players = players_.Get();
  if (players == nullptr) return nullptr;
  const GameObjectHandle ship = players->GetLocalShip();
  return ship.IsSet() ? ship.GetInterface<IAudioEmitterManager>() : nullptr;
}

void AudioCueService::Play(IAudioEmitterManager* emitters, const oStringA& event, const oStringA& key) {
  if (emitters != nullptr && !key.IsEmpty() && emitters->HasEmitter(key.Text())) {
    emitters->PostEvent(key.Text(), event.Text());
    return;
  }
  if (object_ != nullptr) object_->PostEvent(event.Text());
}

void AudioCueService::PlayCue(const oStringA& event, const oStringA& key) { Play(ShipEmitters(), event, key); }

// The ship is looked up once for the whole list, and nothing plays while the service holds no
// object. A cue's own key wins: with default key "a", cues keyed "" and "b" play under "a" and
// "b".
void AudioCueService::PlayCueList(const std::vector<Cue>& cues, const oStringA& defaultKey) {
  if (object_ == nullptr) return;
  IAudioEmitterManager* emitters = ShipEmitters();
  for (const Cue& cue : cues) Play(emitters, cue.event, cue.key.IsEmpty() ? defaultKey : cue.key);
}
