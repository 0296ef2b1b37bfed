/*
 * Turns cockpit state values into sound by driving emitter events and RTPCs from channel
 * callbacks. Start reads numbered records from the activity's data, builds the entries of each
 * group that has a record, and then connects the matching handlers, so the entries exist before
 * the handlers use them. The handlers share the playing marks, the last sensor counts and the mask
 * cues. Lock-on sounds take a separate path, through a listener object that keeps its own progress
 * state. Stop works in the opposite direction: it disconnects a group's handlers first and then
 * destroys what they use.
 */
#include "game/audio/cockpit_reporter.h"

#include <cmath>
#include <type_traits>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_component.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_object.h"
#include "game/audio/flight_transition_state.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/supercruise_services.h"

// N picks both the slot in slots_ and the interface looked up on the owner, so one number ties a
// channel to its storage. If the owner is null or the binding fails, nothing is subscribed and the
// handler stays silent.
template <uint32_t N, class Arg, bool (AudioCockpitReporter::*Handler)(Arg)>
void AudioCockpitReporter::Subscribe() {
  if (Owner() == nullptr) return;
  if (BindAudioChannel(slots_[N], Owner()->LookupInterface(CockpitAudioComponent::ChannelId(N)))) {
    SubscriberSlot::SubscribeLocal(
        slots_[N], AudioChannelPass<AudioCockpitReporter, &AudioCockpitReporter::slots_, N, Arg, Handler>::Key());
  }
}

// The key is built from N, Arg and Handler, so the template arguments here must match those given
// to Subscribe, or the keys differ. When a channel is added, change the pair in Start and Stop
// together.
template <uint32_t N, class Arg, bool (AudioCockpitReporter::*Handler)(Arg)>
void AudioCockpitReporter::Unsubscribe() {
  SubscriberSlot::UnsubscribeLocal(
      slots_[N], AudioChannelPass<AudioCockpitReporter, &AudioCockpitReporter::slots_, N, Arg, Handler>::Key());
}

// A new entry begins unmarked, so the first StartOnce after Create reaches the handle.
void AudioCockpitReporter::Event::Create(AudioEmitter* emitter, const char* name, uint32_t flags) {
  handle = AudioEmitter::CreateEvent(emitter, oStringA(name), flags);
  playing = false;
}

// Turns a repeated level into a single start: a handler may call this for each record while a
// condition holds, and only the first call starts the event. The plain Start neither reads nor
// sets the mark.
void AudioCockpitReporter::Event::StartOnce() {
  if (playing) return;
  handle.StartEvent();
  playing = true;
}

// Acts only on events begun with StartOnce. An event begun with plain Start has no mark, so this
// call would leave it running; those are stopped through handle.StopEvent() instead.
void AudioCockpitReporter::Event::StopMarked() {
  if (!playing) return;
  handle.StopEvent();
  playing = false;
}

void AudioCockpitReporter::Event::Destroy() {
  handle.DestroyEvent();
  playing = false;
}

