// CockpitAudioComponent: the player's ship's meeting point between what
// happens in the cockpit and the audio activities that voice it. Game code
// reports through IAudioCockpitControl (and the radar through
// CockpitAlertConditions); once a frame the component compares the ship's
// state with what it saw last and raises each change on one of nineteen
// CockpitAudioChannels:
//    0 bool missile alert          1-3 CockpitAlertValue navigation,
//    4 const CargoScoopRecord*         proximity and G-force alerts
//    5 float reported value        6 bool distributor malfunction
//    7 const TargetRecord*         8 float repeated-report count
//    9 const SensorRecord*        10 bool radar step up (or down)
//   11 AudioChannelSignal range   12 bool flight assist mode 2
//   13 bool gear down             14 bool cargo scoop lowered
//   15 const ScanRecord*          16 const ShipSystemsRecord*
//   17 const InterdictionRecord*  18 const PreFlightCheckRecord*
// It plays per-module gauge events itself, runs two timed state sequences
// and the "ExplorationDiscoveryPing" data item.
//
// The target (channel 7) is the ship's targeting (ITargeting: the target,
// the target ship, scan progress and identification level), its radar
// contact (standing and kind) and, without a live target, the selected
// navigation entry.
//
// The sensor record (channel 9, every frame) is the radar's three display
// vectors: the pulse phase (a fall in its first lane is rangeShrunk), the
// range between the first and last step and the range transition's
// progress; with the contact list's four counts (every contact, ships,
// hostile ships, hostile weapons as countA to countD) and whether the
// pilot looks at the radar.
//
// The scoop record (channel 4, every frame) scoops a target while the
// scoop is lowered, the hold's cargo hatch can collect and the target can
// be collected; the hold is blocked while the hatch is after a mined
// fragment that no current refinery of the ship can take.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_channel.h"
#include "game/audio/audio_emitter.h"
#include "game/interfaces/cockpit_alert_conditions.h"
#include "game/interfaces/cockpit_audio.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/hash_map.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class IAudioConditionData;
class IAudioConditionManager;
class IAudioEmitterManager;
class IAudioService;
class ICargoContainer;
class IRefineryRegistry;
class IFireGroups;
class IFlightTransitionAudio;
class IModuleProvider;
class INavigationTargets;
class ISensorContacts;
class ITargeting;
struct RadarContact;
class IShipControl;
class ISpaceShip;
class IShipVoice;
class ISupercruiseModule;

// The description: the repeated-report window (seconds), then the names.
struct CockpitAudioDesc {
  float reportWindow = 0.0f;
  Ptr32<const char> moduleEventNameA;
  Ptr32<const char> moduleEventNameB;
  Ptr32<const char> moduleRtpcName;
  Ptr32<const char> sequenceStateGroupA;
  Ptr32<const char> sequenceStateGroupB;
  Ptr32<const char> sequenceActiveState;
  Ptr32<const char> sequenceIdleState;
  Ptr32<const char> sequenceRtpcA;
  Ptr32<const char> sequenceRtpcB;
};
static_assert(sizeof(CockpitAudioDesc) == 40);

// Channels 1 to 3: byte 0 the flag for level 2, byte 1 for level 1.
struct CockpitAlertValue {
  bool level2 = false;
  bool level1 = false;
};
static_assert(sizeof(CockpitAlertValue) == 2);

struct CargoScoopRecord {
  bool scoopingTarget = false;
  bool scoopClosed = false;
  bool holdBlocked = false;
  bool collected = false;  // one frame
  oVector4 scoopAmount;
  oVector4 scoopSpeed;
};
struct TargetRecord {
  bool newTarget = false;
  bool targetLost = false;
  bool scanRising = false;
  bool scanState1 = false, scanState2 = false, scanState3 = false;
  int32_t targetKind = 0;
  int32_t standing = 0;
  float scanValue = 0.0f;
};
struct SensorRecord {
  bool rangeShrunk = false;
  bool lookingAtRadar = false;
  oVector4 sensorValueA;
  oVector4 sensorValueB;
  int32_t countA = 0, countB = 0, countC = 0, countD = 0;
};

// The contact list's counts as the record's four counters.
struct SensorContactCounts;
void CopySensorCounts(const SensorContactCounts& counts, int32_t* a, int32_t* b, int32_t* c, int32_t* d);

