// The sound of transmitting objects in space.
//
// AudioTransmitter plays a looping "transmission" on its object and the
// "transmission_targetted" layer while the local player has the object
// targeted.
//
// AudioNavBeacon plays the transmission too, and spells the name of the
// body at the beacon's location one character after the other: the
// letters "message_<c>" ("message_SPACE" for a blank) on its message
// object, and the same names with "_targetted" on its targeted object
// while the player targets the beacon. A letter waits until neither object
// plays; after the last one the beacon is silent for three seconds before
// it spells the name again. The beacon is listed in the condition data's
// nav beacons while it is active.
//
// Both take the sound description from the item whose key is the third
// word of their component data (the item definition's audio object word).
//
// Game thread; the updates run in the frame hub's pass.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/audio/audio_component.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

class IAudioConditionData;
class IAudioConditionManager;
class IItemDatabase;
class IKilnstar;
class ILocation;

// The audio description of the item named by the component data's third
// word; null when the data, the item or its description is missing.
const AudioDescription* TransmitterAudioDescription(const ComponentBase& component, const IItemDatabase* items);

class AudioTransmitter final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioTransmitter";
  static constexpr uint32_t kClassKey = 0x72DE7EDDu;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr uint32_t kEventFlags = AudioEvent::kLatched;

  AudioTransmitter(GameObject* owner, const void* data);
  ~AudioTransmitter() override;
  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Builds the sound.
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);
  static const UpdatePassInvoker& PassKey();

  AudioComponent& Audio() { return audio_; }
  bool IsTargeted() const { return targeted_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

 private:
  void ReleaseEvents();

  SubscriberSlot slot_;
  InterfaceRef<IItemDatabase> items_;
  InterfaceRef<IAudioConditionManager> conditions_;
  AudioComponent audio_;
  AudioEvent* transmission_ = nullptr;
  AudioEvent* targetedEvent_ = nullptr;
  bool targeted_ = false;
};

class AudioNavBeacon final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioNavBeacon";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr uint32_t kLetterFlags = AudioEvent::kRetrigger;
  static constexpr float kPause = 3.0f;

  AudioNavBeacon(GameObject* owner, const void* data);
  ~AudioNavBeacon() override;
  void BindServices(const ServiceFinder& finder);

  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);
  static const UpdatePassInvoker& PassKey();

  AudioComponent& TransmissionAudio() { return transmissionAudio_; }
  AudioComponent& MessageAudio() { return messageAudio_; }
  AudioComponent& TargetedAudio() { return targetedAudio_; }
  const oStringA& Name() const { return name_; }
  size_t LetterCount() const { return messageLetters_.size(); }
  size_t TargetedLetterCount() const { return targetedLetters_.size(); }
  size_t MessageCursor() const { return messageCursor_; }
  size_t TargetedCursor() const { return targetedCursor_; }
  bool IsPausing() const { return pausing_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

 private:
  void ReleaseLetters();
  static bool IsPlaying(const AudioComponent& audio);

  SubscriberSlot slot_;
  InterfaceRef<IItemDatabase> items_;
  InterfaceRef<IKilnstar> systems_;
  InterfaceRef<IAudioConditionManager> conditions_;
  InterfaceRef<IAudioConditionData> conditionData_;
  InterfaceRef<ILocation> location_;
  AudioComponent transmissionAudio_;
  AudioEvent* transmission_ = nullptr;
  AudioComponent messageAudio_;
  oStringA name_;
  std::vector<AudioEvent*> messageLetters_;
  size_t messageCursor_ = 0;
  bool pausing_ = false;
  float pauseTime_ = 0.0f;
  AudioComponent targetedAudio_;
  std::vector<AudioEvent*> targetedLetters_;
  size_t targetedCursor_ = 0;
};
