// AudioSupercruiseShipControl: a ship's sound in supercruise, run once an
// audio frame on AudioUpdateHubB.
//
// On the player's own ship it sets the global RTPCs of speed, acceleration,
// rotation and cockpit feedback (names ending in "_self"), drives the ship's
// endless tone with the speed's rate, plays the fuel scoop events of the
// ship sound's channel 17 and the interdiction sound of channel 18, with a
// private emitter "Interdiction_Sibling" that follows the other ship of an
// interdiction. On every other ship it plays one supercruise loop on the
// ship's emitter and drives eight RTPC entries of that emitter.
//
// Description words (texts and records are arena slots; a slot of 0
// switches the feature off):
//    0 {A, unread, unread, C}                  the supercruise names
//    1 cockpit feedback RTPC                   2 cockpit feedback rate RTPC
//    3 start-vector RTPC
//    4 an event set (AudioEmitterEventSet) started with the first frame
//    5 {emitter, scooping event, completed event, rate RTPC, progress RTPC,
//       drive threshold RTPC}                  channel 17
//    6 {sibling start, start, further event 1, further event 2,
//       interdiction RTPC, end A, end B, result, result is 0,
//       sibling event 1, sibling event 2, sibling RTPC,
//       yaw RTPC, roll RTPC, pitch RTPC, fourth input RTPC}
//                                              channel 18 (events on
//                                              "Ship_Origin")
//    7 {event base, emitter, eight RTPCs}      other ships: light time,
//       closing time, its rate, the closing ratio, facing, and the
//       rotation entries (pitch, roll, yaw)
//
// Game thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_emitter.h"
#include "game/audio/audio_emitter_event_set.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class AudioEvent;
class IAudioConditionManager;
class IAudioEmitterManager;
class IAudioService;
class ICockpitFeedback;
class IDriveProperties;
class IFlightTransitionState;
class IGameAudioCore;
class IHyperspaceArrival;
class IInputManager;
class ILocation;
class IPhysicsSystem;
class IPlacement;
class IShipAudio;
class IShipControl;
class IShipPhysics;
class ISupercruiseModule;
class IToneDirection;
struct ShipFuelScoopBlock;
struct ShipInterdictionArgument;

