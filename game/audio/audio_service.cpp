/*
 * Brings the sound kit up at attach, runs one audio pass at each frame end and winds down in
 * stages. Readiness phase 2 opens the state and RTPC setters; activation then creates the global
 * object and subscribes the pass. Each pass first works out listener_, which the hub's subscribers
 * and the audio objects read, and ends by rendering. Objects sit in two raw-pointer lists, a live
 * one and a waiting one for objects destroyed while still playing. Deactivation, phase 4 and the
 * destructor share DropGlobalObject, which does nothing the second time.
 */
#include "game/audio/audio_service.h"

#include "engine/audio/bank_loader.h"
#include "engine/audio/low_level_io.h"
#include "engine/audio/pool_registry.h"
#include "engine/audio/sound_engine.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_event_callbacks.h"
#include "game/audio/audio_object.h"
#include "game/audio/audio_state_provider.h"
#include "game/interfaces/camera_service.h"
#include "game/interfaces/location.h"
#include "game/interfaces/resource_service.h"
#include "platform/sound/ssnd_engine.h"

namespace {

// Never destroyed: the program's heaps may be gone at exit.
AudioEngineOutput& Output() {
  static auto* output = new AudioEngineOutput;
  return *output;
}

struct PluginRow {
  uint32_t type;
  uint32_t company;
  uint32_t id;
};

// The kit's effect plug-ins (type 3), then its source plug-ins (type 2);
// source 200 is the audio-input source the voice streams feed.
constexpr PluginRow kPlugins[] = {
    {3, 0, 127},   {3, 256, 110}, {3, 0, 130}, {3, 0, 125}, {3, 0, 138}, {3, 0, 105}, {3, 0, 106},
    {3, 0, 131},   {3, 0, 126},   {3, 0, 110}, {3, 0, 129}, {3, 0, 135}, {3, 0, 108}, {3, 0, 109},
    {3, 256, 103}, {2, 0, 101},   {2, 0, 102}, {2, 0, 100}, {2, 0, 119}, {2, 0, 200},
};

// Spells one five-word location record out as a pool request; the word order is fixed by the
// record. The default second record {1, 1, 64 KiB, 4 MiB, 16} gives kind 1 with fixed-size blocks,
// 4 MiB / 64 KiB = 64 of them.
omWisePoolSpec SpecOf(const uint32_t (&words)[5], uint32_t index) {
  omWisePoolSpec spec;
  spec.kind = words[0];
  spec.fixedSizeBlocks = words[1];
  spec.blockSize = words[2];
  spec.poolSize = words[3];
  spec.alignment = words[4];
  spec.index = index;
  return spec;
}

// Told of each bank request on the loader thread: a finished load is logged.
void LogBankRequest(const oSymbol& name, int32_t kind, int32_t result, int32_t state) {
  if (kind != kBankRequestLoad || result == kBankMonitorStarting) return;
  if (state == kBankLoaded) {
    ObjectLogFormat(1, "AudioBank '%s' loaded", name.Text());
  } else {
    ObjectLogFormat(1, "AudioBank '%s' did not load (result %d)", name.Text(), result);
  }
}

bool KitUp() {
  const omWiseSoundEngineSettings* settings = omWiseSoundEngine::Settings();
  return (SoundStateFlags(settings) & kSoundEngineUp) != 0;
}

}  // namespace

