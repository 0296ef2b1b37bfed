/*
 * Runs two staged series of looping sounds, A on entries 2 to 9 and B on entries 10 to 17. Begin
 * starts a series' first loop, Advance starts the following ones and then stops the first, and End
 * begins a timed tail that Update finishes. Loops play through emitters kept per object name,
 * running events are kept by event name, and started_ records which entries are on. Three placed
 * loops per series sit on the line from the origin through the ship, and Update moves their
 * emitters to the points last computed.
 */
#include "game/audio/staged_loops.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/audio_service.h"
#include "src/core/memory/resource_arena.h"

// Subscribing and unsubscribing must present the same key, hence one static object shared by all
// instances.
const UpdatePassInvoker& AudioStagedLoops::PassKey() {
  static const UpdatePass<AudioStagedLoops, &AudioStagedLoops::slot_, float, &AudioStagedLoops::Update> key;
  return key;
}

AudioStagedLoops::AudioStagedLoops(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Covers a component destroyed without having been deactivated.
AudioStagedLoops::~AudioStagedLoops() { SubscriberSlot::UnsubscribeLocal(slot_, PassKey()); }

void AudioStagedLoops::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioStagedLoops>(registry, this, clearing);
}

void AudioStagedLoops::OnAttached() {
  audio_ = LookupInterface<IAudioService>();
  location_ = LookupInterface<ILocation>();
}

bool AudioStagedLoops::ReadinessPhase2(ReadinessReporter& reporter) {
  // Tries again in case the service was not yet registered at attachment. Only audio holds
  // readiness back; the location may stay null.
  if (audio_ == nullptr) audio_ = LookupInterface<IAudioService>();
  if (audio_ != nullptr && audio_->IsReady()) return true;
  return ReportText::AppendNamed(reporter, IAudioService::kInterfaceName, nullptr);
}

void AudioStagedLoops::OnActivated() {
  ownerHandle_ = GetOwnerHandle();
  slot_.BindHub(&gFrameUpdateHub);
  SubscriberSlot::SubscribeLocal(slot_, PassKey());
  // StartStagedLoop does nothing until this is set.
  active_ = true;
}

void AudioStagedLoops::OnDeactivated() {
  active_ = false;
  SubscriberSlot::UnsubscribeLocal(slot_, PassKey());
  // Each event is destroyed through its handle before the map drops the handles.
  for (auto& [name, event] : events_) event.DestroyEvent();
  events_.clear();
  // Their loops are gone: every entry may start again.
  for (bool& started : started_) started = false;
  ShutManagersDown();
}

// The entry record when the description holds it inside the arena.
const StagedLoopEntry* AudioStagedLoops::Entry(uint32_t entry) const {
  const ResourceArena* arena = ResourceArena::Get();
  // Each test protects the next read: the description must be large enough and lie inside the
  // arena before its entry table is touched, and the record it points to is checked the same way.
  // Null means the entry is absent.
  if (!Valid(entry) || Data() == nullptr || DataBytes() < sizeof(AudioStagedLoopsDesc) || arena == nullptr ||
      !arena->Contains(Data(), sizeof(AudioStagedLoopsDesc))) {
    return nullptr;
  }
  const StagedLoopEntry* record = static_cast<const AudioStagedLoopsDesc*>(Data())->entries[entry - kFirstEntry].Get();
  return record != nullptr && arena->Contains(record, sizeof(StagedLoopEntry)) ? record : nullptr;
}

AudioEmitter* AudioStagedLoops::EmitterOf(const char* object) const {
  // A null name maps to the empty key, matching how StartStagedLoop files its managers.
  auto it = managers_.find(object != nullptr ? object : "");
  return it != managers_.end() ? it->second.emitter.Get() : nullptr;
}

void AudioStagedLoops::StartEntry(uint32_t entry, const oVector4& position, bool follow, Placing placing) {
  const StagedLoopEntry* record = Entry(entry);
  // An entry already started is left alone, so the Advance and Place methods can be called
  // repeatedly.
  if (record == nullptr || started_[entry - kFirstEntry]) return;
  // The placing travels through members, which StartStagedLoop reads only when it creates a
  // manager. They are reset afterwards so that a later direct call creates an unplaced one.
  placingFront_ = placing == kFront;
  placingCentre_ = placing == kCentre;
  placingBack_ = placing == kBack;
  StartStagedLoop(position, SlotText(record->event), SlotText(record->object), follow);
  placingFront_ = placingCentre_ = placingBack_ = false;
  started_[entry - kFirstEntry] = true;
}

void AudioStagedLoops::StopEntry(uint32_t entry) {
  const StagedLoopEntry* record = Entry(entry);
  if (record == nullptr) return;
  const char* name = SlotText(record->event);
  auto it = events_.find(name != nullptr ? name : "");
  if (it != events_.end()) {
    it->second.StopEvent();
    it->second.DestroyEvent();
    events_.erase(it);
  }
  // Allows the entry to be started again.
  started_[entry - kFirstEntry] = false;
}

void AudioStagedLoops::StartStagedLoop(const oVector4& position, const char* event, const char* object, bool follow) {
  if (!active_) return;
  const std::string objectName = object != nullptr ? object : "";
  // One emitter serves each object name. A later loop on the same object keeps the position,
  // follow setting and placing of the first.
  auto it = managers_.find(objectName);
  if (it == managers_.end()) {
    Manager manager;
    manager.emitter = CountedPtr<AudioEmitter>(new AudioEmitter(this));
    AudioEmitterDesc desc;
    // The description borrows the characters of objectName, which lives until the end of this
    // call.
    desc.emitterName = objectName.c_str();
    desc.objectName = objectName.c_str();
    desc.namedObject = true;
    desc.self = false;
    for (bool& option : desc.options) option = true;
    manager.emitter->ApplyDesc(desc);
    manager.emitter->SetWorldPosition(position, 0.0f, false);
    manager.emitter->Activate();
    manager.follow = follow;
    manager.front = placingFront_;
    manager.centre = placingCentre_;
    manager.back = placingBack_;
    it = managers_.emplace(objectName, std::move(manager)).first;
  }
  const std::string eventName = event != nullptr ? event : "";
  const AudioEmitterHandle handle =
      AudioEmitter::CreateEvent(it->second.emitter.Get(), oStringA(eventName.c_str()), kLoopFlags);
  events_.emplace(eventName, handle);
  handle.StartEvent();
}

