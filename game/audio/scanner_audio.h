// The sound of scanner and countermeasure mounts.
//
// AudioHardpointScanner (player's ship only) plays a scan loop while a scan
// runs, a rising or falling loop as its progress moves (a reversal cue when
// it turns), the events of the progress bands it enters and the completion
// and loss cues, on the emitter of the ship's sound object. Its description
// (word 1) is {emitter, scan, rising, falling, reversal, complete, lost,
// angle RTPC, maximum angle (float, unread), progress RTPC, bands, band
// count}; a band is {threshold (float), event, rising only}.
//
// CountermeasureAudioComponent takes a countermeasure mount's four
// channels (ICountermeasureAudio) and raises them on eight
// CountermeasureAudioChannels: 2n the on/off state when it changes, 2n + 1
// the value every call. AudioHardpointCountermeasure voices them on every
// ship: parameter n (0 to 3) is {emitter, event, begin/end, RTPC} of
// channel n, its event playing while on and its RTPC (clamped to 0..1) set
// to the value.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "game/audio/audio_channel.h"
#include "game/audio/audio_emitter.h"
#include "game/audio/hardpoint_weapon_audio.h"
#include "game/interfaces/countermeasure_audio.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

class IAudioEmitterManager;
class IHardpointAudio;
class IShipAudio;
class IShipControl;

class CountermeasureAudioComponent final : public ComponentBase, public ICountermeasureAudio {
 public:
  static constexpr const char* kClassName = "AudioCountermeasureControl";
  static constexpr const char* kChannelName = "CountermeasureAudioChannel";
  static constexpr uint32_t kPoolBlock = 64;
  static constexpr uint32_t kChannelCount = 8;

  using ChannelIds = AudioChannelIds<CountermeasureAudioComponent, kChannelCount>;
  static InterfaceId ChannelId(uint32_t channel) { return ChannelIds::Of(channel); }

  CountermeasureAudioComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  void UpdateChannel0(float value, bool on) override { Update(0, value, on); }
  void UpdateChannel1(float value, bool on) override { Update(1, value, on); }
  void UpdateChannel2(float value, bool on) override { Update(2, value, on); }
  void UpdateChannel3(float value, bool on) override { Update(3, value, on); }

  AudioChannel& Channel(uint32_t channel) { return channels_[channel]; }

 private:
  void Update(uint32_t n, float value, bool on);

  AudioChannel channels_[kChannelCount];
  bool states_[4] = {false, false, false, false};
};

class AudioHardpointCountermeasure final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioHardpointCountermeasure";
  static constexpr uint32_t kClassKey = 0xFE802BD2u;
  static constexpr uint32_t kPoolBlock = 20;

  AudioHardpointCountermeasure(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioHardpointCountermeasure() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  IHardpointAudioActivity& Entries() { return entries_; }
  const AudioEmitterHandle& Event(uint32_t n) const { return events_[n]; }
  const AudioEmitterHandle& Rtpc(uint32_t n) const { return rtpcs_[n]; }

 private:
  template <uint32_t N>
  bool OnState(bool on);
  template <uint32_t N>
  bool OnValue(float value);
  static void StartEntries(void* self);
  static void StopEntries(void* self);

  UpdateSlot slots_[CountermeasureAudioComponent::kChannelCount];
  IAudioEmitterManager* emitters_;
  HardpointSoundEntries entries_;
  AudioEmitterHandle events_[4];
  AudioEmitterHandle rtpcs_[4];
};

class AudioHardpointScanner final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioHardpointScanner";
  static constexpr uint32_t kClassKey = 0x874D89CAu;
  static constexpr uint32_t kPoolBlock = 20;
  enum Direction : int32_t { kNone = 0, kRising = 1, kFalling = 2 };
  enum Event : uint32_t { kScan, kRisingEvent, kFallingEvent, kComplete, kLost, kReversal, kEventCount };

  AudioHardpointScanner(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioHardpointScanner() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  IHardpointAudioActivity& Entries() { return entries_; }
  const AudioEmitterHandle& EventHandle(Event event) const { return events_[event]; }
  const std::vector<AudioEmitterHandle>& BandEvents() const { return bands_; }
  int32_t CurrentDirection() const { return direction_; }
  int32_t LastBand() const { return lastBand_; }

 private:
  bool OnBegin(const AudioChannelSignal&);
  bool OnEnd(const AudioChannelSignal&);
  bool OnComplete(const AudioChannelSignal&);
  bool OnLost(const AudioChannelSignal&);
  bool OnProgress(float x);
  static void StartEntries(void* self);
  static void StopEntries(void* self);

  UpdateSlot slots_[5];  // channels 0, 1, 11, 12, 13
  IHardpointAudio* hardpoint_;
  IShipControl* control_;
  IShipAudio* shipAudio_;
  HardpointSoundEntries entries_;
  CountedPtr<AudioEmitter> emitter_;
  const uint32_t* bandTable_ = nullptr;
  uint32_t bandCount_ = 0;
  int32_t lastBand_ = -1;  // none
  int32_t direction_ = kNone;
  float previous_ = 0.0f;
  AudioEmitterHandle events_[kEventCount];
  std::vector<AudioEmitterHandle> bands_;
  AudioEmitterHandle progressRtpc_;
  AudioEmitterHandle angleRtpc_;
};
