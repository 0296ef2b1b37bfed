// Activities that let data drive an object's emitters without code of its
// own. They find the emitters through the object's IAudioEmitterManager
// and work through entry handles; a name the manager does not know gives
// inert handles.
//
// AudioEmitterGenericParam follows a float of the object's generic
// parameter table: while it runs, the value is sent every frame as an RTPC
// and an event pair starts when the value reaches the threshold and stops
// when it falls below. It plays on the player's own object only, unless
// its "all ships" word is set. Non-finite values are ignored.
// AudioEmitterSetRtpc holds one RTPC of one emitter at a fixed value while
// it runs (an inactive emitter sends it once active).
//
// Parameter words (arena slots for names): AudioEmitterGenericParam 0
// event, 1 generic parameter, 2 RTPC, 3 emitter, 5 threshold (float), 6 all
// ships, 7 self/other suffix; AudioEmitterSetRtpc 1 emitter, 2 RTPC, 3
// value (float). A name slot that does not end inside the resource arena
// reads as no name.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "game/audio/audio_emitter.h"
#include "src/core/app/subscriber_hub.h"

class IAudioEmitterManager;
class IShipControl;

class AudioEmitterGenericParam final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioEmitterGenericParam";
  static constexpr uint32_t kClassKey = 0x27130DBFu;
  static constexpr uint32_t kPoolBlock = 20;

  AudioEmitterGenericParam(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioEmitterGenericParam() override;

  const char* TypeName() const override { return kClassName; }
  // Ready once the object's emitters are.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  // Leaves the frame list and destroys the entries (a playing pair stops).
  void Stop() override;

  // One frame (the class's frame-update list runs it).
  bool Update(float dt);

  bool Started() const { return started_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }
  const AudioEmitterHandle& Event() const { return event_; }
  const AudioEmitterHandle& Rtpc() const { return rtpc_; }

 private:
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  IAudioEmitterManager* emitters_;
  IShipControl* ship_;
  AudioEmitterHandle event_;
  AudioEmitterHandle rtpc_;
  const float* value_ = nullptr;
  bool started_ = false;
};

class AudioEmitterSetRtpc final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioEmitterSetRtpc";
  static constexpr uint32_t kClassKey = 0x669BE456u;
  static constexpr uint32_t kPoolBlock = 20;

  AudioEmitterSetRtpc(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  const AudioEmitterHandle& Rtpc() const { return rtpc_; }

 private:
  IAudioEmitterManager* emitters_;
  AudioEmitterHandle rtpc_;
};
