// AudioShipReporter: turns a ship's ShipAudioComponent channels into sound.
// On the player's own ship it sets global RTPCs and states whose names end
// in "_self"; on every other ship it drives entries of the ship's emitters
// and of the group "All" whose names end in "_other". Everything it plays
// is named by its description.
//
// Description words (arena slots of records of 32-bit words; texts are
// slots too; a slot of 0 switches the feature off; "always" makes a feature
// of the player's ship play on every ship):
//    1 an event set (AudioEmitterEventSet) started with the reporter
//    2 {event, emitter, always}                              channel 2
//    3 {event, emitter, always}                              channel 6
//    4 {base, group, always, suffix, keep base}              channel 8
//    5 {A, B, unread, C, rate (float), always}               channels 0, 1
//    6 {RTPC, always}                                        channel 7
//    7 {self RTPC, other RTPC, always}     the start vector of the ship's
//                                          placement, once at start
//    8 {event base, emitter, state group, true state, false state, always,
//       event flags}                                         channel 9
//    9 {event, emitter, always, pair}                        channel 10
//   10 {four RTPCs}                                          channel 11
//   11 {channel-4 event, channel-5 event, emitter, always, suffix}
//                                                            channels 3-5
//   12 {two RTPCs}                                           channel 14
//   13 {state group, true state, false state}                channel 13
//   14 an RTPC name                                          channel 15
//   15 {text state group, RTPC, flag state group, true state, false state}
//                                                            channel 16
//   16 {state group, on state, off state}                    thruster visuals
//   17 {S1 to S5, emitter}                                   channel 19
//   18 the ship kind (a number, not a slot)
//
// Game thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_emitter.h"
#include "game/audio/audio_emitter_event_set.h"
#include "game/audio/ship_audio_component.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

class IAudioConditionData;
class IAudioEmitterManager;
class IAudioService;
class IDriveProperties;
class IFlightTransitionState;
class IPlacement;
class IShipControl;
class IThrusterVisuals;
class GenericParamTable;

class AudioShipReporter final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioShipReporter";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolBlock = 32;

  AudioShipReporter(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioShipReporter() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  bool IsSelf() const { return isSelf_; }
  bool Started() const { return started_; }
  const AudioEmitterEventSet& Events() const { return events_; }
  bool EventsStarted() const { return eventsStarted_; }
  // The smoothed values of the motion and rotation handlers.
  float Stationary() const { return stationary_; }
  float Relative() const { return relative_; }
  float BValue() const { return bValue_; }
  float SmoothRotation() const { return smoothRotation_; }

 private:
  // The channel handlers (the channels' hubs run them).
  bool OnMotion(const ShipMotionArgument& argument);
  bool OnRotation(const ShipRotationArgument& argument);
  bool OnDemand(bool on);
  bool OnDocked(bool docked);
  bool OnDockingWindow(bool on);
  bool OnLaunched(const AudioChannelSignal&);
  bool OnSpeedFlag(bool on);
  bool OnSpeedDifference(const oVector4& value);
  bool OnDriveState(int32_t state);
  bool OnAssistMode(bool on);
  bool OnPilotFlagB(bool on);
  bool OnPower(const ShipPowerBlock* block);
  bool OnDamage(const ShipDamageBlock* block);
  bool OnPilotFlagA(bool on);
  bool OnRadar(const ShipRadarBlock* block);
  bool OnNearestShip(const oVector4& value);
  bool OnStatus(const ShipStatusBlock* block);
  bool OnRefinery(const ShipRefineryBlock* block);
  bool OnFrame(float dt);

  // The pass of channel N's list: its members are slots_[N] of reporters.
  template <uint32_t N, class Arg, bool (AudioShipReporter::*Handler)(Arg)>
  static const UpdatePassInvoker& Key();
  template <uint32_t N, class Arg, bool (AudioShipReporter::*Handler)(Arg)>
  void Subscribe();
  template <uint32_t N, class Arg, bool (AudioShipReporter::*Handler)(Arg)>
  void Unsubscribe();
  static const UpdatePassInvoker& FrameKey();

  // A record of `words` words at parameter n; null when it is not there.
  const uint32_t* Record(uint32_t n, uint32_t words) const;
  const char* Text(uint32_t slot) const { return DataText(slot); }
  CountedPtr<AudioEmitter> Emitter(uint32_t slot) const;
  void SetGlobal(const char* name, float value) const;
  void SetState(uint32_t group, uint32_t state) const;
  // Whether a record's feature plays here.
  bool Plays(uint32_t always) const { return isSelf_ || always != 0; }
  void BuildMotionNames(const uint32_t* names);
  void ResetSelfRtpcs() const;

  // Slots of the channels (by channel index) and of the frame update.
  UpdateSlot slots_[ShipAudioComponent::kChannelCount];
  SubscriberSlot frameSlot_;

  IAudioService* audio_;
  IAudioConditionData* conditionData_;
  IAudioEmitterManager* emitters_;
  IShipControl* control_;
  IFlightTransitionState* transition_;
  IThrusterVisuals* thrusterVisuals_;
  IPlacement* placement_;
  IDriveProperties* drive_;
  GenericParamTable* params_;
  GameObjectHandle ship_;
  bool isSelf_ = false;
  bool started_ = false;
  AudioEmitterEventSet events_;
  bool eventsStarted_ = false;

  // Motion and rotation.
  std::string aSelf_, cSelf_, aRelativeSelf_, bRelativeSelf_, aStationarySelf_, cRelativeSelf_, cRelativeSmoothSelf_,
      cDirectionalSelf_;
  float rate_ = 0.0f;
  AudioEmitterGroupHandle motionRtpcs_[9];
  float previousM0_ = 0.0f;
  float stationary_ = 0.0f;
  float relative_ = 0.0f;
  float bValue_ = 0.0f;
  float smoothRotation_ = 0.0f;
  bool assistMode2_ = false;

  AudioEmitterHandle demandEvent_;
  AudioEmitterHandle dockWindowEvent_;
  AudioEmitterHandle launchEvent_;
  AudioEmitterGroupHandle dockStatus_;
  AudioEmitterHandle speedEvent_;
  AudioEmitterGroupHandle speedDifference_;
  AudioEmitterGroupHandle startValue_;
  AudioEmitterGroupHandle driveEvents_[4];
  AudioEmitterHandle assistBegin_;
  AudioEmitterHandle assistEnd_;
  AudioEmitterHandle flagBEvent_;
  CountedPtr<AudioEmitter> refineryEmitter_;
  AudioEmitterHandle refinery_[5];
  bool followUpEnabled_ = false;
  bool followUpStarted_ = false;
  bool thrusterOn_ = false;
  // The drive status's last text and flag (its code is not 0).
  std::string statusText_;
  bool statusFlag_ = false;
};
