/*
 * Drives one mount's sound from a per-frame hub pass and from direct calls, turning both into
 * raises on fifteen numbered channels that other objects find through the registry. The activity
 * set from outside does the listening: its start subscribes handlers, so Update starts it before
 * raising anything. Activation joins the hub and deactivation leaves it, while the emitter manager
 * and lock-on sound are looked up on first use and kept. Lock tones bypass the channels and go to
 * the lock-on sound found in the parents.
 */
#include "game/audio/hardpoint_audio_component.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/driven_audio.h"
#include "game/interfaces/lock_on_audio.h"

namespace {

const bool gHardpointChannelIdsTaken = HardpointAudioComponent::ChannelIds::Consecutive();

}  // namespace

const UpdatePassInvoker& HardpointAudioComponent::PassKey() {
  static const UpdatePass<HardpointAudioComponent, &HardpointAudioComponent::updateSlot_, float,
                          &HardpointAudioComponent::Update>
      key;
  return key;
}

HardpointAudioComponent::HardpointAudioComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  (void)gHardpointChannelIdsTaken;
  // Each channel carries the same id RegisterInterfaces publishes it under.
  for (uint32_t i = 0; i < kChannelCount; ++i) channels_[i].SetId(ChannelId(i));
}

HardpointAudioComponent::~HardpointAudioComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(updateSlot_, gFrameEndHub, PassKey());
}

void HardpointAudioComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHardpointAudio>(registry, this, clearing);
  RegisterInterface<IDrivenAudioRegistry>(registry, this, clearing);
  for (uint32_t i = 0; i < kChannelCount; ++i) {
    registry.Register(ChannelId(i), clearing ? nullptr : channels_[i].Marker());
  }
}

// The emitter manager of the mount's own registry.
IAudioEmitterManager* HardpointAudioComponent::Emitters() {
  // A failed lookup is not remembered, so the next call tries again; a found pointer is kept for
  // good.
  if (emitters_ == nullptr) emitters_ = LookupInterface<IAudioEmitterManager>();
  return emitters_;
}

// The ship's lock-on sound, found once in the mount's parents.
ILockOnAudio* HardpointAudioComponent::LockOn() {
  if (lockOn_ == nullptr && GetOwner() != nullptr) {
    ServiceRef ref(InterfaceIdFor<ILockOnAudio>());
    GetOwner()->ResolveInParents(ref);
    lockOn_ = ref.Get<ILockOnAudio>();
  }
  return lockOn_;
}

void HardpointAudioComponent::StartLockTone(const GameObjectHandle& weapon) {
  if (ILockOnAudio* lockOn = LockOn()) lockOn->ClearLock(weapon);
}

void HardpointAudioComponent::UpdateLockTone(const GameObjectHandle& object, bool locked, float progress) {
  ILockOnAudio* lockOn = LockOn();
  if (lockOn == nullptr) return;
  LockOnReport report;
  report.locked = locked;
  // The report goes out under the mount's own handle with the object as its target, while start
  // and stop pass on the handle they were given.
  report.progress = progress;
  report.target = object;
  lockOn->ReportLock(GetOwnerHandle(), report);
}

void HardpointAudioComponent::StopLockTone(const GameObjectHandle& weapon) {
  if (ILockOnAudio* lockOn = LockOn()) lockOn->RemoveLock(weapon);
}

bool HardpointAudioComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  IAudioEmitterManager* emitters = Emitters();
  if (emitters == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  return emitters->IsReady(reporter);
}

void HardpointAudioComponent::OnActivated() {
  // A refused subscription leaves the flag false, so a later activation tries again.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeHub(updateSlot_, gFrameEndHub, PassKey()) != nullptr;
}

void HardpointAudioComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(updateSlot_, gFrameEndHub, PassKey());
  subscribed_ = false;
}

// Without an activity no frame channel is raised. A missing emitter manager counts as sounding,
// not as silent. The raise order matters to listeners: the weapon's channel 4 handler reads the
// reload time that its channel 5 handler then advances.
bool HardpointAudioComponent::Update(float dt) {
  if (activity_ == nullptr) return false;
  IAudioEmitterManager* emitters = Emitters();
  if (emitters != nullptr && emitters->IsSilent()) {
    if (activity_->IsStarted()) activity_->Stop();
    return false;
  }
  if (!activity_->IsStarted()) activity_->Start();
  channels_[3].Raise(AudioChannelSignal{});
  channels_[4].Raise(AudioChannelSignal{});
  channels_[5].Raise(dt);
  channels_[6].Raise(AudioChannelSignal{});
  channels_[7].Raise(AudioChannelSignal{});
  channels_[8].Raise(AudioChannelSignal{});
  channels_[9].Raise(dt);
  return false;
}

void HardpointAudioComponent::Activate() {
  active_ = true;
  channels_[0].Raise(AudioChannelSignal{});
}

void HardpointAudioComponent::Deactivate() {
  // SetEngaged drops reports once this is false, so the closing false on channel 10 is raised
  // directly.
  active_ = false;
  channels_[1].Raise(AudioChannelSignal{});
  channels_[10].Raise(false);
}

void HardpointAudioComponent::SetEngaged(bool engaged) {
  if (active_) channels_[10].Raise(engaged);
}

void HardpointAudioComponent::Register(DrivenAudio* sound) {
  // Null and duplicates are ignored, so one Unregister is enough. The list does not own the
  // sounds.
  if (sound == nullptr || std::find(driven_.begin(), driven_.end(), sound) != driven_.end()) return;
  driven_.push_back(sound);
}

void HardpointAudioComponent::Unregister(DrivenAudio* sound) {
  const auto found = std::find(driven_.begin(), driven_.end(), sound);
  if (found != driven_.end()) driven_.erase(found);
}

void HardpointAudioComponent::SetRtpcOnAll(float value, const char* rtpc) {
  // A sound may leave the list while it is told: walk a copy.
  const std::vector<DrivenAudio*> sounds = driven_;
  // A sound registered during the walk is first told at the next call.
  for (DrivenAudio* sound : sounds) sound->SetRtpc(value, rtpc);
}
