// The frame shift drive's charge sound. AudioSupercruiseControl (drive
// audio state 1) and AudioHyperdriveControl (state 2) each embed one
// DriveChargeAudio: a main loop with the charge and countdown RTPCs (global
// on the player's ship, entries of the "FrameShift" group on others), a tick
// at every whole second the countdown passes, numbered countdown events for
// the last seconds, a countdown-start event, begin, end and finish events
// and a completion event. When the drive leaves the charge the charge RTPC
// decays over three seconds.
//
// Game thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_emitter.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

class IAudioConditionManager;
class IAudioEmitterManager;
class IAudioService;
class IFlightTransitionAudio;
class IFrameShiftDrive;
class IGameAudioCore;
class IShipAudio;
class IShipControl;

// Where each of the description's names lies (-1: not in this layout).
struct DriveChargeLayout {
  int32_t chargeRtpcBase;
  int32_t main[3];    // event, emitter, always
  int32_t tick[3];    // event, emitter, always
  int32_t end[3];     // event, emitter, always
  int32_t begin[3];   // event, emitter, always
  int32_t finish[2];  // event, emitter
  int32_t countdownRtpcBase;
  int32_t countdownStart;
  int32_t countdownBase;
  int32_t countdownOffset;
  int32_t countdownCount;
  int32_t countdownEmitter;
  int32_t completion;
  int32_t keepBase;
};

class DriveChargeAudio {
 public:
  static constexpr const char* kGroupName = "FrameShift";
  static constexpr float kFadeTime = 3.0f;
  // The most numbered countdown events a description may ask for.
  static constexpr uint32_t kCountdownLimit = 100;

  DriveChargeAudio(Activity* activity, const DriveChargeLayout& layout, int32_t state);
  ~DriveChargeAudio();
  DriveChargeAudio(const DriveChargeAudio&) = delete;
  DriveChargeAudio& operator=(const DriveChargeAudio&) = delete;

  void Start();
  void Stop();
  // One frame; true once the charge completed (the frame updates end).
  bool Update(float dt);

  int32_t State() const { return state_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }
  float LastCharge() const { return lastCharge_; }
  const AudioEmitterHandle& MainEvent() const { return events_[kMain]; }
  const AudioEmitterHandle& TickEvent() const { return events_[kTick]; }
  const AudioEmitterHandle& EndEvent() const { return events_[kEnd]; }
  const AudioEmitterHandle& BeginEvent() const { return events_[kBegin]; }
  const AudioEmitterHandle& CountdownStartEvent() const { return events_[kCountdownStart]; }
  const AudioEmitterHandle& CompletionEvent() const { return events_[kCompletion]; }
  const std::vector<AudioEmitterHandle>& CountdownEvents() const { return countdownEvents_; }

 private:
  enum Event { kMain, kTick, kEnd, kBegin, kFinish, kCountdownStart, kCompletion, kEventCount };

  static const UpdatePassInvoker& PassKey();
  const char* Text(int32_t word) const;
  uint32_t Word(int32_t word) const;
  CountedPtr<AudioEmitter> Emitter(int32_t word) const;
  AudioEmitterHandle MakeEvent(int32_t nameWord, int32_t emitterWord, uint32_t withBase, uint32_t withoutBase) const;
  bool Wanted(int32_t alwaysWord) const;
  bool InChargeState() const;
  bool Active();
  void WindDown(float dt);
  void SetCountdown(float value);
  void SetCharge(float value);

  Activity* activity_;
  const DriveChargeLayout& layout_;
  int32_t kind_;
  SubscriberSlot slot_;
  IAudioService* audio_ = nullptr;
  IFlightTransitionAudio* transition_ = nullptr;
  IAudioConditionManager* conditions_ = nullptr;
  IAudioEmitterManager* emitters_ = nullptr;
  IShipAudio* shipAudio_ = nullptr;
  IFrameShiftDrive* drive_ = nullptr;
  IShipControl* control_ = nullptr;
  IGameAudioCore* core_ = nullptr;
  GameObjectHandle owner_;
  bool isSelf_ = false;
  AudioEmitterHandle events_[kEventCount];
  std::vector<AudioEmitterHandle> countdownEvents_;
  AudioEmitterGroupHandle chargeRtpc_;
  AudioEmitterGroupHandle countdownRtpc_;
  int32_t state_ = 0;
  bool keepBase_ = false;
  bool firstFrameDone_ = false;
  float countdownWhole_ = 0.0f;
  float lastCharge_ = 0.0f;
  float fadeLeft_ = 0.0f;
  bool progressWasZero_ = false;
  int32_t countdownCount_ = -1;
  int32_t lastCountdownNumber_ = -1;
  bool completionStarted_ = false;
  float countdownStartLevel_ = 0.0f;
  std::string countdownRtpcName_;
  std::string chargeRtpcName_;
  std::string finishName_;
  bool oneLeftTold_ = false;
  bool targetTold_ = false;
  bool created_[kEventCount] = {};
};

class AudioHyperdriveControl final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioHyperdriveControl";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolBlock = 32;
  static const DriveChargeLayout kLayout;

  AudioHyperdriveControl(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : Activity(owner, block, words), charge_(this, kLayout, 2) {}
  const char* TypeName() const override { return kClassName; }
  void Start() override { charge_.Start(); }
  void Stop() override { charge_.Stop(); }
  DriveChargeAudio& Charge() { return charge_; }

 private:
  DriveChargeAudio charge_;
};

class AudioSupercruiseControl final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioSupercruiseControl";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolBlock = 32;
  static const DriveChargeLayout kLayout;

  AudioSupercruiseControl(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : Activity(owner, block, words), charge_(this, kLayout, 1) {}
  const char* TypeName() const override { return kClassName; }
  void Start() override { charge_.Start(); }
  void Stop() override { charge_.Stop(); }
  DriveChargeAudio& Charge() { return charge_; }

 private:
  DriveChargeAudio charge_;
};
