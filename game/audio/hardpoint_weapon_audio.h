// The sound of a weapon or heat sink mount. HardpointWeaponAudio turns the
// events of the mount's HardpointAudioComponent channels and the weapon's
// state (ammunition, reload, power) into entries of one of the ship's
// emitters: begin/end and retrigger fire loops, a third event while the
// module runs, a reload loop and cue, a low-ammunition cue, an ammunition
// switch and RTPCs. AudioHardpointWeapon runs it on weapon mounts;
// AudioHardpointHeatsink on heat sink launchers, with a venting sound of
// its own: the launcher's deploying flag is the venting, its deploy time
// the vent duration (and the reload time A), and the mount's item data
// value the charge figure B.
//
// The description (HardpointWeaponAudioDesc) is nine arena slots:
//    0 {event, retrigger on, begin/end on, third event, third for others,
//       third on}                                  fire loops  channels 0, 1, 3
//    1 {emitter name}
//    2 {loop, progress RTPC, for others, cue {event, RTPC, duration (float),
//       placement (0 start, 1 end), for others}}   reload      channels 4, 5
//    3 {low event, switch group, rounds RTPC, threshold, mode (0 rounds,
//       1 percent of the capacity), for others}    ammunition  channel 6
//    4 {event, drain RTPC, for others, charge {RTPC, for others},
//       sustain {RTPC, for others}}                power       channels 7-9
//    5 {RTPC, for others}                          module count, set once
//    6 {event, for others}                         channel 10
//    7 a flag: non-zero forwards channel 2's objects to the cockpit
//    8 {global RTPC}                               channel 14
// A slot of 0 switches its feature off; "for others" plays a feature on
// ships other than the player's. The heat sink's own description is
// {venting event, venting progress RTPC, for others}.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_emitter.h"
#include "game/interfaces/hardpoint_audio.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

class IAudioEmitterManager;
class IAudioService;
class IFireGroups;
class IHeatsinkLauncher;
class IModule;
class IModuleCount;
class IModuleState;
class IPowerPlant;
class IShipAudio;
class IShipControl;
class ISpaceShip;
class IWeaponAmmunition;
class IWeaponProperties;
class IWeaponReloadState;
class IWeaponState;
struct AudioChannelSignal;

struct HardpointWeaponAudioDesc {
  uint32_t words[9] = {};
};
static_assert(sizeof(HardpointWeaponAudioDesc) == 36);

class HardpointWeaponAudio {
 public:
  static constexpr uint32_t kChannelCount = 12;
  // The power channel of each mount kind.
  static constexpr int32_t kWeaponPower = 0;
  static constexpr int32_t kHeatsinkPower = 2;

  explicit HardpointWeaponAudio(Activity* activity);
  ~HardpointWeaponAudio();
  HardpointWeaponAudio(const HardpointWeaponAudio&) = delete;
  HardpointWeaponAudio& operator=(const HardpointWeaponAudio&) = delete;

  // Reads the description at the arena slot; A the reload time, B the
  // charge figure, C the sustain figure (a rate when `sustainIsRate`).
  void Start(float reloadTime, float chargeFigure, float sustainFigure, bool sustainIsRate, int32_t powerKind,
             uint32_t descSlot);
  void Stop();

  bool IsPlayer() const { return player_; }
  AudioEmitter* Emitter() const { return emitter_.Get(); }
  float ReloadElapsed() const { return elapsed_; }
  float CueWindow() const { return cueWindow_; }
  bool Subscribed(uint32_t index) const { return slots_[index].slot.GetState() != SubscriberSlot::kNone; }
  bool GlobalRtpcUsed() const { return globalUsed_; }

  enum Entry : uint32_t {
    kBeginEnd,
    kRetrigger,
    kThird,
    kReloadLoop,
    kReloadCue,
    kLowAmmo,
    kPower,
    kChannel10,
    kReloadProgress,
    kCueProgress,
    kLoadedRounds,
    kDrain,
    kCharge,
    kSustain,
    kModuleCount,
    kAmmoSwitch,
    kEntryCount
  };
  const AudioEmitterHandle& Handle(Entry entry) const { return handles_[entry]; }

 private:
  template <uint32_t N, class Arg, bool (HardpointWeaponAudio::*Handler)(Arg)>
  void Subscribe(uint32_t channel);
  template <uint32_t N, class Arg, bool (HardpointWeaponAudio::*Handler)(Arg)>
  void Unsubscribe();

  const uint32_t* Record(uint32_t slot, uint32_t words) const;
  const char* Text(uint32_t slot) const;
  bool Plays(uint32_t forOthers) const { return player_ || forOthers != 0; }
  AudioEmitterHandle MakeEvent(uint32_t nameSlot, uint32_t flags) const;
  AudioEmitterHandle MakeRtpc(uint32_t nameSlot) const;
  uint32_t LoadedRounds() const;
  bool Playing(Entry entry) const { return handles_[entry].IsEventActive(); }
  bool InSelectedGroup() const;
  class IPowerDistributor* Distributor() const;