namespace audio {

struct ScanRecord {
  bool pingActive = false;
  bool scanByte = false;
  bool scanPulse = false;  // one frame
  oVector4 scanVectorA;
  bool scanFlag = false;
  bool scanResultYes = false, scanResultNo = false;  // one frame
  oVector4 scanVectorB;
  oVector4 pingTimeLeft;
  bool dirty = false;
};

}  // namespace audio

struct ShipSystemsRecord {
  bool lightsOn = false, lightsOff = false, fireGroupChanged = false, systemsFlag = false;
  bool lifeSupportDown = false, lifeSupportLost = false, lifeSupportBack = false;
  bool driveChargeStarted = false, driveDenied = false, driveChargeCancelled = false;
};
struct InterdictionRecord {
  bool interdicted = false;
  oVector4 ownBalance;
  oVector4 otherBalance;
};
struct PreFlightCheckRecord {
  bool active = false;
  bool flagA = false;
  bool flagB = false;
};

class CockpitAudioComponent final : public ComponentBase, public IAudioCockpitControl, public CockpitAlertConditions {
 public:
  static constexpr const char* kClassName = "AudioCockpitControl";
  static constexpr const char* kChannelName = "CockpitAudioChannel";
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr uint32_t kChannelCount = 19;
  static constexpr float kDiscoveryPingTime = 10.0f;
  static constexpr uint32_t kGaugeEventFlags = 0x14;

  using ChannelIds = AudioChannelIds<CockpitAudioComponent, kChannelCount>;
  static InterfaceId ChannelId(uint32_t channel) { return ChannelIds::Of(channel); }

  CockpitAudioComponent(GameObject* owner, const void* data);
  ~CockpitAudioComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // One frame (the frame-update hub runs it).
  bool Update(float dt);

  // IAudioCockpitControl.
  bool IsInitialised() const override { return initialised_; }
  void SetMissileAlert(int32_t level) override;
  void SetNavigationAlert(int32_t level) override { SetAlert(1, level); }
  void SetProximityAlert(int32_t level) override { SetAlert(2, level); }
  void SetGForceAlert(int32_t level) override { SetAlert(3, level); }
  void SetCargoScoopData(const oVector4& speed, float amount, bool open) override;
  void NotifyCargoCollected() override { scoop_.collected = true; }
  void ReportValue(float value) override { channels_[5].Raise(value); }
  void ReportObject(const GameObjectHandle& object) override;
  void StepRadarRangeUp() override;
  void StepRadarRangeDown() override;
  void NotifyRadarRangeChanged() override { channels_[11].Raise(AudioChannelSignal{}); }
  void SetScanByte(bool on) override;
  void NotifyScanPulse() override;
  void SetScanVectorA(const oVector4& value) override;
  void StartDiscoveryPing() override;
  void SetScanFlag(bool on) override;
  void SetScanResult(bool yes) override;
  void SetScanVectorB(const oVector4& value) override;
  void SetSystemsFlag(bool on) override { systemsFlagSet_ = on; }
  void AddGaugeModule(const oSymbol& module, const oStringA& emitter) override;
  void UpdateGaugeRatio(float a, float b, const oSymbol& module) override;
  void UpdateGaugeValue(float x, const oSymbol& module) override;
  void StartSequenceA() override;
  void SetSequenceATimes(float remaining, float total) override;
  void StartSequenceB() override;
  void SetSequenceBTimes(float remaining, float value) override;
  void NotifyDriveChargeStarted() override { pendingChargeStarted_ = true; }
  void NotifyDriveDenied(bool tellVoice) override;
  void NotifyDriveChargeCancelled() override { pendingChargeCancelled_ = true; }
  void BeginPreFlightCheck() override { checkActive_ = true; }
  void SetPreFlightCheckFlags(bool a, bool b) override;
  void EndPreFlightCheck() override { checkActive_ = false; }

  // CockpitAlertConditions: the radar's range steps.
  void OnRangeStepUp() override { StepRadarRangeUp(); }
  void OnRangeStepDown() override { StepRadarRangeDown(); }
  void OnRangeChangeFinished() override { NotifyRadarRangeChanged(); }