AudioService::AudioService(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

AudioService::~AudioService() {
  // The frame-end pass goes first so that no Update reaches members being torn down. The global
  // object is dropped before the waiting list is emptied, because a release that ends in
  // DestroyAudioObject may add to that list. The kit is shut down last, after the playing ids are
  // released.
  SubscriberSlot::UnsubscribeFrameEnd(slot_, PassKey());
  if (atGalaxyMap_ != nullptr) atGalaxyMap_->Release();
  atGalaxyMap_ = nullptr;
  DropGlobalObject();
  for (AudioObject* object : m_audioObjectsWaitingToDie) {
    object->ReleasePlayingIds();
    delete object;
  }
  m_audioObjectsWaitingToDie.clear();
  // Objects still referenced delete themselves at their last release.
  for (AudioObject* object : m_audioObject) object->Orphan();
  m_audioObject.clear();
  if (ownsEngineStart_) {
    if (omWiseSoundEngine::StartCount() == 1 && KitUp()) {
      ObjectLogFormat(1, "Sound engine stopped: %llu events, %u voices at most",
                      static_cast<unsigned long long>(ssnd::engine::EventsPosted()), ssnd::engine::MaxVoices());
    }
    omWiseSoundEngine::ShutDown();
  }
}

void AudioService::SetEngineOutput(const AudioEngineOutput& output) { Output() = output; }
const AudioEngineOutput& AudioService::EngineOutput() { return Output(); }

// A reference's id names the wanted interface until it is bound and is then overwritten with
// kResolved. A second call therefore keeps earlier bindings, and a service that was not found
// stays open for a later try.
void AudioService::BindServices(const ServiceFinder& finder) {
  auto bind = [&finder](ServiceRef& ref) {
    if (ref.IsResolved()) return;
    void* found = finder.FindNewest(ref.id);
    if (found == nullptr) return;
    ref.pointer = found;
    ref.id = ServiceRef::kResolved;
  };
  bind(resources_.ref);
  bind(cameras_.ref);
  bind(players_.ref);
  bind(rendering_.ref);
  bind(conditions_.ref);
  bind(callbacks_.ref);
  bind(states_.ref);
}

// Called at attach and again on each phase 2 poll until ready, so services that register late are
// still picked up. Without an owner the references stay as BindServices left them.
void AudioService::ResolveServices() {
  GameObject* owner = GetOwner();
  if (owner == nullptr) return;
  for (ServiceRef* ref : {&resources_.ref, &cameras_.ref, &players_.ref, &rendering_.ref, &conditions_.ref,
                          &callbacks_.ref, &states_.ref}) {
    if (!ref->IsResolved()) owner->ResolveInHierarchy(*ref);
  }
}

void AudioService::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioService>(registry, this, clearing);
  RegisterInterface<AudioUpdateHub>(registry, &hub_, clearing);
  RegisterInterface<IAudioServiceGate>(registry, this, clearing);
  RegisterInterface<IGlobalSoundEvents>(registry, this, clearing);
}

void AudioService::OnAttached() {
  ResolveServices();
  StartSoundEngine();
}

void AudioService::StartSoundEngine() {
  if (ownsEngineStart_) return;
  AudioServiceDescription description;
  if (Data() != nullptr) {
    // A size of 0 skips the check. A record of 48 bytes is refused because 52 are copied below; of
    // a longer one only the first 52 count. The refusal returns before ownsEngineStart_ is set, so
    // there is no start to undo.
    if (DataBytes() != 0 && DataBytes() < sizeof(AudioServiceDescription)) {
      ObjectLogFormat(1, "AudioService: description of %u bytes refused (%u expected); sound engine not started",
                      DataBytes(), static_cast<uint32_t>(sizeof(AudioServiceDescription)));
      return;
    }
    description = *static_cast<const AudioServiceDescription*>(Data());
  }
  // Set before the outcome is known: a start that fails is still matched by the destructor's
  // ShutDown.
  ownsEngineStart_ = true;
  if (omWiseSoundEngine::StartCount() > 0) {
    // Nested: the kit runs with the first start's settings.
    omWiseSoundEngine::StartUp(nullptr);
    engineStarted_ = KitUp();
    return;
  }

  omWiseSoundEngineSettings settings;
  settings.maxPoolCount = 16;
  settings.init.commandQueueSize = 1u << 20;
  settings.init.monitorPoolSize = 1u << 20;
  settings.init.monitorQueuePoolSize = 512u << 10;
  settings.init.maxVoices = description.maxVoices;
  settings.init.output = Output().output;
  settings.init.sampleRate = Output().sampleRate;
  settings.init.channels = Output().channels;
  settings.init.blockFrames = Output().blockFrames;
  settings.init.manualRender = Output().manualRender;
  if (description.engineFlag != 0) settings.stateFlags |= 1u;
  settings.monitorHook = LogBankRequest;

  auto* registry = new omWisePoolRegistry;
  registry->SetLimit(settings.maxPoolCount);
  if (!omWiseSoundEngine::InitMemory(&settings, registry) || omWiseSoundEngine::PoolRegistry() != registry) {
    // The kit refused its memory manager, or another registry is in force.
    delete registry;
    registry = omWiseSoundEngine::PoolRegistry();
  }
  if (registry != nullptr) {
    if (!registry->CreatePool(SpecOf(description.firstLocation, 1), nullptr) ||
        !registry->CreatePool(SpecOf(description.secondLocation, 2), nullptr)) {
      ObjectLogFormat(1, "AudioService: a memory pool of the description was refused");
    }
    // Turns a pool index into the registry's id, so it has to follow the pool creation. The
    // default index 2 picks the second location's pool.
    settings.init.preparePoolId = registry->GetPoolId(description.preparedEventPool);
  }
  settings.poolRegistry = registry;
  settings.fileIo = new omWiseLowLevelIO;
  omWiseSoundEngine::StartUp(&settings);
  engineStarted_ = KitUp();
  if (!engineStarted_) {
    ObjectLogFormat(1, "Sound engine did not start: %s", ssnd::engine::LastError().c_str());
    return;
  }
  // Only a start that found the count at zero and came up gets this far. Nested starts returned
  // earlier, so they leave the voice limit, threshold and plug-ins alone.
  ssnd::engine::SetMaxNumVoicesLimit(description.maxVoices);
  ssnd::engine::SetVolumeThreshold(description.volumeThresholdDb);
  RegisterEnginePlugins();
  ObjectLogFormat(1, "Sound engine started: output %s, %u Hz, %u channels, %u voices", Output().output.c_str(),
                  Output().sampleRate, Output().channels, static_cast<uint32_t>(description.maxVoices));
}

