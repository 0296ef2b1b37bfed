// AudioCockpitReporter: voices the player's CockpitAudioComponent. Each
// group of its description finds its emitter by name, creates its event
// and RTPC entries and subscribes to its channels; on each value it starts
// and stops the events and sets the RTPCs. Events started "once" keep a
// playing mark and are not started again until the handler stops them.
//
// Description words (arena slots of records of 32-bit words; texts are
// slots; a slot of 0 switches the group off). Where a record ends in a flag
// word, non-zero selects the first of the two event flag sets, zero the
// second (which leaves the emitter's base name off):
//    1 alert group on "OtherData": proximity a and b, navigation a and b,
//      missile, G-force a and b [4 / 0x14]; flag word      channels 0-3
//    2 scoop group on "TargetDamageData": scooping loop, scoop-closed
//      loop, hold-blocked event [4 / 0x14]; collected event [0 / 0x10];
//      amount RTPC; speed RTPC; scoop-lowered event [0 / 0x10]; unused;
//      flag word                                            channels 4, 14
//    3 emitter; malfunction loop [0x14]; global RTPC        channels 5, 6
//    4 target group on "TargetDamageData": standing-0, -1, -3, -4, -2
//      events; kind-1 to kind-4 events; target-lost event; report event
//      [0 / 0x18]; report RTPC; scan-rising loop [4 / 0x14]; scan-state-1
//      to -3 events [0 / 0x18]; flag word                   channels 7, 8
//    7 emitter; range-shrunk event [0x10]; range-change loop [0x14];
//      step-up, step-down events; counter A, B, D, C events [0x10];
//      sensor-A, sensor-B RTPCs (0 to 100); looking-at-radar RTPC (0 to 1,
//      smoothed)                                            channels 9-11
//      The counters start from the counts of the ship's contact list
//      (ISensorContacts in the owner's parents) as the group is set up.
//    8 emitter; assist-off, assist-on events [0x10]        channel 12
//    9 emitter; gear-lowered, gear-raised events [0x10]    channel 13
//   10 emitter 1; ping loop, scan loop [0x14]; pulse event [0x10]; scan-A
//      RTPC; emitter 2; result loop [0x14]; yes, no events [0x10]; scan-B
//      RTPC                                                 channel 15
//   11 emitter; lock-on events E1 (pulse), E2 (sequence), E3 (switch)
//      [0x14]; lock-on progress RTPC R         the lock-on listener
//    5 loop list A: a table of {event, emitter} pairs, its pair count
//    6 loop list B: the same
//   12 emitter; interdiction loop [0x14]; own-balance RTPC;
//      other-balance RTPC                                   channel 17
//   13 emitter; events 1 and 2 [0x14]; event 3 [0x10]     channel 18
//   14 emitter A; lights-on, lights-off, fire-group events [0x12];
//      fuel-scoop loop [0x14]; cue base; emitter B; drive-charge-started,
//      drive-denied, drive-charge-cancelled events [0x10]   channel 16
//      The cue base names the breathing mask's three cues on the global
//      audio object (the base, "_Lowered" and "_Raised"); the group also
//      sets the state "PilotGender" from the player's options.
// While it runs, its lock-on listener is the listener of the ship's
// ILockOnAudio (in the owner's parents), which tells it which weapon leads
// the lock-on and how far it has come.
// The flight state read at the start picks the loops: state 1 plays loop
// list A and sets up the interdiction group, state 2 plays loop list B.
// The handlers of the alert channels are suppressed while the flight
// transition says so.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "game/audio/audio_emitter.h"
#include "game/audio/cockpit_audio_component.h"
#include "game/interfaces/lock_on_audio.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

class AudioEvent;
class IAudioEmitterManager;
class IAudioService;
class IFlightTransitionAudio;
class IFlightTransitionState;
class ILockOnAudio;
class IPlayerOptions;
class ISensorContacts;

