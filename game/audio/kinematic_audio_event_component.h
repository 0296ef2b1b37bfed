// KinematicAudioEventComponent: relays an object's kinematic drives (the
// model parts' curves) to the audio activities that voice them. It answers
// the object's IKinematicAudioEvents and raises three channels:
//    0 const char* drive started     1 const char* drive finished
//    2 KinematicAudioProgress the drive's sound parameter, every sound step
// The name is the drive's own text, valid only during the call.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/audio/audio_channel.h"
#include "game/interfaces/kinematic_audio_events.h"

// What channel 2 carries.
struct KinematicAudioProgress {
  const char* name;
  float value;
};

class KinematicAudioEventComponent final : public ComponentBase, public IKinematicAudioEvents {
 public:
  static constexpr const char* kClassName = "AudioKinematicProgressControl";
  static constexpr const char* kChannelName = "KinematicAudioChannel";
  static constexpr uint32_t kPoolBlock = 32;
  static constexpr uint32_t kChannelCount = 3;
  enum Channel : uint32_t { kStarted = 0, kFinished = 1, kProgress = 2 };

  using ChannelIds = AudioChannelIds<KinematicAudioEventComponent, kChannelCount>;
  static InterfaceId ChannelId(uint32_t channel) { return ChannelIds::Of(channel); }

  KinematicAudioEventComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // IKinematicAudioEvents.
  void DriveStarted(const char* input) override { channels_[kStarted].Raise(input); }
  void DriveValue(const char* input, float value) override {
    channels_[kProgress].Raise(KinematicAudioProgress{input, value});
  }
  void DriveFinished(const char* input) override { channels_[kFinished].Raise(input); }

  AudioChannel& ChannelAt(uint32_t channel) { return channels_[channel]; }

 private:
  AudioChannel channels_[kChannelCount];
};