// With a null owner each service pointer becomes null, and the other methods test these pointers
// before use, so a missing service silences only what depends on it.
AudioCockpitReporter::AudioCockpitReporter(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      audio_(owner != nullptr ? owner->LookupInterface<IAudioService>() : nullptr),
      transition_(owner != nullptr ? owner->LookupInterface<IFlightTransitionAudio>() : nullptr),
      emitters_(owner != nullptr ? owner->LookupInterface<IAudioEmitterManager>() : nullptr),
      state_(owner != nullptr ? owner->LookupInterface<IFlightTransitionState>() : nullptr),
      options_(owner != nullptr ? owner->LookupInterface<IPlayerOptions>() : nullptr),
      sensors_(owner != nullptr ? owner->LookupInterface<ISensorContacts>() : nullptr) {
  // The lock-on service is resolved through the game object's parents rather than looked up on the
  // owner like the services above. Without a game object lockOn_ stays null and no listener is
  // registered.
  if (GameObject* object = owner != nullptr ? owner->GetGameObject() : nullptr) {
    ServiceRef ref(InterfaceIdFor<ILockOnAudio>());
    object->ResolveInParents(ref);
    lockOn_ = ref.Get<ILockOnAudio>();
  }
}

// ReleaseMaskCues runs even when Stop is skipped, because Stop can leave the cues in place. It is
// harmless when they are already gone.
AudioCockpitReporter::~AudioCockpitReporter() {
  if (started_) Stop();
  ReleaseMaskCues();
}

// Dropping the old cues first makes a repeated call replace them instead of leaking references.
// Either all three cues are made or, without a global object or a base name, none, which is why
// OnSystems tests the pointers.
void AudioCockpitReporter::CreateMaskCues(const char* base) {
  ReleaseMaskCues();
  AudioObject* global = audio_ != nullptr ? audio_->GetGlobalAudioObject() : nullptr;
  if (global == nullptr || base == nullptr) {
    // The global object is released on each path that obtained it, including this one, where only
    // the base name is missing.
    if (global != nullptr) global->Release();
    return;
  }
  // The base cue lasts while life support is down (it has an end); the
  // other two are single cues.
  const char* suffixes[3] = {"", "_Lowered", "_Raised"};
  for (int i = 0; i < 3; ++i) {
    oStringA name(base);
    name += oStringA(suffixes[i]);
    maskCues_[i] = new AudioEvent(global, name, oStringA(), false, i == 0 ? AudioEvent::kLatched : 0u);
    // This is the reference that ReleaseMaskCues gives back, so the two must stay paired.
    maskCues_[i]->AddRef();
  }
  global->Release();
}

void AudioCockpitReporter::ReleaseMaskCues() {
  // The loop variable is a reference to the array element, so the assignment clears the member
  // itself and a second call finds only null pointers.
  for (AudioEvent*& cue : maskCues_) {
    if (cue != nullptr) cue->Release();
    cue = nullptr;
  }
}

// Without an emitter manager the reporter is given that interface's name as the thing waited for;
// otherwise readiness is whatever the manager answers.
bool AudioCockpitReporter::IsReadyToStart(ReadinessReporter& reporter) {
  if (emitters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  return emitters_->IsReady(reporter);
}

CountedPtr<AudioEmitter> AudioCockpitReporter::Emitter(const char* name) const {
  return emitters_ != nullptr && name != nullptr ? emitters_->FindEmitter(name) : CountedPtr<AudioEmitter>();
}

// NaN and infinity are dropped, so the RTPC keeps its previous value instead of taking a
// meaningless one.
void AudioCockpitReporter::SetRtpc(const AudioEmitterHandle& rtpc, float value) const {
  if (std::isfinite(value)) rtpc.SetRtpc(value);
}

// A missing transition service counts as not suppressed, so alerts still sound without it.
bool AudioCockpitReporter::Suppressed() const {
  return transition_ != nullptr && transition_->IsAlertSuppressed() != 0;
}

// The order matters in two places: the alerts are created before a loop list may stop them, and
// the sensor baseline is taken before the sensor channel is subscribed. Each Record call asks for
// as many words as its group indexes, so a new index needs a larger count.
void AudioCockpitReporter::Start() {
  if (lockOn_ != nullptr) lockOn_->SetListener(&lockTones_);
  if (emitters_ != nullptr) {
    if (const uint32_t* r = Record(1, 8)) {
      CountedPtr<AudioEmitter> e = Emitter("OtherData");
      const uint32_t flags = r[7] != 0 ? 0x4u : 0x14u;
      // The handlers address these entries by index: 0 and 1 for proximity, 2 and 3 for
      // navigation, 4 for the missile, 5 and 6 for G-force. Reordering the words means changing
      // those handlers too.
      for (int i = 0; i < 7; ++i) alerts_[i].Create(e.Get(), DataText(r[i]), flags);
      Subscribe<0, bool, &AudioCockpitReporter::OnMissile>();
      Subscribe<1, const CockpitAlertValue&, &AudioCockpitReporter::OnNavigation>();
      Subscribe<2, const CockpitAlertValue&, &AudioCockpitReporter::OnProximity>();
      Subscribe<3, const CockpitAlertValue&, &AudioCockpitReporter::OnGForce>();
    }
    if (const uint32_t* r = Record(2, 9)) {
      CountedPtr<AudioEmitter> e = Emitter("TargetDamageData");
      const uint32_t loops = r[8] != 0 ? 0x4u : 0x14u;
      const uint32_t once = r[8] != 0 ? 0x0u : 0x10u;
      scooping_.Create(e.Get(), DataText(r[0]), loops);
      scoopClosed_.Create(e.Get(), DataText(r[1]), loops);
      holdBlocked_.Create(e.Get(), DataText(r[2]), loops);
      collected_.Create(e.Get(), DataText(r[3]), once);
      AudioRtpcDesc amount;
      amount.name = DataText(r[4]);
      scoopAmount_ = AudioEmitter::CreateRtpc(e.Get(), amount);
      AudioRtpcDesc speed;
      speed.name = DataText(r[5]);
      scoopSpeed_ = AudioEmitter::CreateRtpc(e.Get(), speed);
      scoopLowered_.Create(e.Get(), DataText(r[6]), once);
      Subscribe<4, const CargoScoopRecord*, &AudioCockpitReporter::OnScoop>();
      Subscribe<14, bool, &AudioCockpitReporter::OnScoopLowered>();
    }
    if (const uint32_t* r = Record(3, 3)) {
      CountedPtr<AudioEmitter> e = Emitter(DataText(r[0]));
      malfunction_.Create(e.Get(), DataText(r[1]), 0x14);
      // Only the pointer is kept, not a copy of the text, so the data must stay in place until
      // Stop sets the member to null.
      valueRtpc_ = DataText(r[2]);
      Subscribe<5, float, &AudioCockpitReporter::OnValue>();
      Subscribe<6, bool, &AudioCockpitReporter::OnMalfunction>();
    }
    if (const uint32_t* r = Record(4, 17)) {
      CountedPtr<AudioEmitter> e = Emitter("TargetDamageData");
      const uint32_t once = r[16] != 0 ? 0x0u : 0x18u;
      for (int i = 0; i < 5; ++i) standing_[i].Create(e.Get(), DataText(r[i]), once);
      // The kind names follow the five standing names, so target kind 1 uses word 5 and kind 4
      // uses word 8.
      for (int i = 0; i < 4; ++i) kinds_[i].Create(e.Get(), DataText(r[5 + i]), once);
      targetLost_.Create(e.Get(), DataText(r[9]), once);
      report_.Create(e.Get(), DataText(r[10]), once);
      AudioRtpcDesc count;
      count.name = DataText(r[11]);
      reportRtpc_ = AudioEmitter::CreateRtpc(e.Get(), count);
      scanRising_.Create(e.Get(), DataText(r[12]), r[16] != 0 ? 0x4u : 0x14u);
      for (int i = 0; i < 3; ++i) scanStates_[i].Create(e.Get(), DataText(r[13 + i]), once);
      Subscribe<7, const TargetRecord*, &AudioCockpitReporter::OnTarget>();
      Subscribe<8, float, &AudioCockpitReporter::OnReport>();
    }
    if (const uint32_t* r = Record(7, 12)) {
      CountedPtr<AudioEmitter> e = Emitter(DataText(r[0]));
      rangeShrunk_.Create(e.Get(), DataText(r[1]), 0x10);
      rangeChange_.Create(e.Get(), DataText(r[2]), 0x14);
      stepUp_.Create(e.Get(), DataText(r[3]), 0x10);
      stepDown_.Create(e.Get(), DataText(r[4]), 0x10);
      for (int i = 0; i < 4; ++i) counters_[i].Create(e.Get(), DataText(r[5 + i]), 0x10);
      AudioRtpcDesc percent;
      // One descriptor serves both sensor RTPCs; only the name changes between the two calls, so
      // the clamp range of 0 to 100 applies to both.
      percent.flags = AudioEmitterRtpc::kClamp;
      percent.minimum = 0.0f;
      percent.maximum = 100.0f;
      percent.name = DataText(r[9]);
      sensorA_ = AudioEmitter::CreateRtpc(e.Get(), percent);
      percent.name = DataText(r[10]);
      sensorB_ = AudioEmitter::CreateRtpc(e.Get(), percent);
      AudioRtpcDesc looking;
      // The handler only ever sends 0 or 1 here, so smoothing is what turns the jump into a glide.
      looking.flags = AudioEmitterRtpc::kClamp | AudioEmitterRtpc::kSmoothed;
      looking.minimum = 0.0f;
      looking.maximum = 1.0f;
      looking.smoothing = 0.04f;
      looking.name = DataText(r[11]);
      lookingAtRadar_ = AudioEmitter::CreateRtpc(e.Get(), looking);
      // The counters count from here on: contacts already listed play
      // nothing.
      for (int32_t& c : lastCounters_) c = 0;
      if (sensors_ != nullptr) {
        CopySensorCounts(sensors_->GetContactCounts(), &lastCounters_[0], &lastCounters_[1], &lastCounters_[2],
                         &lastCounters_[3]);
      }
      Subscribe<9, const SensorRecord*, &AudioCockpitReporter::OnSensors>();
      Subscribe<10, bool, &AudioCockpitReporter::OnRangeStep>();
      Subscribe<11, const AudioChannelSignal&, &AudioCockpitReporter::OnRangeChanged>();
    }
    if (const uint32_t* r = Record(8, 3)) {
      CountedPtr<AudioEmitter> e = Emitter(DataText(r[0]));
      assistOff_.Create(e.Get(), DataText(r[1]), 0x10);
      assistOn_.Create(e.Get(), DataText(r[2]), 0x10);
      Subscribe<12, bool, &AudioCockpitReporter::OnAssist>();
    }
    if (const uint32_t* r = Record(9, 3)) {
      CountedPtr<AudioEmitter> e = Emitter(DataText(r[0]));
      gearLowered_.Create(e.Get(), DataText(r[1]), 0x10);
      gearRaised_.Create(e.Get(), DataText(r[2]), 0x10);
      Subscribe<13, bool, &AudioCockpitReporter::OnGear>();
    }
    if (const uint32_t* r = Record(10, 10)) {
      CountedPtr<AudioEmitter> one = Emitter(DataText(r[0]));
      ping_.Create(one.Get(), DataText(r[1]), 0x14);
      scanLoop_.Create(one.Get(), DataText(r[2]), 0x14);
      pulse_.Create(one.Get(), DataText(r[3]), 0x10);
      AudioRtpcDesc a;
      a.name = DataText(r[4]);
      scanA_ = AudioEmitter::CreateRtpc(one.Get(), a);
      CountedPtr<AudioEmitter> two = Emitter(DataText(r[5]));
      result_.Create(two.Get(), DataText(r[6]), 0x14);
      yes_.Create(two.Get(), DataText(r[7]), 0x10);
      no_.Create(two.Get(), DataText(r[8]), 0x10);
      AudioRtpcDesc b;
      b.name = DataText(r[9]);
      scanB_ = AudioEmitter::CreateRtpc(two.Get(), b);
      Subscribe<15, const audio::ScanRecord*, &AudioCockpitReporter::OnScan>();
    }
    // This group subscribes to no channel. Its entries are played by lockTones_, which was
    // registered as the listener at the top of Start.
    if (const uint32_t* r = Record(11, 5)) {
      CountedPtr<AudioEmitter> e = Emitter(DataText(r[0]));
      lockTones_.pulse.Create(e.Get(), DataText(r[1]), 0x14);
      lockTones_.sequence.Create(e.Get(), DataText(r[2]), 0x14);
      lockTones_.change.Create(e.Get(), DataText(r[3]), 0x14);
      AudioRtpcDesc progress;
      progress.name = DataText(r[4]);
      lockTones_.progress = AudioEmitter::CreateRtpc(e.Get(), progress);
    }
    if (const uint32_t* r = Record(13, 4)) {
      CountedPtr<AudioEmitter> e = Emitter(DataText(r[0]));
      check_[0].Create(e.Get(), DataText(r[1]), 0x14);
      check_[1].Create(e.Get(), DataText(r[2]), 0x14);
      check_[2].Create(e.Get(), DataText(r[3]), 0x10);
      Subscribe<18, const PreFlightCheckRecord*, &AudioCockpitReporter::OnPreFlight>();
    }
    if (const uint32_t* r = Record(14, 10)) {
      CountedPtr<AudioEmitter> a = Emitter(DataText(r[0]));
      lightsOn_.Create(a.Get(), DataText(r[1]), 0x12);
      lightsOff_.Create(a.Get(), DataText(r[2]), 0x12);
      fireGroup_.Create(a.Get(), DataText(r[3]), 0x12);
      fuelScoop_.Create(a.Get(), DataText(r[4]), 0x14);
      CountedPtr<AudioEmitter> b = Emitter(DataText(r[6]));
      chargeStarted_.Create(b.Get(), DataText(r[7]), 0x10);
      denied_.Create(b.Get(), DataText(r[8]), 0x10);
      chargeCancelled_.Create(b.Get(), DataText(r[9]), 0x10);
      CreateMaskCues(DataText(r[5]));
      if (audio_ != nullptr) {
        // The state becomes "Male" when there is no options service as well as when the option
        // says so.
        audio_->SetState("PilotGender", options_ != nullptr && options_->GetPilotIsFemale() ? "Female" : "Male");
      }
      Subscribe<16, const ShipSystemsRecord*, &AudioCockpitReporter::OnSystems>();
    }
    // Without a state service the mode is 0, and neither loop list nor the interdiction group is
    // set up.
    const int32_t mode = state_ != nullptr ? state_->GetState() : 0;
    if (mode == 1) {
      PlayLoopList(5, loopsA_, loopsB_);
      if (const uint32_t* r = Record(12, 4)) {
        CountedPtr<AudioEmitter> e = Emitter(DataText(r[0]));
        interdictionLoop_.Create(e.Get(), DataText(r[1]), 0x14);
        AudioRtpcDesc own;
        own.name = DataText(r[2]);
        ownBalance_ = AudioEmitter::CreateRtpc(e.Get(), own);
        AudioRtpcDesc other;
        other.name = DataText(r[3]);
        otherBalance_ = AudioEmitter::CreateRtpc(e.Get(), other);
        Subscribe<17, const InterdictionRecord*, &AudioCockpitReporter::OnInterdiction>();
      }
    } else if (mode == 2) {
      PlayLoopList(6, loopsB_, loopsA_);
    }
  }
  // Set even when there is no emitter manager, because the lock-on listener may have been
  // registered and Stop has to clear it.
  started_ = true;
}

void AudioCockpitReporter::PlayLoopList(uint32_t n, std::vector<AudioEmitterHandle>& list,
                                        std::vector<AudioEmitterHandle>& other) {
  const uint32_t* r = Record(n, 2);
  if (r == nullptr) return;
  // The table must lie whole inside the data; a count that runs past it
  // gives no list.
  const uint32_t* pairs = DataTable<uint32_t>(r[0], r[1] <= 0x7FFFFFFFu ? r[1] * 2 : 0);
  if (pairs == nullptr) return;
  for (uint32_t i = 0; i < r[1]; ++i) {
    // The event comes first in a pair and its emitter second, so entry 1 takes its event from word
    // 2 and its emitter from word 3.
    CountedPtr<AudioEmitter> e = Emitter(DataText(pairs[2 * i + 1]));
    list.push_back(AudioEmitter::CreateEvent(e.Get(), oStringA(DataText(pairs[2 * i])), 0x14));
  }
  // The switch happens only after the new list is fully built. With no record or no valid table
  // the method has already returned, and the alerts and the other list go on as they were.
  for (Event& e : alerts_) e.StopMarked();
  for (const AudioEmitterHandle& h : other) h.StopEvent();
  for (const AudioEmitterHandle& h : list) h.StartEvent();
}

// Clearing the list after destroying its handles means a second call finds nothing to do, which
// Stop relies on when it tears down a list twice.
void AudioCockpitReporter::TearDown(std::vector<AudioEmitterHandle>& list) {
  for (AudioEmitterHandle& h : list) h.DestroyEvent();
  list.clear();
}

// Runs through the groups whether or not Start set them up. Within a group the channels are
// disconnected before the entries are destroyed, so a handler does not run on entries already
// gone.
void AudioCockpitReporter::Stop() {
  if (started_ && lockOn_ != nullptr) {
    lockOn_->ClearListener();
    started_ = false;
  }
  Unsubscribe<0, bool, &AudioCockpitReporter::OnMissile>();
  Unsubscribe<1, const CockpitAlertValue&, &AudioCockpitReporter::OnNavigation>();
  Unsubscribe<2, const CockpitAlertValue&, &AudioCockpitReporter::OnProximity>();
  Unsubscribe<3, const CockpitAlertValue&, &AudioCockpitReporter::OnGForce>();
  for (Event& e : alerts_) e.Destroy();
  Unsubscribe<4, const CargoScoopRecord*, &AudioCockpitReporter::OnScoop>();
  Unsubscribe<14, bool, &AudioCockpitReporter::OnScoopLowered>();
  for (Event* e : {&scooping_, &scoopClosed_, &holdBlocked_, &collected_, &scoopLowered_}) e->Destroy();
  scoopAmount_.DestroyRtpc();
  scoopSpeed_.DestroyRtpc();
  Unsubscribe<5, float, &AudioCockpitReporter::OnValue>();
  Unsubscribe<6, bool, &AudioCockpitReporter::OnMalfunction>();
  malfunction_.Destroy();
  // OnValue tests this pointer, so clearing it also ends its use of the name held in the data.
  valueRtpc_ = nullptr;
  TearDown(loopsA_);
  TearDown(loopsB_);
  Unsubscribe<7, const TargetRecord*, &AudioCockpitReporter::OnTarget>();
  Unsubscribe<8, float, &AudioCockpitReporter::OnReport>();
  for (Event& e : standing_) e.Destroy();
  for (Event& e : kinds_) e.Destroy();
  for (Event* e : {&targetLost_, &report_, &scanRising_}) e->Destroy();
  for (Event& e : scanStates_) e.Destroy();
  reportRtpc_.DestroyRtpc();
  Unsubscribe<9, const SensorRecord*, &AudioCockpitReporter::OnSensors>();
  Unsubscribe<10, bool, &AudioCockpitReporter::OnRangeStep>();
  Unsubscribe<11, const AudioChannelSignal&, &AudioCockpitReporter::OnRangeChanged>();
  for (Event* e : {&rangeShrunk_, &rangeChange_, &stepUp_, &stepDown_}) e->Destroy();
  for (Event& e : counters_) e.Destroy();
  for (AudioEmitterHandle* h : {&sensorA_, &sensorB_, &lookingAtRadar_}) h->DestroyRtpc();
  Unsubscribe<12, bool, &AudioCockpitReporter::OnAssist>();
  assistOff_.Destroy();
  assistOn_.Destroy();
  Unsubscribe<13, bool, &AudioCockpitReporter::OnGear>();
  gearLowered_.Destroy();
  gearRaised_.Destroy();
  // The lock-on entries; their state goes with them.
  for (Event* e : {&lockTones_.pulse, &lockTones_.sequence, &lockTones_.change}) e->Destroy();
  lockTones_.progress.DestroyRtpc();
  lockTones_.active = lockTones_.pulsed = lockTones_.lastFull = lockTones_.lastEmpty = false;
  lockTones_.object = GameObjectHandle();
  lockTones_.lastProgress = 0.0f;
  Unsubscribe<15, const audio::ScanRecord*, &AudioCockpitReporter::OnScan>();
  for (Event* e : {&ping_, &scanLoop_, &pulse_, &result_, &yes_, &no_}) e->Destroy();
  scanA_.DestroyRtpc();
  scanB_.DestroyRtpc();
  Unsubscribe<18, const PreFlightCheckRecord*, &AudioCockpitReporter::OnPreFlight>();
  // These entries are begun with plain Start and carry no mark, so they are stopped through the
  // handle.
  check_[1].handle.StopEvent();
  check_[0].handle.StopEvent();
  for (Event& e : check_) e.Destroy();
  Unsubscribe<16, const ShipSystemsRecord*, &AudioCockpitReporter::OnSystems>();
  for (Event* e : {&lightsOn_, &lightsOff_, &fireGroup_, &fuelScoop_, &chargeStarted_, &denied_, &chargeCancelled_}) {
    e->Destroy();
  }
  // The cues go with the group only while the start still counts (with a
  // lock-on sound to leave, it was cleared above); else the destructor
  // lets them go.
  if (started_) ReleaseMaskCues();
  const int32_t mode = state_ != nullptr ? state_->GetState() : 0;
  if (mode == 1) {
    TearDown(loopsA_);
    Unsubscribe<17, const InterdictionRecord*, &AudioCockpitReporter::OnInterdiction>();
    interdictionLoop_.Destroy();
    ownBalance_.DestroyRtpc();
    otherBalance_.DestroyRtpc();
  } else if (mode == 2) {
    TearDown(loopsB_);
  }
  started_ = false;
}

// --- The lock-on listener -----------------------------------------------------------

void AudioCockpitReporter::LockTones::BeginSequence(const GameObjectHandle& weapon, bool force) {
  // Without force a running sequence is left untouched, and the remembered weapon is not replaced
  // either. With force the sequence starts again and takes the new weapon.
  if (!force && active) return;
  pulse.handle.StopEvent();
  sequence.Start();
  active = true;
  object = weapon;
}

void AudioCockpitReporter::LockTones::SwitchObject(const GameObjectHandle& weapon) {
  // Being told of the same weapon again makes no sound. For a different one the switch event is
  // stopped before it is started, so quick changes restart it instead of layering it.
  if (weapon == object) return;
  pulse.handle.StopEvent();
  change.handle.StopEvent();
  change.Start();
  object = weapon;
}

void AudioCockpitReporter::LockTones::EndSequence() {
  // An active sequence is cut only when progress lies strictly between 0 and 1. At 0.4 the sounds
  // stop and active is cleared; at exactly 1.0 they play on and active stays set. The weapon is
  // forgotten in both cases.
  if (!active || (lastProgress > 0.0f && lastProgress < 1.0f)) {
    change.handle.StopEvent();
    sequence.handle.StopEvent();
    active = false;
  }
  object = GameObjectHandle();
}

void AudioCockpitReporter::LockTones::Pulse() {
  // The first pulse always plays. Later ones play only while a sequence is active and partly
  // complete: with pulsed set, progress 0.5 plays again but 1.0 does not. StopAll clears the mark
  // and allows a first pulse again.
  if (!pulsed || (active && lastProgress > 0.0f && lastProgress < 1.0f)) {
    pulse.Start();
    pulsed = true;
  }
}

// Resets the marks but keeps the weapon and the last progress, so a later SwitchObject with the
// same weapon is still ignored.
void AudioCockpitReporter::LockTones::StopAll() {
  pulse.handle.StopEvent();
  change.handle.StopEvent();
  sequence.handle.StopEvent();
  pulsed = false;
  active = false;
}

// Only the remembered weapon is dropped; sounds already playing go on.
void AudioCockpitReporter::LockTones::ForgetObject(const GameObjectHandle& weapon) {
  if (weapon == object) object = GameObjectHandle();
}

// The flags take priority over the number, with full ahead of empty, and each acts only on the
// call where it first appears.
void AudioCockpitReporter::LockTones::SetProgress(float value, bool full, bool empty) {
  if (full) {
    if (full != lastFull) {
      progress.SetRtpc(1.0f);
      lastProgress = 1.0f;
    }
  } else if (empty) {
    // Progress returns to 0 only when no sequence is active and no pulse has played. If an active
    // sequence stood at 0.6, the 0.6 is kept, so EndSequence still sees a partial lock and stops
    // the sounds.
    if (empty != lastEmpty && !active && !pulsed) {
      progress.SetRtpc(0.0f);
      lastProgress = 0.0f;
    }
  } else if (std::isfinite(value)) {
    progress.SetRtpc(value);
    lastProgress = value;
  }
  // Recorded on each call, even when the value was not finite, so a flag that drops and comes back
  // counts as new.
  lastFull = full;
  lastEmpty = empty;
}

// --- Channel handlers ---------------------------------------------------------------

bool AudioCockpitReporter::OnMissile(bool on) {
  // Suppression returns before starts and stops alike, so the alert and its mark stay as they are
  // until a value arrives after suppression ends.
  if (Suppressed()) return false;
  on ? alerts_[4].StartOnce() : alerts_[4].StopMarked();
  return false;
}

// The indices a and b name a pair in alerts_. The first level is tested first and wins if both are
// set; it starts only a. The second starts both, and with neither level both are stopped.
bool AudioCockpitReporter::OnAlert(int a, int b, const CockpitAlertValue& value) {
  if (Suppressed()) return false;
  if (value.level1) {
    alerts_[a].StartOnce();
  } else if (value.level2) {
    alerts_[a].StartOnce();
    alerts_[b].StartOnce();
  } else {
    alerts_[a].StopMarked();
    alerts_[b].StopMarked();
  }
  return false;
}

bool AudioCockpitReporter::OnScoop(const CargoScoopRecord* record) {
  // Tested outside the scooping branch, so a collection sounds even in a record without a scooping
  // target.
  if (record->collected) collected_.Start();
  if (record->scoopingTarget) {
    SetRtpc(scoopSpeed_, record->scoopSpeed.x());
    SetRtpc(scoopAmount_, record->scoopAmount.x());
    scooping_.StartOnce();
    record->scoopClosed ? scoopClosed_.StartOnce() : scoopClosed_.StopMarked();
    if (record->holdBlocked) {
      // Returning here skips the shared stop at the end, which covers both other cases: scooping
      // with room in the hold, and not scooping at all.
      holdBlocked_.StartOnce();
      return false;
    }
  } else {
    scooping_.StopMarked();
    scoopClosed_.StopMarked();
  }
  holdBlocked_.StopMarked();
  return false;
}

bool AudioCockpitReporter::OnValue(float value) {
  // This value goes to the audio service directly and not through SetRtpc, so it needs its own
  // finite check. The name is null before the group is set up and after Stop.
  if (audio_ != nullptr && valueRtpc_ != nullptr && std::isfinite(value)) audio_->SetGlobalRtpc(valueRtpc_, value);
  return false;
}

bool AudioCockpitReporter::OnTarget(const TargetRecord* record) {
  if (record->newTarget) {
    if (record->targetKind == 0) {
      // The events are in the order of the standing classes 0, 1, 3, 4, 2.
      static constexpr int kByStanding[5] = {0, 1, 4, 2, 3};
      // The range check guards the table lookup. Standing 2 maps to entry 4, while 3 maps to entry
      // 2 and 4 to entry 3. Values outside 0 to 4 play nothing.
      if (record->standing >= 0 && record->standing < 5) standing_[kByStanding[record->standing]].Start();
    } else if (record->targetKind >= 1 && record->targetKind <= 4) {
      // Kinds count from 1 and the array from 0, so kind 3 plays kinds_[2].
      kinds_[record->targetKind - 1].Start();
    }
  }
  if (record->targetLost) targetLost_.Start();
  record->scanRising ? scanRising_.StartOnce() : scanRising_.StopMarked();
  const bool states[3] = {record->scanState1, record->scanState2, record->scanState3};
  for (int i = 0; i < 3; ++i) {
    if (states[i]) scanStates_[i].Start();
  }
  return false;
}

bool AudioCockpitReporter::OnReport(float count) {
  // The count is set before the event starts, so the report begins with the new value.
  SetRtpc(reportRtpc_, count);
  report_.Start();
  return false;
}

bool AudioCockpitReporter::OnSensors(const SensorRecord* record) {
  SetRtpc(lookingAtRadar_, record->lookingAtRadar ? 1.0f : 0.0f);
  if (record->rangeShrunk) rangeShrunk_.Start();
  // Scales a fraction to the percent range of the RTPC: 0.25 becomes 25.
  SetRtpc(sensorA_, record->sensorValueA.x() * 100.0f);
  SetRtpc(sensorB_, record->sensorValueB.x());
  // Counters A, B, D and C, each against its own last value.
  const int32_t now[4] = {record->countA, record->countB, record->countC, record->countD};
  static constexpr int kOrder[4] = {0, 1, 3, 2};
  for (int i = 0; i < 4; ++i) {
    // Only a rise plays, once however large. If the counts A to D go from 2, 1, 0, 0 to 3, 1, 0,
    // 1, entries 0 (A) and 2 (D) start.
    if (now[kOrder[i]] > lastCounters_[kOrder[i]]) counters_[i].Start();
  }
  // Falls are stored too, so a count going 3, 1, 2 plays on the last step although 2 is below the
  // earlier 3.
  for (int i = 0; i < 4; ++i) lastCounters_[i] = now[i];
  return false;
}

bool AudioCockpitReporter::OnRangeStep(bool up) {
  // Started without a mark at each step, so OnRangeChanged has to stop it through the handle;
  // StopMarked would do nothing.
  rangeChange_.Start();
  up ? stepUp_.Start() : stepDown_.Start();
  return false;
}

bool AudioCockpitReporter::OnRangeChanged(const AudioChannelSignal&) {
  rangeChange_.handle.StopEvent();
  return false;
}

bool AudioCockpitReporter::OnMalfunction(bool on) {
  on ? malfunction_.StartOnce() : malfunction_.StopMarked();
  return false;
}

bool AudioCockpitReporter::OnAssist(bool on) {
  // A true value selects the assist-off event and a false one the assist-on event.
  on ? assistOff_.Start() : assistOn_.Start();
  return false;
}

bool AudioCockpitReporter::OnGear(bool down) {
  down ? gearLowered_.Start() : gearRaised_.Start();
  return false;
}

bool AudioCockpitReporter::OnScoopLowered(bool lowered) {
  if (lowered) scoopLowered_.Start();
  return false;
}

bool AudioCockpitReporter::OnScan(const audio::ScanRecord* record) {
  if (record->scanByte) {
    scanLoop_.StartOnce();
    SetRtpc(scanA_, record->scanVectorA.x() * 100.0f);
  } else {
    scanLoop_.StopMarked();
    SetRtpc(scanA_, 0.0f);
  }
  if (record->scanPulse) pulse_.Start();
  record->pingActive ? ping_.StartOnce() : ping_.StopMarked();
  // The mark still reflects the previous record, because the result loop is updated further down.
  // A yes or no in the very record that starts the loop is therefore silent, while one in the
  // record that ends it still plays.
  if (result_.playing) {
    if (record->scanResultYes) yes_.Start();
    if (record->scanResultNo) no_.Start();
  }
  record->scanFlag ? result_.StartOnce() : result_.StopMarked();
  SetRtpc(scanB_, record->scanVectorB.x() * 100.0f);
  return false;
}

bool AudioCockpitReporter::OnSystems(const ShipSystemsRecord* record) {
  if (record->lightsOn) lightsOn_.Start();
  if (record->lightsOff) lightsOff_.Start();
  if (record->fireGroupChanged) fireGroup_.Start();
  record->systemsFlag ? fuelScoop_.StartOnce() : fuelScoop_.StopMarked();
  // The cast gives both branches the type void, as the conditional operator needs. Play is called
  // for each record while life support is down, and PostStop for each one while it is not.
  if (maskCues_[0] != nullptr) record->lifeSupportDown ? (void)maskCues_[0]->Play() : maskCues_[0]->PostStop();
  if (record->lifeSupportLost && maskCues_[1] != nullptr) maskCues_[1]->Play();
  if (record->lifeSupportBack && maskCues_[2] != nullptr) maskCues_[2]->Play();
  // At most one drive event plays per record: a started charge hides a denial, and a denial hides
  // a cancellation.
  if (record->driveChargeStarted) {
    chargeStarted_.Start();
  } else if (record->driveDenied) {
    denied_.Start();
  } else if (record->driveChargeCancelled) {
    chargeCancelled_.Start();
  }
  return false;
}

bool AudioCockpitReporter::OnPreFlight(const PreFlightCheckRecord* record) {
  if (record->active) {
    // Plain Start is used, so each active record starts this event anew rather than only the
    // first.
    check_[0].Start();
    if (record->flagA) {
      check_[1].Start();
    } else {
      check_[1].handle.StopEvent();
    }
    if (record->flagB) check_[2].Start();
  } else {
    check_[1].handle.StopEvent();
    check_[0].handle.StopEvent();
  }
  return false;
}

bool AudioCockpitReporter::OnInterdiction(const InterdictionRecord* record) {
  if (record->interdicted) {
    interdictionLoop_.StartOnce();
    SetRtpc(ownBalance_, record->ownBalance.x());
    SetRtpc(otherBalance_, record->otherBalance.x());
  } else if (interdictionLoop_.playing) {
    interdictionLoop_.StopMarked();
    SetRtpc(ownBalance_, 0.0f);
    SetRtpc(otherBalance_, 0.0f);
  }
  return false;
}