class AudioCockpitReporter final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioCockpitReporter";
  static constexpr uint32_t kClassKey = 0xC3240EF7u;
  static constexpr uint32_t kPoolBlock = 1;

  AudioCockpitReporter(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioCockpitReporter() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  bool Started() const { return started_; }
  ICockpitReporterListener* LockOnListener() { return &lockTones_; }
  uint32_t LoopCount(bool listB) const { return static_cast<uint32_t>((listB ? loopsB_ : loopsA_).size()); }

 private:
  // One event entry and its playing mark.
  struct Event {
    AudioEmitterHandle handle;
    bool playing = false;
    void Create(AudioEmitter* emitter, const char* name, uint32_t flags);
    void Start() const { handle.StartEvent(); }
    void StartOnce();
    void StopMarked();
    void Destroy();
  };

  // The lock-on sounds of word 11, played as the ship's lock-on sound
  // tells.
  class LockTones final : public ICockpitReporterListener {
   public:
    void BeginSequence(const GameObjectHandle& object, bool force) override;
    void SwitchObject(const GameObjectHandle& object) override;
    void EndSequence() override;
    void Pulse() override;
    void StopAll() override;
    void ForgetObject(const GameObjectHandle& object) override;
    void SetProgress(float value, bool full, bool empty) override;

    Event pulse, sequence, change;  // E1, E2, E3
    AudioEmitterHandle progress;    // R
    bool active = false;
    bool pulsed = false;
    bool lastFull = false;
    bool lastEmpty = false;
    GameObjectHandle object;
    float lastProgress = 0.0f;
  };

  bool OnMissile(bool on);
  bool OnNavigation(const CockpitAlertValue& value) { return OnAlert(2, 3, value); }
  bool OnProximity(const CockpitAlertValue& value) { return OnAlert(0, 1, value); }
  bool OnGForce(const CockpitAlertValue& value) { return OnAlert(5, 6, value); }
  bool OnAlert(int a, int b, const CockpitAlertValue& value);
  bool OnScoop(const CargoScoopRecord* record);
  bool OnValue(float value);
  bool OnTarget(const TargetRecord* record);
  bool OnReport(float count);
  bool OnSensors(const SensorRecord* record);
  bool OnRangeStep(bool up);
  bool OnRangeChanged(const AudioChannelSignal&);
  bool OnMalfunction(bool on);
  bool OnAssist(bool on);
  bool OnGear(bool down);
  bool OnScoopLowered(bool lowered);
  bool OnScan(const audio::ScanRecord* record);
  bool OnSystems(const ShipSystemsRecord* record);
  bool OnPreFlight(const PreFlightCheckRecord* record);
  bool OnInterdiction(const InterdictionRecord* record);
  // Builds loop list n (5 or 6) into `list`, then plays it in place of the
  // alerts and the other list.
  void PlayLoopList(uint32_t n, std::vector<AudioEmitterHandle>& list, std::vector<AudioEmitterHandle>& other);
  static void TearDown(std::vector<AudioEmitterHandle>& list);

  template <uint32_t N, class Arg, bool (AudioCockpitReporter::*Handler)(Arg)>
  void Subscribe();
  template <uint32_t N, class Arg, bool (AudioCockpitReporter::*Handler)(Arg)>
  void Unsubscribe();

  const uint32_t* Record(uint32_t n, uint32_t words) const { return DataTable<uint32_t>(Param(n), words); }
  CountedPtr<AudioEmitter> Emitter(const char* name) const;
  void SetRtpc(const AudioEmitterHandle& rtpc, float value) const;
  bool Suppressed() const;
  void CreateMaskCues(const char* base);
  void ReleaseMaskCues();

  UpdateSlot slots_[CockpitAudioComponent::kChannelCount];
  IAudioService* audio_;
  IFlightTransitionAudio* transition_;
  IAudioEmitterManager* emitters_;
  IFlightTransitionState* state_;
  IPlayerOptions* options_;
  ILockOnAudio* lockOn_ = nullptr;
  ISensorContacts* sensors_ = nullptr;
  bool started_ = false;
  LockTones lockTones_;
  std::vector<AudioEmitterHandle> loopsA_;
  std::vector<AudioEmitterHandle> loopsB_;
  Event interdictionLoop_;
  AudioEmitterHandle ownBalance_, otherBalance_;

  Event alerts_[7];  // proximity a, b, navigation a, b, missile, G-force a, b
  Event scooping_, scoopClosed_, holdBlocked_, collected_, scoopLowered_;
  AudioEmitterHandle scoopAmount_, scoopSpeed_;
  Event malfunction_;
  // Word 4: the standing events (by standing class 0, 1, 3, 4, 2), the kind
  // events 1 to 4, target lost, report; the scan-rising loop, the three
  // scan states.
  Event standing_[5], kinds_[4], targetLost_, report_, scanRising_, scanStates_[3];
  AudioEmitterHandle reportRtpc_;
  // Word 7.
  Event rangeShrunk_, rangeChange_, stepUp_, stepDown_, counters_[4];  // counters A, B, D, C
  AudioEmitterHandle sensorA_, sensorB_, lookingAtRadar_;
  int32_t lastCounters_[4] = {0, 0, 0, 0};  // A, B, C, D
  // The breathing mask's cues: the base, lowered, raised.
  AudioEvent* maskCues_[3] = {nullptr, nullptr, nullptr};
  const char* valueRtpc_ = nullptr;
  Event assistOff_, assistOn_, gearLowered_, gearRaised_;
  Event ping_, scanLoop_, pulse_, result_, yes_, no_;
  AudioEmitterHandle scanA_, scanB_;
  Event check_[3];
  Event lightsOn_, lightsOff_, fireGroup_, fuelScoop_, chargeStarted_, denied_, chargeCancelled_;
};