  // The class of a contact's standing (3 without a contact or a standing).
  static int32_t StandingClass(const RadarContact* contact);

  AudioChannel& Channel(uint32_t index) { return channels_[index]; }
  bool GaugeReady() const { return gaugeReady_; }
  const audio::ScanRecord& Scan() const { return scanRecord_; }
  bool SequenceRtpcActive() const { return sequenceRtpcActive_; }
  bool InUpdateList() const { return updateSlot_.slot.GetState() != SubscriberSlot::kNone; }
  uint32_t GaugeCount() const { return gaugeA_.Count(); }

 private:
  static const UpdatePassInvoker& PassKey();
  const CockpitAudioDesc* Desc() const;
  const char* Text(Ptr32<const char> slot) const;
  void SetAlert(uint32_t channel, int32_t level);
  void MarkScan() { scanRecord_.dirty = true; }
  void SetStateText(const oStringA& group, const oStringA& state) const;
  void SetRtpcText(const oStringA& name, float value) const;
  void RunSequences();
  bool LifeSupportLost() const;
  void UpdateTarget();
  void UpdateSensors();
  void UpdateScoop();
  bool HoldTakesFragment() const;
  const RadarContact* ContactOf(const GameObjectHandle& object) const;
  void ClearGauges();

  AudioChannel channels_[kChannelCount];
  UpdateSlot updateSlot_;

  IAudioConditionManager* conditions_ = nullptr;
  IAudioConditionData* conditionData_ = nullptr;
  IAudioService* audio_ = nullptr;
  IShipControl* control_ = nullptr;
  IAudioEmitterManager* emitters_ = nullptr;
  IShipVoice* voice_ = nullptr;
  ISupercruiseModule* supercruise_ = nullptr;
  IFireGroups* fireGroups_ = nullptr;
  IModuleProvider* modules_ = nullptr;
  ISpaceShip* spaceShip_ = nullptr;
  IFlightTransitionAudio* flightTransition_ = nullptr;
  ITargeting* targeting_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  INavigationTargets* navigation_ = nullptr;
  ICargoContainer* cargo_ = nullptr;
  IRefineryRegistry* refineries_ = nullptr;

  bool initialised_ = false;
  GameObjectHandle reportedObject_;
  float reportCount_ = 0.0f;
  float reportWindowLeft_ = 0.0f;
  int32_t alertLevels_[4] = {0, 0, 0, 0};

  CargoScoopRecord scoop_;
  SensorRecord sensors_;
  oVector4 lastPulse_ = oVector4::Zero();
  TargetRecord target_;
  GameObjectHandle targetHandle_;
  int32_t selectedIndex_ = -1;
  int32_t lastScanState_ = 0;
  audio::ScanRecord scanRecord_;
  ShipSystemsRecord systems_;
  PreFlightCheckRecord check_;
  InterdictionRecord interdiction_;
  uint8_t lastAssistMode_ = 0;
  bool lastLights_ = false;
  int32_t lastFireGroup_ = 0;
  bool lastLifeSupportLost_ = false;
  bool lifeSupportSeen_ = false;
  bool lastGear_ = false;
  bool lastScoop_ = false;
  bool lastMalfunction_ = false;
  bool systemsFlagSet_ = false;
  bool pendingChargeStarted_ = false;
  bool pendingDenied_ = false;
  bool pendingChargeCancelled_ = false;
  bool checkActive_ = false;
  bool checkFlagA_ = false;
  bool checkFlagB_ = false;
  bool checkWasActive_ = false;

  // Gauges, by the module name's symbol.
  oHashMap<uint32_t, AudioEmitterHandle> gaugeA_;
  oHashMap<uint32_t, AudioEmitterHandle> gaugeB_;
  oHashMap<uint32_t, AudioEmitterHandle> gaugeRtpc_;
  oStringA moduleEventA_, moduleEventB_, moduleRtpc_;
  oStringA sequenceGroupA_, sequenceGroupB_, sequenceActive_, sequenceIdle_, sequenceRtpcA_, sequenceRtpcB_;
  bool gaugeReady_ = false;
  struct Sequence {
    bool running = false;
    float remaining = 0.0f;
    float total = 0.0f;
  };
  Sequence sequenceA_;
  Sequence sequenceB_;
  bool sequenceRtpcActive_ = false;
};