  bool OnActivate(const AudioChannelSignal&);
  bool OnDeactivate(const AudioChannelSignal&);
  bool OnObject(const GameObjectHandle& object);
  bool OnThird(const AudioChannelSignal&);
  bool OnReload(const AudioChannelSignal&);
  bool OnCue(float dt);
  bool OnAmmunition(const AudioChannelSignal&);
  bool OnPower(const AudioChannelSignal&);
  bool OnCharge(const AudioChannelSignal&);
  bool OnSustain(float dt);
  bool OnEngaged(bool engaged);
  bool OnLevel(float x);

  Activity* activity_;
  UpdateSlot slots_[kChannelCount];
  IShipControl* control_ = nullptr;
  ISpaceShip* spaceShip_ = nullptr;
  IFireGroups* fireGroups_ = nullptr;
  IPowerPlant* powerPlant_ = nullptr;
  IAudioService* audio_ = nullptr;
  IAudioEmitterManager* emitters_ = nullptr;
  IWeaponState* weaponState_ = nullptr;
  IModuleState* moduleState_ = nullptr;
  IModuleCount* moduleCount_ = nullptr;
  IWeaponReloadState* reload_ = nullptr;
  IModule* module_ = nullptr;
  IWeaponAmmunition* ammunition_ = nullptr;
  CountedPtr<AudioEmitter> emitter_;
  HardpointWeaponAudioDesc desc_;
  float reloadTime_ = 0.0f;
  float chargeFigure_ = 0.0f;
  float sustainFigure_ = 0.0f;
  bool sustainIsRate_ = false;
  int32_t powerKind_ = 0;
  bool switchState_ = false;
  bool globalUsed_ = false;
  bool player_ = false;
  float elapsed_ = 0.0f;
  float cueWindow_ = 0.0f;
  uint32_t cuePlacement_ = 0;
  // Word 3's threshold and mode, word 8's RTPC.
  uint32_t threshold_ = 0;
  uint32_t thresholdMode_ = 0;
  const char* globalRtpc_ = nullptr;
  AudioEmitterHandle handles_[kEntryCount];
};

// The mount's audio activity as its HardpointAudioComponent starts and
// stops its entries (the activity's own start and stop are Activity's).
class HardpointSoundEntries final : public IHardpointAudioActivity {
 public:
  HardpointSoundEntries(void (*start)(void*), void (*stop)(void*), void* owner)
      : start_(start), stop_(stop), owner_(owner) {}
  void Start() override {
    start_(owner_);
    started_ = true;
  }
  void Stop() override {
    stop_(owner_);
    started_ = false;
  }
  bool IsStarted() const override { return started_; }

 private:
  void (*start_)(void*);
  void (*stop_)(void*);
  void* owner_;
  bool started_ = false;
};

class AudioHardpointWeapon final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioHardpointWeapon";
  static constexpr uint32_t kClassKey = 0xFE0E9A8Au;
  static constexpr uint32_t kPoolBlock = 64;

  AudioHardpointWeapon(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioHardpointWeapon() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  IHardpointAudioActivity& Entries() { return entries_; }
  HardpointWeaponAudio& Sound() { return sound_; }

 private:
  static void StartEntries(void* self);
  static void StopEntries(void* self);

  IHardpointAudio* hardpoint_;
  IWeaponProperties* properties_;
  HardpointWeaponAudio sound_;
  HardpointSoundEntries entries_;
};

class AudioHardpointHeatsink final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioHardpointHeatsink";
  static constexpr uint32_t kClassKey = 0xE48E78B7u;
  static constexpr uint32_t kPoolBlock = 20;

  AudioHardpointHeatsink(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioHardpointHeatsink() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  // The venting sound's frame (the frame update hub runs it).
  bool Update(float dt);

  IHardpointAudioActivity& Entries() { return entries_; }
  HardpointWeaponAudio& Sound() { return sound_; }
  const AudioEmitterHandle& VentingEvent() const { return venting_; }
  const AudioEmitterHandle& VentingRtpc() const { return ventingRtpc_; }
  bool Venting() const { return ventingFlag_; }

 private:
  static const UpdatePassInvoker& PassKey();
  static void StartEntries(void* self);
  static void StopEntries(void* self);

  SubscriberSlot slot_;
  IHardpointAudio* hardpoint_;
  IShipControl* control_;
  IShipAudio* shipAudio_;
  IHeatsinkLauncher* launcher_;
  IModule* module_;
  HardpointWeaponAudio sound_;
  HardpointSoundEntries entries_;
  bool player_ = false;
  AudioEmitterHandle venting_;
  AudioEmitterHandle ventingRtpc_;
  bool ventingFlag_ = false;
  float total_ = 0.0f;
  float remaining_ = 0.0f;
};
