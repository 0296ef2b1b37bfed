/*
 * Plays a hardpoint's weapon or heatsink sounds by translating the mount's channels into events,
 * RTPCs and a switch on one emitter. Start reads a nine-word description from the activity's data,
 * makes a handle for each section that applies and subscribes the matching handler; Stop undoes
 * all of it. The handlers poll ship, module, ammunition and power interfaces, any of which may be
 * missing. Two activities wrap this: each hands a start/stop entry to the hardpoint, which may
 * stop and restart it many times as the emitters fall silent and sound again. The heatsink adds a
 * venting sound with a frame update of its own.
 */
#include "game/audio/hardpoint_weapon_audio.h"

#include <bit>

#include <algorithm>
#include <cmath>

#include "engine/activities/activity_owner.h"
#include "game/audio/audio_channel.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/hardpoint_audio_component.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/countermeasures.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/weapon_ammunition.h"
#include "game/interfaces/weapon_audio_state.h"

namespace {

// The description's words.
enum WeaponDescWord : uint32_t {
  // The order is the data's layout: each value indexes the description, and the word found there
  // is the data slot of that section's record. Reordering these would make Start read one
  // section's record as another's.
  kWordFire,
  kWordEmitter,
  kWordReload,
  kWordAmmo,
  kWordPower,
  // The slot of the module-count record, not the number of words; Start copies nine.
  kWordCount,
  kWordEngaged,
  kWordCockpit,
  kWordGlobal
};

// Both flag sets share the value 2 for the suffix; 4 (2 + 4 = 6) and 8 (2 + 8 = 10) tell the pair
// from the retrigger.
constexpr uint32_t kWeaponPairFlags = 6;        // self/other suffix, begin/end pair
constexpr uint32_t kWeaponRetriggerFlags = 10;  // self/other suffix, retrigger
constexpr float kSustainScale = 2.05f;

// The finite test comes first because std::clamp would let a NaN through. 1.7 gives 1, but
// infinity gives 0.
float WeaponUnit(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

// Yields null when the activity, its owner or the interface is missing, so users of the stored
// pointers test them.
template <class I>
I* FindFor(const Activity* activity) {
  IActivityOwner* owner = activity != nullptr ? activity->Owner() : nullptr;
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

}  // namespace

// N picks both the slot and the key, while the channel number is separate: they agree except for
// OnLevel, which sits in slot 11 and listens to channel 14. Without an owner, or when the channel
// cannot be bound, the handler is simply not subscribed.
template <uint32_t N, class Arg, bool (HardpointWeaponAudio::*Handler)(Arg)>
void HardpointWeaponAudio::Subscribe(uint32_t channel) {
  IActivityOwner* owner = activity_ != nullptr ? activity_->Owner() : nullptr;
  if (owner == nullptr) return;
  if (BindAudioChannel(slots_[N], owner->LookupInterface(HardpointAudioComponent::ChannelId(channel)))) {
    SubscriberSlot::SubscribeLocal(
        slots_[N], AudioChannelPass<HardpointWeaponAudio, &HardpointWeaponAudio::slots_, N, Arg, Handler>::Key());
  }
}

// N, Arg and Handler must match those given to Subscribe, since together they select the key. Stop
// calls this for every slot, including those Start left unsubscribed.
template <uint32_t N, class Arg, bool (HardpointWeaponAudio::*Handler)(Arg)>
void HardpointWeaponAudio::Unsubscribe() {
  SubscriberSlot::UnsubscribeLocal(
      slots_[N], AudioChannelPass<HardpointWeaponAudio, &HardpointWeaponAudio::slots_, N, Arg, Handler>::Key());
}

// The interfaces are looked up once, here, and kept. The activity must already have its owner: the
// wrapping activities pass themselves while building their members, by which time their Activity
// base is complete.
HardpointWeaponAudio::HardpointWeaponAudio(Activity* activity)
    : activity_(activity),
      control_(FindFor<IShipControl>(activity)),
      spaceShip_(FindFor<ISpaceShip>(activity)),
      fireGroups_(FindFor<IFireGroups>(activity)),
      powerPlant_(FindFor<IPowerPlant>(activity)),
      audio_(FindFor<IAudioService>(activity)),
      emitters_(FindFor<IAudioEmitterManager>(activity)),
      weaponState_(FindFor<IWeaponState>(activity)),
      moduleState_(FindFor<IModuleState>(activity)),
      moduleCount_(FindFor<IModuleCount>(activity)),
      reload_(FindFor<IWeaponReloadState>(activity)),
      module_(FindFor<IModule>(activity)),
      ammunition_(FindFor<IWeaponAmmunition>(activity)) {}

// Covers destruction while still started; running Stop a second time does not write the global
// RTPC again.
HardpointWeaponAudio::~HardpointWeaponAudio() { Stop(); }

const uint32_t* HardpointWeaponAudio::Record(uint32_t slot, uint32_t words) const {
  // Reads a data slot as plain 32-bit words. Callers must test for null and index only within the
  // word count they asked for.
  return activity_ != nullptr ? activity_->DataTable<uint32_t>(slot, words) : nullptr;
}

const char* HardpointWeaponAudio::Text(uint32_t slot) const {
  // Gives empty text in place of null, so a string can be built from the result directly.
  const char* text = activity_ != nullptr ? activity_->DataText(slot) : nullptr;
  return text != nullptr ? text : "";
}

AudioEmitterHandle HardpointWeaponAudio::MakeEvent(uint32_t nameSlot, uint32_t flags) const {
  return AudioEmitter::CreateEvent(emitter_.Get(), oStringA(Text(nameSlot)), flags);
}

// No clamp, smoothing or rate limit: every value reaches the sound engine.
AudioEmitterHandle HardpointWeaponAudio::MakeRtpc(uint32_t nameSlot) const {
  AudioRtpcDesc desc;
  desc.name = oStringA(Text(nameSlot));
  return AudioEmitter::CreateRtpc(emitter_.Get(), desc);
}

uint32_t HardpointWeaponAudio::LoadedRounds() const {
  // A mount with no ammunition interface reads as empty, which sends OnReload and OnCue down their
  // reloading path.
  return ammunition_ != nullptr ? ammunition_->GetLoadedRounds() : 0;
}

// The mount is in the ship's selected fire group.
bool HardpointWeaponAudio::InSelectedGroup() const {
  // When either interface is missing the mount counts as not selected, and OnPower then neither
  // starts nor stops its sound.
  if (fireGroups_ == nullptr || module_ == nullptr) return false;
  return fireGroups_->ContainsModule(fireGroups_->GetCurrentGroup(), module_->GetSlotIndex());
}

IPowerDistributor* HardpointWeaponAudio::Distributor() const {
  // A non-null result also proves that powerPlant_ is set; the power handlers rely on this when
  // they call MapChannel without testing it again.
  return powerPlant_ != nullptr ? powerPlant_->GetDistributor() : nullptr;
}

// Non-finite figures become 0 here, and the handlers treat a figure of 0 as nothing to measure,
// which keeps them from dividing by it. The figures stay fixed until the next Start.
void HardpointWeaponAudio::Start(float reloadTime, float chargeFigure, float sustainFigure, bool sustainIsRate,
                                 int32_t powerKind, uint32_t descSlot) {
  reloadTime_ = std::isfinite(reloadTime) ? reloadTime : 0.0f;
  chargeFigure_ = std::isfinite(chargeFigure) ? chargeFigure : 0.0f;
  sustainFigure_ = std::isfinite(sustainFigure) ? sustainFigure : 0.0f;
  sustainIsRate_ = sustainIsRate;
  powerKind_ = powerKind;
  desc_ = HardpointWeaponAudioDesc();
  if (const uint32_t* words = Record(descSlot, 9)) std::copy(words, words + 9, desc_.words);
  // The name is two steps away: the description word gives the slot of a one-word record, and that
  // word gives the slot of the text.
  const uint32_t* emitterName = Record(desc_.words[kWordEmitter], 1);
  emitter_ = emitters_ != nullptr && emitterName != nullptr ? emitters_->FindEmitter(Text(emitterName[0]))
                                                            : CountedPtr<AudioEmitter>();
  player_ = control_ != nullptr && control_->IsFlownByLocalPlayer();
  // Everything below depends on the emitter, including the cockpit relay and the global RTPC,
  // which do not sound on it themselves.
  if (!emitter_) return;

  // Words 1 and 2 choose how the event named by word 0 is played, and both may be set; the two
  // handles then share one pair of subscriptions. Words 3 to 5 describe a separate event on
  // channel 3.
  if (const uint32_t* r = Record(desc_.words[kWordFire], 6)) {
    if (r[2] != 0) handles_[kBeginEnd] = MakeEvent(r[0], kWeaponPairFlags);
    if (r[1] != 0) handles_[kRetrigger] = MakeEvent(r[0], kWeaponRetriggerFlags);
    if (r[1] != 0 || r[2] != 0) {
      Subscribe<0, const AudioChannelSignal&, &HardpointWeaponAudio::OnActivate>(0);
      Subscribe<1, const AudioChannelSignal&, &HardpointWeaponAudio::OnDeactivate>(1);
    }
    if (r[5] != 0 && Plays(r[4])) {
      handles_[kThird] = MakeEvent(r[3], kWeaponPairFlags);
      Subscribe<3, const AudioChannelSignal&, &HardpointWeaponAudio::OnThird>(3);
    }
  }
  if (const uint32_t* r = Record(desc_.words[kWordReload], 4); r != nullptr && Plays(r[2])) {
    handles_[kReloadLoop] = MakeEvent(r[0], kWeaponPairFlags);
    handles_[kReloadProgress] = MakeRtpc(r[1]);
    Subscribe<4, const AudioChannelSignal&, &HardpointWeaponAudio::OnReload>(4);
    // The cue is nested: word 3 of the reload record is the slot of the cue's record, so it is
    // considered only when the reload section itself plays.
    if (const uint32_t* cue = Record(r[3], 5); cue != nullptr && Plays(cue[4])) {
      handles_[kReloadCue] = MakeEvent(cue[0], kWeaponPairFlags);
      handles_[kCueProgress] = MakeRtpc(cue[1]);
      // The word holds the bits of a float, so it is reinterpreted and not converted: 0x3F800000
      // reads as 1.0, not as 1065353216.
      const float duration = std::bit_cast<float>(cue[2]);
      // The window is capped at the reload time, so one placed at the end cannot begin before the
      // reload does. A duration of 3 with a reload of 2 gives a window of 2.
      cueWindow_ = std::min(std::isfinite(duration) ? duration : 0.0f, reloadTime_);
      cuePlacement_ = cue[3];
      Subscribe<5, float, &HardpointWeaponAudio::OnCue>(5);
    }
  }
  if (const uint32_t* r = Record(desc_.words[kWordAmmo], 6); r != nullptr && Plays(r[5])) {
    handles_[kLowAmmo] = MakeEvent(r[0], kWeaponPairFlags);
    handles_[kAmmoSwitch] = AudioEmitter::CreateSwitch(emitter_.Get(), oStringA(Text(r[1])));
    handles_[kLoadedRounds] = MakeRtpc(r[2]);
    // Kept for OnActivate, which compares the loaded rounds against them; the mode decides whether
    // the threshold is a count or a percentage.
    threshold_ = r[3];
    thresholdMode_ = r[4];
    Subscribe<6, const AudioChannelSignal&, &HardpointWeaponAudio::OnAmmunition>(6);
  }
  if (const uint32_t* r = Record(desc_.words[kWordPower], 5); r != nullptr && Plays(r[2])) {
    handles_[kPower] = MakeEvent(r[0], kWeaponPairFlags);
    handles_[kDrain] = MakeRtpc(r[1]);
    Subscribe<7, const AudioChannelSignal&, &HardpointWeaponAudio::OnPower>(7);
    // Charge and sustain hang off words 3 and 4 of the power record, so neither is made when the
    // power section does not play.
    if (const uint32_t* n = Record(r[3], 2); n != nullptr && Plays(n[1])) {
      handles_[kCharge] = MakeRtpc(n[0]);
      Subscribe<8, const AudioChannelSignal&, &HardpointWeaponAudio::OnCharge>(8);
    }
    if (const uint32_t* n = Record(r[4], 2); n != nullptr && Plays(n[1])) {
      handles_[kSustain] = MakeRtpc(n[0]);
      Subscribe<9, float, &HardpointWeaponAudio::OnSustain>(9);
    }
  }
  if (const uint32_t* n = Record(desc_.words[kWordCount], 2); n != nullptr && Plays(n[1])) {
    handles_[kModuleCount] = MakeRtpc(n[0]);
    // Sent once per start, with no channel behind it; a changed count is heard only after the next
    // start.
    handles_[kModuleCount].SetRtpc(moduleCount_ != nullptr ? static_cast<float>(moduleCount_->GetCount()) : 0.0f);
  }
  if (const uint32_t* n = Record(desc_.words[kWordEngaged], 2); n != nullptr && Plays(n[1])) {
    handles_[kChannel10] = MakeEvent(n[0], kWeaponPairFlags);
    Subscribe<10, bool, &HardpointWeaponAudio::OnEngaged>(10);
  }
  // The relay is for the local player's ship alone, whatever the flag says for others.
  if (const uint32_t* flag = Record(desc_.words[kWordCockpit], 1); flag != nullptr && player_ && flag[0] != 0) {
    Subscribe<2, const GameObjectHandle&, &HardpointWeaponAudio::OnObject>(2);
  }
  if (const uint32_t* g = Record(desc_.words[kWordGlobal], 1)) {
    // Points into the activity's data and is not a copy, so that data must stay in place until
    // Stop has used the name.
    globalRtpc_ = Text(g[0]);
    globalUsed_ = true;
    Subscribe<11, float, &HardpointWeaponAudio::OnLevel>(14);
  }
}

// Handlers are unsubscribed before the handles go, so no channel can reach a destroyed one, and
// the emitter is released last because the handles were made on it.
void HardpointWeaponAudio::Stop() {
  Unsubscribe<0, const AudioChannelSignal&, &HardpointWeaponAudio::OnActivate>();
  Unsubscribe<1, const AudioChannelSignal&, &HardpointWeaponAudio::OnDeactivate>();
  Unsubscribe<2, const GameObjectHandle&, &HardpointWeaponAudio::OnObject>();
  Unsubscribe<3, const AudioChannelSignal&, &HardpointWeaponAudio::OnThird>();
  Unsubscribe<4, const AudioChannelSignal&, &HardpointWeaponAudio::OnReload>();
  Unsubscribe<5, float, &HardpointWeaponAudio::OnCue>();
  Unsubscribe<6, const AudioChannelSignal&, &HardpointWeaponAudio::OnAmmunition>();
  Unsubscribe<7, const AudioChannelSignal&, &HardpointWeaponAudio::OnPower>();
  Unsubscribe<8, const AudioChannelSignal&, &HardpointWeaponAudio::OnCharge>();
  Unsubscribe<9, float, &HardpointWeaponAudio::OnSustain>();
  Unsubscribe<10, bool, &HardpointWeaponAudio::OnEngaged>();
  Unsubscribe<11, float, &HardpointWeaponAudio::OnLevel>();
  // These loops rely on the order of the handle enum: events first, then RTPCs, with the switch
  // destroyed by itself. A new handle has to be placed inside the range of its kind, or it is
  // never destroyed or is destroyed as the wrong kind.
  for (uint32_t e = kBeginEnd; e <= kChannel10; ++e) handles_[e].DestroyEvent();
  for (uint32_t e = kReloadProgress; e <= kModuleCount; ++e) handles_[e].DestroyRtpc();
  handles_[kAmmoSwitch].DestroySwitch();
  if (globalUsed_) {
    // A global RTPC does not belong to the emitter, so it would keep its last value after the
    // handles are gone.
    if (audio_ != nullptr && globalRtpc_ != nullptr) audio_->SetGlobalRtpc(globalRtpc_, 0.0f);
    globalUsed_ = false;
  }
  emitter_ = CountedPtr<AudioEmitter>();
  switchState_ = false;
}

bool HardpointWeaponAudio::OnActivate(const AudioChannelSignal&) {
  handles_[kBeginEnd].StartEvent();
  handles_[kRetrigger].StartEvent();
  // Low ammunition is judged at the moment of activation, not every frame. Mode 0 compares the
  // plain count. Otherwise, with a capacity of 50 and a threshold of 20, 10 rounds are low (1000
  // <= 1000) and 11 are not (1100 > 1000). The 64-bit products keep large counts from wrapping.
  if (ammunition_ != nullptr && desc_.words[kWordAmmo] != 0 && handles_[kLowAmmo].IsValid()) {
    const uint32_t rounds = LoadedRounds();
    // Percent of the capacity, compared in whole numbers: the float product
    // capacity x 0.01 x threshold falls just short of a whole count.
    const bool low = thresholdMode_ == 0 ? rounds <= threshold_
                                         : uint64_t{rounds} * 100u <= uint64_t{ammunition_->GetCapacity()} * threshold_;
    if (low) handles_[kLowAmmo].StartEvent();
  }
  return false;
}

bool HardpointWeaponAudio::OnDeactivate(const AudioChannelSignal&) {
  handles_[kBeginEnd].StopEvent();
  handles_[kRetrigger].StopEvent();
  return false;
}

bool HardpointWeaponAudio::OnObject(const GameObjectHandle& object) {
  // The cockpit is asked for anew with each object and tested for life before use; without a live
  // one that has the interface, the object is dropped.
  const GameObjectHandle cockpit = spaceShip_ != nullptr ? spaceShip_->GetCockpitObject() : GameObjectHandle();
  if (auto* control = cockpit.IsLive() ? cockpit.GetInterfacePlain<IAudioCockpitControl>() : nullptr) {
    control->ReportObject(object);
  }
  return false;
}

// Sounds while the module is on and no reload loop plays, acting only on a change. Channel 3 is
// raised before channel 4, so a reload loop started by OnReload silences this event one frame
// later.
bool HardpointWeaponAudio::OnThird(const AudioChannelSignal&) {
  const bool running = moduleState_ != nullptr && moduleState_->IsOn();
  const bool reloading = Playing(kReloadLoop);
  const bool playing = Playing(kThird);
  if (running && !playing && !reloading) {
    handles_[kThird].StartEvent();
  } else if (playing && (!running || reloading)) {
    handles_[kThird].StopEvent();
  }
  return false;
}

bool HardpointWeaponAudio::OnReload(const AudioChannelSignal&) {
  // Loaded rounds end the loop at once and leave the progress RTPC at its last value.
  if (LoadedRounds() != 0) {
    if (Playing(kReloadLoop)) handles_[kReloadLoop].StopEvent();
    return false;
  }
  if (reload_ != nullptr && reload_->IsReloading(0) && !Playing(kReloadLoop)) handles_[kReloadLoop].StartEvent();
  // The share of the reload that has passed: 1 second of 4 gives 0.25, and 5 seconds are held at
  // 1. A reload time of 0 gives 0 and avoids the division.
  handles_[kReloadProgress].SetRtpc(reloadTime_ > 0.0f ? std::clamp(elapsed_, 0.0f, reloadTime_) / reloadTime_ : 0.0f);
  return false;
}

bool HardpointWeaponAudio::OnCue(float dt) {
  if (LoadedRounds() != 0) {
    if (Playing(kReloadCue)) handles_[kReloadCue].StopEvent();
    // The reload clock restarts from 0 whenever rounds are loaded, so it measures only the time
    // spent empty.
    elapsed_ = 0.0f;
    return false;
  }
  // Advances the clock that OnReload also reads. A NaN added here would stay in the sum until the
  // next reset, so a bad frame time counts as 0.
  elapsed_ += std::isfinite(dt) ? dt : 0.0f;
  const float w = cueWindow_;
  const bool playing = Playing(kReloadCue);
  float progress = 0.0f;
  if (cuePlacement_ == 0) {
    if (elapsed_ >= 0.0f && !playing) {
      handles_[kReloadCue].StartEvent();
    } else if (elapsed_ >= w && playing) {
      handles_[kReloadCue].StopEvent();
    }
    // With the window at the start of the reload, 0.5 seconds into a window of 2 give 0.25, and
    // WeaponUnit holds later times at 1.
    progress = w > 0.0f ? WeaponUnit(elapsed_ / w) : 0.0f;
  } else {
    if (elapsed_ >= reloadTime_ - w && !playing) {
      handles_[kReloadCue].StartEvent();
    } else if (elapsed_ >= reloadTime_ && playing) {
      handles_[kReloadCue].StopEvent();
    }
    // Here the window closes with the reload: for a reload of 4 and a window of 1, 3.5 seconds
    // give 0.5, and times before 3 come out negative and are held at 0.
    progress = w > 0.0f ? WeaponUnit((elapsed_ - (reloadTime_ - w)) / w) : 0.0f;
  }
  handles_[kCueProgress].SetRtpc(progress);
  return false;
}

bool HardpointWeaponAudio::OnAmmunition(const AudioChannelSignal&) {
  const uint32_t rounds = LoadedRounds();
  // The switch is sent only when the mount turns empty or loaded, while the round count below goes
  // out every frame. Stop leaves the state false, so after a restart a loaded mount sends yes on
  // its first frame and an empty one sends nothing.
  if (switchState_ && rounds == 0) {
    handles_[kAmmoSwitch].SetSwitch(oStringA("no"));
    switchState_ = false;
  } else if (!switchState_ && rounds != 0) {
    handles_[kAmmoSwitch].SetSwitch(oStringA("yes"));
    switchState_ = true;
  }
  handles_[kLoadedRounds].SetRtpc(static_cast<float>(rounds));
  return false;
}

bool HardpointWeaponAudio::OnPower(const AudioChannelSignal&) {
  const bool drawing = weaponState_ != nullptr && weaponState_->IsInMode(2);
  const bool playing = Playing(kPower);
  // Both starting and stopping require the mount to be in the selected fire group. The group is
  // looked up last, so only when the sound would have to change.
  if (drawing && !playing && InSelectedGroup()) {
    handles_[kPower].StartEvent();
  } else if (!drawing && playing && InSelectedGroup()) {
    handles_[kPower].StopEvent();
  }
  if (handles_[kDrain].IsValid()) {
    if (const IPowerDistributor* distributor = Distributor()) {
      const float fill = distributor->ChargeFraction(powerPlant_->MapChannel(powerKind_));
      // The sound wants what is missing, not what is left: a charge fraction of 0.75 sends 0.25. A
      // fill that is not finite is skipped and the previous value stands.
      if (std::isfinite(fill)) handles_[kDrain].SetRtpc(1.0f - fill);
    }
  }
  return false;
}

bool HardpointWeaponAudio::OnCharge(const AudioChannelSignal&) {
  // Also protects the division below. With a figure of 20, a charge of 5 sends 0.25 and a charge
  // of 60 is held at 1; a missing distributor counts as no charge.
  if (!(chargeFigure_ > 0.0f)) {
    handles_[kCharge].SetRtpc(0.0f);
    return false;
  }
  const IPowerDistributor* distributor = Distributor();
  const float charge = distributor != nullptr ? distributor->Charge(powerPlant_->MapChannel(powerKind_)) : 0.0f;
  handles_[kCharge].SetRtpc(WeaponUnit(charge / chargeFigure_));
  return false;
}

bool HardpointWeaponAudio::OnSustain(float dt) {
  // A rate is turned into the amount for this frame: a figure of 10 over 0.1 seconds gives 1, so a
  // charge of 1.025 sends 1.025 / (2.05 x 1) = 0.5. A figure that is not a rate is used whole: 10
  // with a charge of 4.1 sends 4.1 / 20.5 = 0.2.
  const float c = sustainIsRate_ ? sustainFigure_ * (std::isfinite(dt) ? dt : 0.0f) : sustainFigure_;
  // A rate over a frame of no time has no sustain to measure.
  if (!(sustainFigure_ > 0.0f) || !(c > 0.0f)) {
    handles_[kSustain].SetRtpc(0.0f);
    return false;
  }
  const IPowerDistributor* distributor = Distributor();
  const float charge = distributor != nullptr ? distributor->Charge(powerPlant_->MapChannel(powerKind_)) : 0.0f;
  handles_[kSustain].SetRtpc(WeaponUnit(charge / (kSustainScale * c)));
  return false;
}

// Deactivate on the hardpoint raises false here as well, so the event ends with the activation
// even if nobody reports disengaging.
bool HardpointWeaponAudio::OnEngaged(bool engaged) {
  if (engaged) {
    handles_[kChannel10].StartEvent();
  } else {
    handles_[kChannel10].StopEvent();
  }
  return false;
}

bool HardpointWeaponAudio::OnLevel(float x) {
  if (audio_ == nullptr || globalRtpc_ == nullptr || !std::isfinite(x)) return false;
  // Falls as the level rises: 0 gives 1, 1 gives 0.5 and 3 gives 0.25. Levels between -1 and 0
  // would exceed 1 and are clamped; at -1 and below the test sends 0, which avoids dividing by
  // zero or a negative number.
  audio_->SetGlobalRtpc(globalRtpc_, x + 1.0f > 0.0f ? std::clamp(1.0f / (x + 1.0f), 0.0f, 1.0f) : 0.0f);
  return false;
}

// --- AudioHardpointWeapon -------------------------------------------------------------

AudioHardpointWeapon::AudioHardpointWeapon(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      hardpoint_(owner != nullptr ? owner->LookupInterface<IHardpointAudio>() : nullptr),
      properties_(owner != nullptr ? owner->LookupInterface<IWeaponProperties>() : nullptr),
      sound_(this),
      entries_(&AudioHardpointWeapon::StartEntries, &AudioHardpointWeapon::StopEntries, this) {}

AudioHardpointWeapon::~AudioHardpointWeapon() {
  // Must happen in the destructor body, while sound_ still exists for StopEntries to use.
  if (entries_.IsStarted()) entries_.Stop();
}

void AudioHardpointWeapon::Start() {
  // From here the hardpoint's frame pass may stop and restart the entry as the emitters fall
  // silent and return. Starting it below saves waiting for that pass, which leaves a started entry
  // alone.
  if (hardpoint_ != nullptr) hardpoint_->SetActivity(&entries_);
  entries_.Start();
}

void AudioHardpointWeapon::Stop() {
  // The frame pass may have stopped the entry already, hence the test.
  if (entries_.IsStarted()) entries_.Stop();
  if (hardpoint_ != nullptr) hardpoint_->ClearActivity();
}

// self is the pointer given to entries_ at construction. The properties are read at each start, so
// changed values take effect after a restart; without them every figure is 0. A positive rate word
// makes the sustain figure a per-second rate, which OnSustain multiplies by the frame time.
void AudioHardpointWeapon::StartEntries(void* self) {
  auto* weapon = static_cast<AudioHardpointWeapon*>(self);
  const IWeaponProperties* p = weapon->properties_;
  weapon->sound_.Start(p != nullptr ? p->GetReloadTime() : 0.0f, p != nullptr ? p->GetChargeFigure() : 0.0f,
                       p != nullptr ? p->GetSustainFigure() : 0.0f, p != nullptr && p->GetRateWord() > 0,
                       HardpointWeaponAudio::kWeaponPower, weapon->Param(1));
}

void AudioHardpointWeapon::StopEntries(void* self) { static_cast<AudioHardpointWeapon*>(self)->sound_.Stop(); }

// --- AudioHardpointHeatsink -----------------------------------------------------------

const UpdatePassInvoker& AudioHardpointHeatsink::PassKey() {
  static const UpdatePass<AudioHardpointHeatsink, &AudioHardpointHeatsink::slot_, float,
                          &AudioHardpointHeatsink::Update>
      key;
  return key;
}

AudioHardpointHeatsink::AudioHardpointHeatsink(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      hardpoint_(owner != nullptr ? owner->LookupInterface<IHardpointAudio>() : nullptr),
      control_(owner != nullptr ? owner->LookupInterface<IShipControl>() : nullptr),
      shipAudio_(owner != nullptr ? owner->LookupInterface<IShipAudio>() : nullptr),
      launcher_(owner != nullptr ? owner->LookupInterface<IHeatsinkLauncher>() : nullptr),
      module_(owner != nullptr ? owner->LookupInterface<IModule>() : nullptr),
      sound_(this),
      entries_(&AudioHardpointHeatsink::StartEntries, &AudioHardpointHeatsink::StopEntries, this) {}

AudioHardpointHeatsink::~AudioHardpointHeatsink() {
  if (entries_.IsStarted()) entries_.Stop();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

void AudioHardpointHeatsink::Start() {
  // Must be known before the entry starts, because StartEntries uses it to decide on the frame
  // update. It is not read again when the entry restarts after silence.
  player_ = control_ != nullptr && control_->IsFlownByLocalPlayer();
  if (hardpoint_ != nullptr) hardpoint_->SetActivity(&entries_);
  entries_.Start();
}

void AudioHardpointHeatsink::Stop() {
  if (entries_.IsStarted()) entries_.Stop();
  if (hardpoint_ != nullptr) hardpoint_->ClearActivity();
}

void AudioHardpointHeatsink::StartEntries(void* self) {
  auto* heatsink = static_cast<AudioHardpointHeatsink*>(self);
  const float vent = heatsink->launcher_ != nullptr ? heatsink->launcher_->GetDeployTime() : 0.0f;
  const float figure = heatsink->module_ != nullptr ? static_cast<float>(heatsink->module_->GetItemDataValue()) : 0.0f;
  // Has to come first, because it finds the emitter that the venting handles are made on. The
  // deploy time stands in for the reload time and the module's item value for the charge figure;
  // there is no sustain.
  heatsink->sound_.Start(vent, figure, 0.0f, false, HardpointWeaponAudio::kHeatsinkPower, heatsink->Param(1));
  const uint32_t* desc = heatsink->DataTable<uint32_t>(heatsink->Param(2), 3);
  // Without this record there is no venting sound and no frame update, but the shared sounds
  // started above still play.
  if (desc == nullptr) return;
  AudioEmitter* emitter = heatsink->sound_.Emitter();
  const char* event = heatsink->DataText(desc[0]);
  heatsink->venting_ = AudioEmitter::CreateEvent(emitter, oStringA(event != nullptr ? event : ""), kWeaponPairFlags);
  AudioRtpcDesc rtpc;
  const char* name = heatsink->DataText(desc[1]);
  rtpc.name = oStringA(name != nullptr ? name : "");
  heatsink->ventingRtpc_ = AudioEmitter::CreateRtpc(emitter, rtpc);
  // On a ship the local player does not fly, venting is followed only when the record's third word
  // asks for it.
  if (heatsink->player_ || desc[2] != 0) SubscriberSlot::SubscribeFrameUpdate(heatsink->slot_, PassKey());
}

void AudioHardpointHeatsink::StopEntries(void* self) {
  auto* heatsink = static_cast<AudioHardpointHeatsink*>(self);
  // Unsubscribed first, so that Update cannot touch the handles while they are destroyed.
  SubscriberSlot::UnsubscribeFrameUpdate(heatsink->slot_, PassKey());
  heatsink->venting_.StopEvent();
  heatsink->venting_.DestroyEvent();
  heatsink->ventingRtpc_.DestroyRtpc();
  // A launcher still deploying at the next start then counts as newly deploying: its event starts
  // again, timed from the full deploy time.
  heatsink->ventingFlag_ = false;
  heatsink->sound_.Stop();
}

bool AudioHardpointHeatsink::Update(float dt) {
  const bool venting = launcher_ != nullptr && launcher_->IsDeploying();
  // Acts on the change only, so the event starts once per deployment and the callout is reported
  // once at its end, for the local player alone.
  if (venting != ventingFlag_) {
    if (!venting) {
      venting_.StopEvent();
      if (player_ && shipAudio_ != nullptr) shipAudio_->ReportCallout10();
      ventingRtpc_.SetRtpc(0.0f);
      ventingFlag_ = false;
    } else {
      venting_.StartEvent();
      // The launcher needs no test here, since venting can be true only when it is set.
      const float duration = launcher_->GetDeployTime();
      total_ = remaining_ = std::isfinite(duration) ? duration : 0.0f;
      ventingFlag_ = true;
    }
  }
  // The RTPC climbs from 0 to 1 over the deploy time: with a total of 5, a first frame of 0.5
  // leaves 4.5 and sends 0.1. Once the time runs out it stays at 1 until the deployment ends and
  // resets it. A total of 0 skips the division.
  if (ventingFlag_ && total_ != 0.0f) {
    remaining_ = std::max(remaining_ - (std::isfinite(dt) ? dt : 0.0f), 0.0f);
    ventingRtpc_.SetRtpc(1.0f - remaining_ / total_);
  }
  return false;
}