void AudioStagedLoops::ComputePlacement() {
  // Without a location the centre stays at the origin, and the front and back points are left
  // unchanged.
  oMatrix44 transform = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&transform);
  centre_ = transform.translation;
  const float length = std::sqrt(Dot3f(centre_, centre_));
  // A ship at the listener keeps the points it had.
  if (!(length > 0.0f)) return;
  // The direction points from the origin to the ship, with the z axis as a fallback when the
  // length is not finite. A centre of (30, 40, 0) has length 50 and direction (0.6, 0.8, 0), so
  // front_ lies farther from the origin than the ship and back_ lies on the opposite side of it.
  const oVector4 d =
      std::isfinite(length) ? centre_ * oVector4::Splat(1.0f / length) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  const oVector4 offset = d * oVector4::Splat(kPlacementDistance);
  front_ = centre_ + offset;
  back_ = centre_ - offset;
}

void AudioStagedLoops::BeginSequenceA(const oMatrix44& transform) {
  if (Entry(2) == nullptr || started_[2 - kFirstEntry]) return;
  sequenceA_ = true;
  StartEntry(2, transform.translation, false);
}

void AudioStagedLoops::AdvanceSequenceA(const oMatrix44& transform) {
  for (uint32_t entry = 3; entry <= 6; ++entry) {
    // Tested before StartEntry sets the flag, so hold_ is raised only by the call that really
    // starts entry 3.
    if (entry == 3 && Entry(3) != nullptr && !started_[3 - kFirstEntry]) hold_ = true;
    StartEntry(entry, transform.translation, false);
  }
  // Stopped last, so the opening loop still sounds while its successors start.
  if (started_[2 - kFirstEntry]) StopEntry(2);
}

void AudioStagedLoops::PlaceSequenceA() {
  ComputePlacement();
  StartEntry(7, front_, true, kFront);
  StartEntry(8, centre_, true, kCentre);
  StartEntry(9, back_, true, kBack);
}

void AudioStagedLoops::EndSequenceA() {
  // Entry 3 ends at once; entries 4 to 9 play on until the tail time has passed.
  if (started_[3 - kFirstEntry]) StopEntry(3);
  rampA_ = true;
  rampTime_ = 0.0f;
}

void AudioStagedLoops::BeginSequenceB(const oMatrix44& transform) {
  if (Entry(10) == nullptr || started_[10 - kFirstEntry]) return;
  sequenceB_ = true;
  StartEntry(10, transform.translation, false);
}

void AudioStagedLoops::AdvanceSequenceB(const oMatrix44& transform) {
  // Series B has no separate placing step, so the points are computed here before entries 15 to 17
  // use them.
  ComputePlacement();
  for (uint32_t entry = 11; entry <= 14; ++entry) {
    if (entry == 11 && Entry(11) != nullptr && !started_[11 - kFirstEntry]) hold_ = true;
    StartEntry(entry, transform.translation, false);
  }
  StartEntry(15, front_, true, kFront);
  StartEntry(16, centre_, true, kCentre);
  StartEntry(17, back_, true, kBack);
  if (started_[10 - kFirstEntry]) StopEntry(10);
}

void AudioStagedLoops::EndSequenceB() {
  // The reverse of series A: the later loops stop now and entry 11 alone is left for the tail.
  for (uint32_t entry = 12; entry <= 17; ++entry) {
    if (started_[entry - kFirstEntry]) StopEntry(entry);
  }
  rampB_ = true;
  rampTime_ = 0.0f;
}

bool AudioStagedLoops::Update(float dt) {
  for (auto& [name, manager] : managers_) {
    if (manager.follow && (manager.front || manager.centre || manager.back)) {
      // The points are not recomputed here; they change only when ComputePlacement runs.
      const oVector4& to = manager.front ? front_ : manager.centre ? centre_ : back_;
      manager.emitter->SetWorldPosition(to, dt, true);
    }
    manager.emitter->Update(dt);
  }
  // Both tails share rampTime_, and A is served first: while rampA_ is set, B's tail does not
  // advance.
  if (rampA_) {
    rampTime_ += dt;
    if (rampTime_ >= kTailTime) {
      for (uint32_t entry = 4; entry <= 9; ++entry) {
        if (started_[entry - kFirstEntry]) StopEntry(entry);
      }
      sequenceA_ = rampA_ = hold_ = false;
      rampTime_ = 0.0f;
    }
  } else if (rampB_) {
    rampTime_ += dt;
    if (rampTime_ >= kTailTime) {
      if (started_[11 - kFirstEntry]) StopEntry(11);
      sequenceB_ = rampB_ = hold_ = false;
      rampTime_ = 0.0f;
    }
  }
  // The emitters are shut down only when neither series is running, since a series in its tail
  // still counts as running.
  if (!sequenceA_ && !sequenceB_) ShutManagersDown();
  return false;
}

void AudioStagedLoops::ShutManagersDown() {
  // The managers stay in the map after shutdown, so EmitterOf still finds them.
  for (auto& [name, manager] : managers_) manager.emitter->Shutdown();
}
