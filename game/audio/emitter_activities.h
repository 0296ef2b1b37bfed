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
// AudioEmitterActivatedEvents plays its event set while it runs.
// AudioEmitterKinematicEvents follows one kinematic drive of the object
// (the KinematicAudioEventComponent's channels): the drive's start plays
// its event set, its finish stops it, and each value of the drive's sound
// parameter plays the set if it is not playing and sets an RTPC on every
// emitter of "All". Drive names compare byte for byte.
//
// Parameter words (arena slots for names): AudioEmitterGenericParam 0
// event, 1 generic parameter, 2 RTPC, 3 emitter, 5 threshold (float), 6 all
// ships, 7 self/other suffix; AudioEmitterSetRtpc 1 emitter, 2 RTPC, 3
// value (float); AudioEmitterActivatedEvents 1 event set;
// AudioEmitterKinematicEvents 1 drive name, 2 RTPC, 3 event set (an
// AudioEmitterEventSetWords record). A name slot that does not end inside the resource arena
// reads as no name.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "game/audio/audio_emitter.h"
#include "game/audio/audio_emitter_event_set.h"
#include "game/audio/audio_channel.h"
#include "src/core/app/subscriber_hub.h"

class IAudioEmitterManager;
class IShipControl;
struct KinematicAudioProgress;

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

class AudioEmitterActivatedEvents final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioEmitterActivatedEvents";
  static constexpr uint32_t kClassKey = 0xE43A227Bu;
  static constexpr uint32_t kPoolBlock = 1;

  AudioEmitterActivatedEvents(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override { return events_.IsReady(reporter); }
  void Start() override;
  // Stops the events, then destroys them.
  void Stop() override;

  const AudioEmitterEventSet& Events() const { return events_; }

 private:
  IShipControl* ship_;
  AudioEmitterEventSet events_;
};

class AudioEmitterKinematicEvents final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioEmitterKinematicEvents";
  static constexpr uint32_t kClassKey = 0xBC48CEBBu;
  static constexpr uint32_t kPoolBlock = 1;

  AudioEmitterKinematicEvents(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  // Leaves the drive channels.
  ~AudioEmitterKinematicEvents() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override { return events_.IsReady(reporter); }
  // Needs a drive name and an RTPC name; otherwise does nothing.
  void Start() override;
  // Destroys the RTPC, stops and destroys the events; the channels are
  // left only when the activity is destroyed.
  void Stop() override;

  bool Started() const { return started_; }
  bool Listening(uint32_t channel) const { return channel < 3 && slots_[channel].slot.GetState() != SubscriberSlot::kNone; }
  const AudioEmitterEventSet& Events() const { return events_; }
  const AudioEmitterGroupHandle& Rtpc() const { return rtpc_; }

 private:
  bool OnStarted(const char* drive);
  bool OnFinished(const char* drive);
  bool OnProgress(const KinematicAudioProgress& progress);
  bool IsOurs(const char* drive) const;
  void Play();
  template <uint32_t N, class Arg, bool (AudioEmitterKinematicEvents::*Handler)(Arg)>
  void Subscribe();
  template <uint32_t N, class Arg, bool (AudioEmitterKinematicEvents::*Handler)(Arg)>
  void Unsubscribe();

  UpdateSlot slots_[3];
  IShipControl* ship_;
  IAudioEmitterManager* emitters_;
  AudioEmitterEventSet events_;
  AudioEmitterGroupHandle rtpc_;
  const char* drive_ = nullptr;
  bool started_ = false;
};
