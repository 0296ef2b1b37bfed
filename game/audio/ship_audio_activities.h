// Small activities of the ship's own sound.
//
// AudioMaskControl plays the breathing mask: the sound object its module's
// item names, with the description's event (word 0) started on it, and
// while it runs the life-support module's oxygen time as the global RTPC
// of word 1.
//
// AudioHyperspaceEffectsControl, on every hyperspace audio frame, turns the
// exit object's velocity into four global RTPCs (each axis limited to
// [-1, 1], and the largest of them), and follows the "ExitProp" parameter:
// its first rise above 0 in a run posts "hyperspace_exit_prop_b" on the
// global audio object, its value goes to "hyperspace_exit_prop" every frame
// and the stop posts "hyperspace_exit_prop_e" when the begin went out.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_component.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class GenericParamTable;
class IAudioService;
class IBreathingMask;
class ILocationState;
class IModuleProvider;

class AudioMaskControl final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioMaskControl";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr const char* kModuleName = "LifeSupport";
  static constexpr uint32_t kEventFlags = AudioEvent::kLatched;

  AudioMaskControl(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioMaskControl() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  // One frame; false: it stays subscribed.
  bool Update(float dt);

  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }
  AudioComponent& Sound() { return sound_; }
  const AudioEvent* Event() const { return event_; }

 private:
  static const UpdatePassInvoker& PassKey();
  const char* Text(uint32_t word) const;

  SubscriberSlot slot_;
  IAudioService* audio_ = nullptr;
  IModuleProvider* modules_ = nullptr;
  IBreathingMask* mask_ = nullptr;
  GameObjectHandle lifeSupport_;
  AudioComponent sound_;
  AudioEvent* event_ = nullptr;
};

class AudioHyperspaceEffectsControl final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioHyperspaceEffectsControl";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr const char* kParamName = "ExitProp";
  static constexpr const char* kBeginEvent = "hyperspace_exit_prop_b";
  static constexpr const char* kEndEvent = "hyperspace_exit_prop_e";
  static constexpr const char* kValueRtpc = "hyperspace_exit_prop";

  AudioHyperspaceEffectsControl(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioHyperspaceEffectsControl() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  // One audio frame; false: it stays subscribed.
  bool Update(float dt);

  bool InUpdateList() const { return slot_.slot.GetState() != SubscriberSlot::kNone; }
  bool BeginPosted() const { return beginPosted_; }

 private:
  static const UpdatePassInvoker& PassKey();
  bool ExitPosition(oVector4* out) const;
  void Post(const char* event) const;

  UpdateSlot slot_;
  ILocationState* location_ = nullptr;
  IAudioService* audio_ = nullptr;
  GenericParamTable* params_ = nullptr;
  GameObjectHandle exit_;
  oVector4 previous_ = oVector4::Zero();
  bool beginPosted_ = false;
};
