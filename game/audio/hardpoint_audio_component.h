// HardpointAudioComponent: on every hardpoint object, the one place through
// which the mount's code tells its sound what happens (IHardpointAudio), and
// the list of the object's driven sounds (IDrivenAudioRegistry). It raises
// what it hears on fifteen HardpointAudioChannels:
//    0 AudioChannelSignal Activate     1 AudioChannelSignal Deactivate
//    2 GameObjectHandle PostObject     3, 4 AudioChannelSignal frame
//    5 float frame time                6, 7, 8 AudioChannelSignal frame
//    9 float frame time               10 bool engaged (false on Deactivate)
//   11 AudioChannelSignal complete    12 AudioChannelSignal lost
//   13 float progress                 14 float level
// Once a frame (frame-end hub) it starts the mount's current audio activity
// while the mount's emitters sound, stops it when they fall silent, and
// raises channels 3 to 9 in order.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/audio/audio_channel.h"
#include "game/interfaces/hardpoint_audio.h"
#include "src/core/app/subscriber_hub.h"

class IAudioEmitterManager;
class ILockOnAudio;

class HardpointAudioComponent final : public ComponentBase, public IHardpointAudio, public IDrivenAudioRegistry {
 public:
  static constexpr const char* kClassName = "AudioHardpointControl";
  static constexpr const char* kChannelName = "HardpointAudioChannel";
  static constexpr uint32_t kPoolBlock = 64;
  static constexpr uint32_t kChannelCount = 15;

  using ChannelIds = AudioChannelIds<HardpointAudioComponent, kChannelCount>;
  static InterfaceId ChannelId(uint32_t channel) { return ChannelIds::Of(channel); }

  HardpointAudioComponent(GameObject* owner, const void* data);
  ~HardpointAudioComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // One frame (the frame-end hub runs it).
  bool Update(float dt);

  // IHardpointAudio.
  void SetActivity(IHardpointAudioActivity* activity) override { activity_ = activity; }
  void ClearActivity() override { activity_ = nullptr; }
  void Activate() override;
  void Deactivate() override;
  void PostObject(const GameObjectHandle& object) override { channels_[2].Raise(object); }
  void SetEngaged(bool engaged) override;
  void NotifyComplete() override { channels_[11].Raise(AudioChannelSignal{}); }
  void NotifyLost() override { channels_[12].Raise(AudioChannelSignal{}); }
  void ReportProgress(float progress) override { channels_[13].Raise(progress); }
  void SetLevel(float level) override { channels_[14].Raise(level); }
  // The lock tone goes to the ship's lock-on sound (ILockOnAudio in the
  // mount's parents): a start clears the mount's report, an update reports
  // the mount's lock of the object, a stop removes the mount's report.
  void StartLockTone(const GameObjectHandle& weapon) override;
  void UpdateLockTone(const GameObjectHandle& object, bool locked, float progress) override;
  void StopLockTone(const GameObjectHandle& weapon) override;

  // IDrivenAudioRegistry.
  void Register(DrivenAudio* sound) override;
  void Unregister(DrivenAudio* sound) override;
  void SetRtpcOnAll(float value, const char* rtpc) override;

  AudioChannel& Channel(uint32_t channel) { return channels_[channel]; }
  IHardpointAudioActivity* Activity() const { return activity_; }
  bool IsActive() const { return active_; }
  const std::vector<DrivenAudio*>& DrivenSounds() const { return driven_; }
  bool InUpdateList() const { return subscribed_; }

 private:
  static const UpdatePassInvoker& PassKey();
  IAudioEmitterManager* Emitters();
  ILockOnAudio* LockOn();

  AudioChannel channels_[kChannelCount];
  SubscriberSlot updateSlot_;
  IAudioEmitterManager* emitters_ = nullptr;
  ILockOnAudio* lockOn_ = nullptr;
  IHardpointAudioActivity* activity_ = nullptr;
  bool active_ = false;
  bool subscribed_ = false;
  std::vector<DrivenAudio*> driven_;
};