void AudioService::RegisterEnginePlugins() {
  ssnd::engine::RegisterCodec(0, 4);
  for (const PluginRow& row : kPlugins) ssnd::engine::RegisterPlugin(row.type, row.company, row.id);
}

// Polled until it returns true, after which ready_ answers at once. An absent resource service
// does not hold the phase, an unready one does. The condition manager is waited for because
// OnActivated looks AtGalaxyMap up just once. ready_ also opens SetState and SetGlobalRtpc.
bool AudioService::ReadinessPhase2(ReadinessReporter& reporter) {
  if (ready_) return true;
  ResolveServices();
  if (const IResourceService* resources = resources_.Get(); resources != nullptr && !resources->IsReady()) {
    return reporter.AppendInterfaceWait(*this, InterfaceIdFor<IResourceService>(), resources_.ref);
  }
  if (conditions_.Get() == nullptr) {
    return reporter.AppendInterfaceWait(*this, InterfaceIdFor<IAudioConditionManager>(), conditions_.ref);
  }
  ready_ = true;
  ObjectLogFormat(1, "Audio service ready");
  return true;
}

void AudioService::OnActivated() {
  if (started_) return;
  started_ = true;
  // CreateAudioObject hands back a counted reference; global_ keeps it until DropGlobalObject
  // releases it.
  global_ = CreateAudioObject("GlobalAudioObject", 0);
  if (global_->PostEvent("environment_play") != 0) {
    ObjectLogFormat(1, "environment_play posted on GlobalAudioObject");
  } else {
    ObjectLogFormat(1, "environment_play was refused on GlobalAudioObject");
  }
  if (IAudioConditionManager* conditions = conditions_.Get(); conditions != nullptr && atGalaxyMap_ == nullptr) {
    atGalaxyMap_ = conditions->GetCondition("AtGalaxyMap");
  }
  SubscriberSlot::SubscribeFrameEnd(slot_, PassKey());
}

void AudioService::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameEnd(slot_, PassKey());
  if (atGalaxyMap_ != nullptr) atGalaxyMap_->Release();
  atGalaxyMap_ = nullptr;
  DropGlobalObject();
  StopAllObjects();
  // Update no longer runs after the unsubscribe, so this call gives the kit a last pass after the
  // stops.
  omWiseSoundEngine::RenderAudio();
}

// Each poll stops and reaps again, because objects may have been added or may have fallen silent
// since the last one. Until destruction, entries leave m_audioObject only through
// DestroyAudioObject, so a holder that keeps its object keeps this phase waiting.
bool AudioService::ReadinessPhase4(ReadinessReporter& reporter) {
  if (shutDown_) return true;
  DropGlobalObject();
  StopAllObjects();
  ReapWaitingObjects();
  if (!m_audioObject.empty()) return reporter.AppendArrayWait("m_audioObject", m_audioObject);
  if (!m_audioObjectsWaitingToDie.empty()) {
    return reporter.AppendArrayWait("m_audioObjectsWaitingToDie", m_audioObjectsWaitingToDie);
  }
  SubscriberSlot::UnsubscribeFrameEnd(slot_, PassKey());
  shutDown_ = true;
  return true;
}

// global_ is cleared before the release, so code that runs during the release and asks for the
// global object gets null instead of a dying pointer.
void AudioService::DropGlobalObject() {
  if (global_ == nullptr) return;
  AudioObject* global = global_;
  global_ = nullptr;
  global->MarkStopped();
  global->Release();
}

void AudioService::StopAllObjects() {
  for (std::vector<AudioObject*>* list : {&m_audioObject, &m_audioObjectsWaitingToDie}) {
    for (AudioObject* object : *list) {
      object->MarkStopped();
      object->ReleasePlayingIds();
    }
  }
}