class AudioSupercruiseShipControl final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioSupercruiseShipControl";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolBlock = 32;
  static constexpr float kWarmupLimit = 15.0f;
  static constexpr float kWarmupStep = 0.5f;
  static constexpr float kSpeedOfLight = 299792458.0f;
  static constexpr const char* kOriginEmitter = "Ship_Origin";
  static constexpr const char* kSiblingEmitter = "Interdiction_Sibling";
  // The other ships' RTPC entries, in the order of the description.
  enum OtherRtpc { kLightTime, kClosingTime, kClosingRate, kClosingRatio, kFacing, kPitch, kRoll, kYaw, kOtherCount };

  AudioSupercruiseShipControl(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioSupercruiseShipControl() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  // One audio frame (AudioUpdateHubB runs it).
  bool Update(float dt);
  // The input manager whose "Pitch", "Yaw" and "Roll" the interdiction
  // follows, unless the owner's hierarchy has one (tools and tests).
  void UseInputManager(IInputManager* input) { inputOverride_ = input; }

  bool IsSelf() const { return isSelf_; }
  bool Started() const { return started_; }
  float WarmupTime() const { return warmupTime_; }
  float DriveSpeed() const { return driveSpeed_; }
  bool ScoopActive() const { return scoopActive_; }
  bool ScoopCompleted() const { return scoopCompleted_; }
  const AudioEmitterHandle& ScoopingEvent() const { return scoopEvents_[0]; }
  const AudioEmitterHandle& CompletedEvent() const { return scoopEvents_[1]; }
  const AudioEmitterHandle& OtherShipEvent() const { return otherEvent_; }
  const AudioEmitterHandle& OtherRtpcEntry(uint32_t i) const { return otherRtpcs_[i]; }
  AudioEmitter* SiblingEmitter() const { return sibling_.Get(); }
  bool InterdictionStarted() const { return interdictionStarted_; }
  const AudioEmitterEventSet& Events() const { return events_; }

 private:
  enum InterdictionEvent { kSiblingStart, kStart, kFurther1, kFurther2, kInterdictionEventCount };
  enum GlobalEvent { kEndA, kEndB, kResult, kResultZero, kGlobalEventCount };

  static const UpdatePassInvoker& FrameKey();
  template <uint32_t N, class Arg, bool (AudioSupercruiseShipControl::*Handler)(Arg)>
  static const UpdatePassInvoker& ChannelKey();
  template <uint32_t N, class Arg, bool (AudioSupercruiseShipControl::*Handler)(Arg)>
  void SubscribeChannel(uint32_t channel);

  bool OnFuelScoop(const ShipFuelScoopBlock* block);
  bool OnInterdiction(const ShipInterdictionArgument& argument);
  void UpdateSelf(float dt);
  void UpdateOther(float dt);
  void SetUpScoop();
  void SetUpInterdiction();
  void SetUpOther();
  void ResetSupercruiseRtpcs() const;

  const uint32_t* Record(uint32_t n, uint32_t words) const { return DataTable<uint32_t>(Param(n), words); }
  const char* Text(uint32_t slot) const { return DataText(slot); }
  std::string Name(uint32_t slot) const;
  CountedPtr<AudioEmitter> Emitter(const char* name) const;
  void SetGlobal(const std::string& name, float value) const;
  int32_t FlightState() const;

  // Channels 17 and 18 of the ship sound, and AudioUpdateHubB.
  UpdateSlot channelSlots_[2];
  UpdateSlot frameSlot_;

  IAudioService* audio_;
  IAudioConditionManager* conditions_;
  IAudioEmitterManager* emitters_;
  IToneDirection* tone_;
  IGameAudioCore* core_;
  IFlightTransitionState* transition_;
  IHyperspaceArrival* arrival_;
  ILocation* location_;
  IShipControl* control_;
  IShipPhysics* shipPhysics_;
  IDriveProperties* drive_;
  IPlacement* placement_;
  ISupercruiseModule* supercruise_;
  ICockpitFeedback* feedback_;
  IShipAudio* shipAudio_;
  IPhysicsSystem* physics_;
  IInputManager* input_;
  IInputManager* inputOverride_ = nullptr;
  GameObjectHandle ship_;
  AudioEmitterEventSet events_;
  GameObjectHandle playerShip_;
  bool isSelf_ = false;
  bool started_ = false;
  bool firstFrame_ = true;
  bool otherSupercruise_ = false;

  float warmupTime_ = 0.0f;
  // CRelativeSelf, CRelativeSmoothSelf, SupercruiseASelf,
  // SupercruiseARelativeSelf, SupercruiseCSelf, SupercruiseCRelativeSelf.
  std::string names_[6];
  std::string feedbackRtpc_, feedbackRateRtpc_;
  float driveSpeed_ = 0.0f;
  float previousS_ = 0.0f, previousT_ = 0.0f, previousQ_ = 0.0f, previousV_ = 0.0f;
  float smoothTRate_ = 0.0f, smoothVRate_ = 0.0f, rateQ_ = 0.0f;
  float lastFeedback_ = 0.0f;

  // Channel 17.
  AudioEmitterHandle scoopEvents_[2];
  std::string scoopRate_, scoopProgress_, thresholdRtpc_;
  bool scoopActive_ = false;
  bool scoopCompleted_ = false;

  // Channel 18.
  InputControlRef yawControl_, rollControl_, pitchControl_;
  float inputs_[3] = {0.0f, 0.0f, 0.0f};  // yaw, roll, pitch
  std::string inputRtpcs_[4];
  AudioEmitterHandle interdictionEvents_[kInterdictionEventCount];
  AudioEmitterHandle interdictionRtpc_;
  AudioEvent* globalEvents_[kGlobalEventCount] = {};
  CountedPtr<AudioEmitter> sibling_;
  AudioEmitterHandle siblingEvents_[2];
  AudioEmitterHandle siblingRtpc_;
  bool interdictionStarted_ = false;
  bool interdictionLoopStarted_ = false;

  // Other ships.
  AudioEmitterHandle otherEvent_;
  AudioEmitterHandle otherRtpcs_[kOtherCount];
  float previousClosingTime_ = 0.0f;
};