// The reference added here belongs to the caller, who gives it back with Release. The list entry
// is a plain pointer that keeps nothing alive, so an object must leave the list before it is
// deleted.
AudioObject* AudioService::Track(AudioObject* object) {
  m_audioObject.push_back(object);
  object->AddRef();
  return object;
}

AudioObject* AudioService::CreateAudioObject(const oStringA& name, uint32_t flags) {
  return CreateAudioObject(name.Text(), flags);
}

IAudioObject* AudioService::CreateAudioObjectInterface(const char* name, uint32_t flags) {
  return CreateAudioObject(name, flags);
}

IAudioObject* AudioService::CreateAttachedAudioObjectInterface(const char* name, const GameObjectHandle& object,
                                                               const oStringA& attachPoint, uint32_t flags) {
  return CreateAttachedAudioObject(name, object, attachPoint, flags);
}

AudioObject* AudioService::CreateAudioObject(const char* name, uint32_t flags) {
  auto* object = new AudioObject(this, callbacks_.Get(), name, flags);
  if (flags & AudioObject::kStateHook) {
    if (IAudioStateProvider* provider = states_.Get(); provider != nullptr) {
      if (IAudioStateHook* hook = provider->CreateHook(); hook != nullptr) {
        object->SetStateHook(hook);
        // Gives up the reference from CreateHook, but only once the object has been handed the
        // hook.
        hook->Release();
      }
    }
  }
  return Track(object);
}

AudioObject* AudioService::CreateAttachedAudioObject(const oStringA& name, const GameObjectHandle& object,
                                                     const oStringA& attachPoint, uint32_t flags) {
  return CreateAttachedAudioObject(name.Text(), object, attachPoint, flags);
}

AudioObject* AudioService::CreateAttachedAudioObject(const char* name, const GameObjectHandle& object,
                                                     const oStringA& attachPoint, uint32_t flags) {
  auto* audio = new AudioObject(this, callbacks_.Get(), name, flags, object, attachPoint);
  if (flags & AudioObject::kStateHook) {
    if (IAudioStateProvider* provider = states_.Get(); provider != nullptr) {
      if (IAudioStateHook* hook = provider->CreateHook(); hook != nullptr) {
        audio->SetStateHook(hook);
        hook->Release();
      }
    }
  }
  return Track(audio);
}

// Takes the object off the live list, then frees it at once if it is silent or parks it if it
// still plays. A parked object keeps receiving Update until a ReapWaitingObjects call finds it
// silent and deletes it. Either way the caller must not use the pointer afterwards.
void AudioService::DestroyAudioObject(AudioObject* object) {
  for (auto it = m_audioObject.begin(); it != m_audioObject.end(); ++it) {
    if (*it == object) {
      m_audioObject.erase(it);
      break;
    }
  }
  if (object->IsPlaying()) {
    m_audioObjectsWaitingToDie.push_back(object);
    return;
  }
  object->ReleasePlayingIds();
  delete object;
}

AudioObject* AudioService::GetGlobalAudioObject() {
  if (global_ != nullptr) global_->AddRef();
  return global_;
}

void AudioService::PostGlobalEvent(const char* event) {
  if (event == nullptr) return;
  if (AudioObject* global = GetGlobalAudioObject()) {
    global->PostEvent(event);
    global->Release();
  }
}

void AudioService::SetState(const oSymbol& group, const oSymbol& state) { SetState(group.Text(), state.Text()); }

void AudioService::SetState(const oStringA& group, const oStringA& state) { SetState(group.Text(), state.Text()); }

void AudioService::SetState(const char* group, const char* state) {
  // Calls made before phase 2 has passed are discarded, not queued, so a state set too early has
  // to be set again.
  if (!ready_ || group == nullptr || state == nullptr) return;
  ssnd::engine::SetState(group, state);
}

void AudioService::SetGlobalRtpc(const oStringA& name, float value) { SetGlobalRtpc(name.Text(), value); }

void AudioService::SetGlobalRtpc(const char* name, float value) {
  if (!ready_ || name == nullptr) return;
  ssnd::engine::SetRTPCValue(name, value, ssnd::kGlobalObject, 0, ssnd::kCurveLinear);
}

void AudioService::SetBusEffect(const oStringA& bus, uint32_t slot, const oStringA& shareSet) {
  ssnd::engine::SetBusEffect(ssnd::HashName(bus.Text()), slot, ssnd::HashName(shareSet.Text()));
}

void AudioService::ClearBusEffect(const oStringA& bus, uint32_t slot) {
  ssnd::engine::SetBusEffect(ssnd::HashName(bus.Text()), slot, 0u);
}

void AudioService::PauseAudio() {
  if (global_ != nullptr) global_->PostEvent("Pause_b");
}

void AudioService::ResumeAudio() {
  if (global_ != nullptr) global_->PostEvent("Pause_e");
}

const UpdatePassInvoker& AudioService::PassKey() {
  static const UpdatePass<AudioService, &AudioService::slot_, float, &AudioService::Update> key;
  return key;
}

// The order matters: the listener first, as hub subscribers and objects read it; reaping before
// the object update, so finished objects are not updated once more; rendering last, so the kit
// gets this frame's changes in the same frame.
bool AudioService::Update(float dt) {
  UpdateListener(dt);
  if (!hub_.IsIdle()) {
    AudioUpdateArgument argument;
    argument.dt = dt;
    argument.listener = &listener_;
    hub_.Run(&argument);
  }
  ReapWaitingObjects();
  UpdateAudioObjects(dt);
  omWiseSoundEngine::RenderAudio();
  return false;
}

void AudioService::UpdateListener(float dt) {
  const IRenderingService* rendering = rendering_.Get();
  const CameraService* cameras = cameras_.Get();
  oMatrix44 camera;
  // The null tests must precede the view lookup, which uses both services. On this return
  // listener_ keeps its last axes and velocity too.
  if (rendering == nullptr || cameras == nullptr ||
      !cameras->GetViewWorldMatrix(rendering->GetCurrentViewIndex(), &camera)) {
    return;  // no view: the listener stays where it is
  }
  GameObjectHandle ship;
  ILocation* location = nullptr;
  if (const IPlayerService* players = players_.Get(); players != nullptr) {
    const GameObjectHandle character = players->GetLocalCharacter();
    if (const auto* player = character.GetLiveInterface<IPlayerCharacter>(); player != nullptr) {
      ship = player->GetCurrentShip();
      location = ship.GetLiveInterface<ILocation>();
    }
  }
  AudioListenerState next;
  next.side = camera.Row(0);
  next.up = camera.Row(1);
  next.forward = camera.Row(2);
  next.position = camera.Row(3);
  if (usePlayerOrientation_ && location != nullptr) {
    oMatrix44 own;
    location->GetTransform(&own);
    next.side = own.Row(0);
    next.up = own.Row(1);
    next.forward = own.Row(2);
  }
  next.velocity = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  const bool atGalaxyMap = atGalaxyMap_ != nullptr && atGalaxyMap_->Evaluate();
  // Away from the galaxy map the ship's own velocity counts. On the map, or without a ship,
  // velocity is the camera's movement since the last pass: from x = 10 to x = 13 in 0.1 s gives 30
  // per second. With dt 0 it stays zero, which avoids the division.
  if (!atGalaxyMap && location != nullptr) {
    location->GetVelocity(&next.velocity);
  } else if (dt != 0.0f) {
    next.velocity = (next.position - listener_.position) * (1.0f / dt);
  }
  ssnd::Transform transform;
  transform.position = {next.position.x(), next.position.y(), next.position.z()};
  transform.front = {next.forward.x(), next.forward.y(), next.forward.z()};
  transform.top = {next.up.x(), next.up.y(), next.up.z()};
  ssnd::engine::SetListenerPosition(transform);
  // Stored last, because the velocity above needs the previous position. The kit received only
  // position, front and top; side and velocity are kept for the hub, the objects and the getters.
  listener_ = next;
}

void AudioService::ReapWaitingObjects() {
  // Walks backwards so that an erase moves only entries already visited: with three entries and
  // index 1 finished, entry 2 slides to 1 and the walk goes on at 0. The test uses the value
  // before the decrement, so an empty list ends the loop at once.
  for (size_t i = m_audioObjectsWaitingToDie.size(); i-- > 0;) {
    AudioObject* object = m_audioObjectsWaitingToDie[i];
    if (object->IsPlaying()) continue;
    object->ReleasePlayingIds();
    delete object;
    m_audioObjectsWaitingToDie.erase(m_audioObjectsWaitingToDie.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void AudioService::UpdateAudioObjects(float dt) {
  // Indexes and a size read at each step keep the loop valid if an Update creates an object and
  // the vector reallocates. Waiting objects are updated too, so they still get the current
  // listener while they play out.
  for (size_t i = 0; i < m_audioObject.size(); ++i) m_audioObject[i]->Update(dt, listener_);
  for (size_t i = 0; i < m_audioObjectsWaitingToDie.size(); ++i) {
    m_audioObjectsWaitingToDie[i]->Update(dt, listener_);
  }
}
