/*
 * Voices one ship by turning the values of ShipAudioComponent's channels into audio events,
 * switches, states and RTPCs. Start reads the activity's parameter records, creates the audio
 * objects they name and subscribes a handler to each channel it needs; an absent record leaves its
 * part out. Whether the local player flies the ship is settled once in Start: the player's own
 * ship writes global RTPCs by name, while other ships write RTPCs created in an emitter group.
 * Handlers keep a little state between calls, such as smoothed values and last seen flags, which
 * Start seeds where a channel reports changes alone. Stop undoes Start, cutting subscriptions
 * before it destroys the objects their handlers use.
 */
#include "game/audio/ship_reporter.h"

#include <bit>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/flight_transition_state.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/placement.h"
#include "game/interfaces/thruster_visuals.h"

namespace {

// Parameter words are untyped 32-bit values, so a float is recovered from its bits and not
// converted: the word 0x3F000000 gives 0.5.
float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr const char* kAllGroup = "All";
// The order must match the lanes of ShipRotationBlock and the enum run kPitch to kSpeedRot, since
// both are used as indices into this table.
constexpr const char* kOtherRotation[4] = {"spaceship_pitch_other", "spaceship_yaw_other", "spaceship_roll_other",
                                           "spaceship_speed_rot_other"};
constexpr const char* kSelfRotation[4] = {"spaceship_pitch_self", "spaceship_yaw_self", "spaceship_roll_self",
                                          "spaceship_speed_rot_self"};
// The position is the drive state number, because OnDriveState uses the state itself as index into
// the events built from these suffixes.
constexpr const char* kDriveSuffixes[4] = {"_idle", "_warmup", "_firing", "_cooldown"};

// The drive status's flag: its object's code is not 0.
bool StatusFlag(const IDriveProperties* drive) {
  // A missing drive, a status object that is not live, or one without IStatusCode all give false,
  // the same answer as code 0.
  const GameObjectHandle status = drive != nullptr ? drive->GetStatusObject() : GameObjectHandle();
  const IStatusCode* code = status.IsLive() ? status.GetInterfacePlain<IStatusCode>() : nullptr;
  return code != nullptr && code->GetCode() != 0;
}

// The motion RTPC entries of other ships, in their order of creation.
enum MotionRtpc { kAOther, kBOther, kCOther, kARelativeOther, kPitch, kYaw, kRoll, kSpeedRot, kThrust };

}  // namespace

// The pass key is fixed by channel number, argument type and handler together. Subscribe and
// Unsubscribe must therefore be given the same three, or the slot would be released under a
// different key from the one it was entered with.
template <uint32_t N, class Arg, bool (AudioShipReporter::*Handler)(Arg)>
const UpdatePassInvoker& AudioShipReporter::Key() {
  return AudioChannelPass<AudioShipReporter, &AudioShipReporter::slots_, N, Arg, Handler>::Key();
}

// N picks both the slot and the channel interface looked up on the owner. If there is no owner or
// the binding fails, the slot stays unsubscribed and that handler is not called.
template <uint32_t N, class Arg, bool (AudioShipReporter::*Handler)(Arg)>
void AudioShipReporter::Subscribe() {
  if (Owner() == nullptr) return;
  if (BindAudioChannel(slots_[N], Owner()->LookupInterface(ShipAudioComponent::ChannelId(N)))) {
    SubscriberSlot::SubscribeLocal(slots_[N], Key<N, Arg, Handler>());
  }
}

// Stop runs this for channels that Start may have skipped, so it is also called on slots that were
// never subscribed.
template <uint32_t N, class Arg, bool (AudioShipReporter::*Handler)(Arg)>
void AudioShipReporter::Unsubscribe() {
  SubscriberSlot::UnsubscribeLocal(slots_[N], Key<N, Arg, Handler>());
}

// The function-local static gives all reporters one shared key, built on first use, so that
// subscribing and unsubscribing name the same object.
const UpdatePassInvoker& AudioShipReporter::FrameKey() {
  static const UpdatePass<AudioShipReporter, &AudioShipReporter::frameSlot_, float, &AudioShipReporter::OnFrame> key;
  return key;
}

// Interfaces are looked up once here, and each pointer may be null, which is why the methods test
// them before use. events_ is built from emitters_ and ship_; as members are initialised in
// declaration order, the class must declare those two ahead of it.
AudioShipReporter::AudioShipReporter(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      audio_(owner != nullptr ? owner->LookupInterface<IAudioService>() : nullptr),
      conditionData_(owner != nullptr ? owner->LookupInterface<IAudioConditionData>() : nullptr),
      emitters_(owner != nullptr ? owner->LookupInterface<IAudioEmitterManager>() : nullptr),
      control_(owner != nullptr ? owner->LookupInterface<IShipControl>() : nullptr),
      transition_(owner != nullptr ? owner->LookupInterface<IFlightTransitionState>() : nullptr),
      thrusterVisuals_(owner != nullptr ? owner->LookupInterface<IThrusterVisuals>() : nullptr),
      placement_(owner != nullptr ? owner->LookupInterface<IPlacement>() : nullptr),
      drive_(owner != nullptr ? owner->LookupInterface<IDriveProperties>() : nullptr),
      params_(owner != nullptr ? owner->LookupInterface<GenericParamTable>() : nullptr),
      ship_(owner != nullptr && owner->GetGameObject() != nullptr ? owner->GetGameObject()->Handle()
                                                                  : GameObjectHandle()),
      events_(emitters_, ship_) {}

// Stop clears started_, so an activity that was already stopped is not torn down a second time.
AudioShipReporter::~AudioShipReporter() {
  if (started_) Stop();
}

// The emitter manager is the one interface the start waits for. The others are optional, and their
// parts are skipped when they are absent.
bool AudioShipReporter::IsReadyToStart(ReadinessReporter& reporter) {
  if (emitters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  return emitters_->IsReady(reporter);
}

// Parameter n leads to a table of the given number of words. Callers treat null as "this ship has
// no such sound" and must not index beyond the count they asked for.
const uint32_t* AudioShipReporter::Record(uint32_t n, uint32_t words) const {
  return DataTable<uint32_t>(Param(n), words);
}

CountedPtr<AudioEmitter> AudioShipReporter::Emitter(uint32_t slot) const {
  return emitters_ != nullptr ? emitters_->FindEmitter(Text(slot)) : CountedPtr<AudioEmitter>();
}

// Null names and values that are NaN or infinite are dropped here, so callers can pass Text
// results and block lanes straight in. The global then keeps its former value.
void AudioShipReporter::SetGlobal(const char* name, float value) const {
  if (audio_ != nullptr && name != nullptr && std::isfinite(value)) audio_->SetGlobalRtpc(name, value);
}

// Takes parameter words and not strings; unless both resolve to text, the state group is left as
// it is.
void AudioShipReporter::SetState(uint32_t group, uint32_t state) const {
  const char* g = Text(group);
  const char* s = Text(state);
  if (audio_ != nullptr && g != nullptr && s != nullptr) audio_->SetState(oStringA(g), oStringA(s));
}

// Builds RTPC names from the record's base names: a base of "speed" in names[0] gives
// "speed_self", "speed_relative_self" and "speed_stationary_self", and "speed_other" for another
// ship. names[4] holds the rate as float bits. isSelf_ must be set before the call, as it decides
// whether RTPCs are created as well.
void AudioShipReporter::BuildMotionNames(const uint32_t* names) {
  const std::string a = Text(names[0]) != nullptr ? Text(names[0]) : "";
  const std::string b = Text(names[1]) != nullptr ? Text(names[1]) : "";
  const std::string c = Text(names[3]) != nullptr ? Text(names[3]) : "";
  aSelf_ = a + "_self";
  cSelf_ = c + "_self";
  aRelativeSelf_ = a + "_relative" + "_self";
  bRelativeSelf_ = b + "_relative" + "_self";
  aStationarySelf_ = a + "_stationary" + "_self";
  cRelativeSelf_ = c + "_relative" + "_self";
  cRelativeSmoothSelf_ = c + "_relative" + "_smooth" + "_self";
  cDirectionalSelf_ = c + "_directional" + "_self";
  rate_ = AsFloat(names[4]);
  // The self names above are built for other ships too, because Stop asks afresh who flies the
  // ship and may reset those globals even if the ship started as another's.
  if (isSelf_) return;
  AudioEmitterGroup* all = nullptr;
  CountedPtr<AudioEmitterGroup> group;
  // The counted pointer holds the group for the rest of the function, while the raw pointer is
  // handed to CreateRtpc.
  if (emitters_ != nullptr) group = emitters_->FindGroup(kAllGroup);
  all = group.Get();
  const std::string others[4] = {a + "_other", b + "_other", c + "_other", a + "_relative" + "_other"};
  // The index follows MotionRtpc: 0 to 3 take the motion names and 4 to 7 the rotation names, so i
  // = 5 creates "spaceship_yaw_other" at kYaw. OnMotion and OnRotation rely on this order.
  for (int i = 0; i < 8; ++i) {
    AudioRtpcDesc desc;
    desc.name = oStringA(i < 4 ? others[i].c_str() : kOtherRotation[i - 4]);
    // The b entry gets no rate limit; OnMotion already smooths its value before sending it.
    desc.flags = i == kBOther ? 0u : static_cast<uint32_t>(AudioEmitterRtpc::kRateLimited);
    desc.rate = rate_;
    motionRtpcs_[i] = AudioEmitterGroup::CreateRtpc(all, desc);
  }
  AudioRtpcDesc thrust;
  thrust.name = "thrust";
  thrust.flags = AudioEmitterRtpc::kClamp | AudioEmitterRtpc::kRateLimited;
  thrust.minimum = 0.0f;
  thrust.maximum = 1.0f;
  thrust.rate = rate_;
  motionRtpcs_[kThrust] = AudioEmitterGroup::CreateRtpc(all, thrust);
}

void AudioShipReporter::Start() {
  // Decided once per run. Handlers and Stop use this stored answer, so the choice between global
  // and group RTPCs cannot change while the activity runs.
  isSelf_ = control_ != nullptr && control_->IsFlownByLocalPlayer();
  if (!isSelf_ && conditionData_ != nullptr) conditionData_->SetShipKind(ship_, static_cast<int32_t>(Param(18)));
  assistMode2_ = control_ != nullptr && control_->flightAssistMode == 2;
  // The player's ship always starts its configured event set; another ship does not while its
  // flight transition is in state 1. eventsStarted_ records the outcome, so that Stop tears down
  // the set just when it was started.
  if (Param(1) != 0 && (isSelf_ || transition_ == nullptr || transition_->GetState() != 1)) {
    AudioEmitterEventSetDesc desc;
    ReadAudioEmitterEventSetDesc(*this, Param(1), desc);
    events_.Configure(desc, isSelf_);
    events_.Start();
    eventsStarted_ = true;
  }
  CountedPtr<AudioEmitterGroup> all;
  if (emitters_ != nullptr) all = emitters_->FindGroup(kAllGroup);

  // Names and RTPCs are made before the two subscriptions, so they exist when the first motion or
  // rotation argument arrives. Both handlers share this record, and motionRtpcs_ is filled nowhere
  // else.
  if (const uint32_t* r = Record(5, 6); r != nullptr && Plays(r[5])) {
    BuildMotionNames(r);
    Subscribe<0, const ShipMotionArgument&, &AudioShipReporter::OnMotion>();
    Subscribe<1, const ShipRotationArgument&, &AudioShipReporter::OnRotation>();
  }
  if (const uint32_t* r = Record(2, 3); r != nullptr && Plays(r[2])) {
    demandEvent_ = AudioEmitter::CreateEvent(Emitter(r[1]).Get(), oStringA(Text(r[0])), 4);
    Subscribe<2, bool, &AudioShipReporter::OnDemand>();
  }
  if (const uint32_t* r = Record(11, 5); r != nullptr && Plays(r[3])) {
    // The launch event has the same flags less 4: a nonzero r[4] gives 6 and 2, and zero gives 22
    // and 18.
    const uint32_t f = r[4] != 0 ? 6u : 22u;
    CountedPtr<AudioEmitter> emitter = Emitter(r[2]);
    dockWindowEvent_ = AudioEmitter::CreateEvent(emitter.Get(), oStringA(Text(r[0])), f);
    launchEvent_ = AudioEmitter::CreateEvent(emitter.Get(), oStringA(Text(r[1])), f - 4);
    dockStatus_ = AudioEmitterGroup::CreateSwitch(all.Get(), "dock_status");
    Subscribe<3, bool, &AudioShipReporter::OnDocked>();
    Subscribe<4, bool, &AudioShipReporter::OnDockingWindow>();
    Subscribe<5, const AudioChannelSignal&, &AudioShipReporter::OnLaunched>();
  }
  if (const uint32_t* r = Record(3, 3); r != nullptr && Plays(r[2])) {
    speedEvent_ = AudioEmitter::CreateEvent(Emitter(r[1]).Get(), oStringA(Text(r[0])), 4);
    Subscribe<6, bool, &AudioShipReporter::OnSpeedFlag>();
  }
  if (const uint32_t* r = Record(6, 2); r != nullptr && Plays(r[1])) {
    AudioRtpcDesc desc;
    desc.name = Text(r[0]);
    speedDifference_ = AudioEmitterGroup::CreateRtpc(all.Get(), desc);
    Subscribe<7, const oVector4&, &AudioShipReporter::OnSpeedDifference>();
  }
  if (const uint32_t* r = Record(4, 5); r != nullptr && Plays(r[2])) {
    CountedPtr<AudioEmitterGroup> group;
    if (emitters_ != nullptr) group = emitters_->FindGroup(Text(r[1]));
    // The flags start at 4, gain 2 when r[3] is set and gain 16 when r[4] is zero, so r[3] = 1
    // with r[4] = 0 gives 22.
    const uint32_t flags = 4u | (r[3] != 0 ? 2u : 0u) | (r[4] != 0 ? 0u : 16u);
    const std::string base = Text(r[0]) != nullptr ? Text(r[0]) : "";
    for (int i = 0; i < 4; ++i) {
      driveEvents_[i] =
          AudioEmitterGroup::CreateEvent(group.Get(), oStringA((base + kDriveSuffixes[i]).c_str()), flags);
    }
    Subscribe<8, int32_t, &AudioShipReporter::OnDriveState>();
  }
  if (const uint32_t* r = Record(8, 7); r != nullptr && Plays(r[5])) {
    CountedPtr<AudioEmitter> emitter = Emitter(r[1]);
    const std::string base = Text(r[0]) != nullptr ? Text(r[0]) : "";
    assistBegin_ = AudioEmitter::CreateEvent(emitter.Get(), oStringA((base + "_b").c_str()), r[6]);
    assistEnd_ = AudioEmitter::CreateEvent(emitter.Get(), oStringA((base + "_e").c_str()), r[6]);
    // Channel 9 reports changes, so the state that holds at start must be applied here from the
    // mode read above; otherwise it would stay unset until the pilot switches modes.
    SetState(r[2], assistMode2_ ? r[3] : r[4]);
    Subscribe<9, bool, &AudioShipReporter::OnAssistMode>();
  }
  if (const uint32_t* r = Record(9, 4); r != nullptr && Plays(r[2])) {
    flagBEvent_ = AudioEmitter::CreateEvent(Emitter(r[1]).Get(), oStringA(Text(r[0])), r[3] != 0 ? 4u : 20u);
    Subscribe<10, bool, &AudioShipReporter::OnPilotFlagB>();
  }
  // The start value of the nearest-ship distance.
  if (const uint32_t* r = Record(7, 3); r != nullptr && placement_ != nullptr) {
    // The player's ship writes the global named by r[0]. Another ship gets its own RTPC named by
    // r[1], and only if r[2] asks for it.
    const oVector4 start = placement_->GetStartVector();
    if (isSelf_) {
      SetGlobal(Text(r[0]), start.x());
    } else if (r[2] != 0) {
      AudioRtpcDesc desc;
      desc.name = Text(r[1]);
      startValue_ = AudioEmitterGroup::CreateRtpc(all.Get(), desc);
      if (std::isfinite(start.x())) startValue_.SetRtpc(start.x());
    }
  }
  if (isSelf_) {
    if (Record(10, 4) != nullptr) Subscribe<11, const ShipPowerBlock*, &AudioShipReporter::OnPower>();
    // Needs no record, because OnDamage writes to fixed names.
    Subscribe<12, const ShipDamageBlock*, &AudioShipReporter::OnDamage>();
    const bool local = control_ != nullptr && control_->IsFlownByLocalPlayer();
    if (Record(13, 3) != nullptr && local) Subscribe<13, bool, &AudioShipReporter::OnPilotFlagA>();
    if (Record(12, 2) != nullptr && local) Subscribe<14, const ShipRadarBlock*, &AudioShipReporter::OnRadar>();
    if (Text(Param(14)) != nullptr) Subscribe<15, const oVector4&, &AudioShipReporter::OnNearestShip>();
    if (Record(15, 5) != nullptr) {
      // An empty text makes the first non-empty status text count as a change and be sent. The
      // flag is seeded from the current code instead, so its state is set only when the code later
      // moves between zero and nonzero.
      statusText_.clear();
      statusFlag_ = StatusFlag(drive_);
      Subscribe<16, const ShipStatusBlock*, &AudioShipReporter::OnStatus>();
    }
    // Sets the off state to agree with thrusterOn_ = false. If the thrusters are already on, the
    // first OnFrame sees a difference and sends the on state.
    if (const uint32_t* r = Record(16, 3)) SetState(r[0], r[2]);
    thrusterOn_ = false;
    SubscriberSlot::SubscribeFrameUpdate(frameSlot_, FrameKey());
    // Words 0 to 4 name the five refinery events and word 5 their emitter, which is kept in a
    // member until Stop.
    if (const uint32_t* r = Record(17, 6)) {
      refineryEmitter_ = Emitter(r[5]);
      const uint32_t flags[5] = {16, 16, 24, 20, 24};
      for (int i = 0; i < 5; ++i) {
        refinery_[i] = AudioEmitter::CreateEvent(refineryEmitter_.Get(), oStringA(Text(r[i])), flags[i]);
      }
      Subscribe<19, const ShipRefineryBlock*, &AudioShipReporter::OnRefinery>();
    }
  }
  started_ = true;
}

// Each handler is unsubscribed before the events, switches or RTPCs it drives are destroyed, so no
// channel can reach a destroyed handle. Keep that order when adding a channel.
void AudioShipReporter::Stop() {
  if (eventsStarted_) {
    events_.StopEvents();
    events_.DestroyEvents();
    eventsStarted_ = false;
  }
  Unsubscribe<0, const ShipMotionArgument&, &AudioShipReporter::OnMotion>();
  Unsubscribe<1, const ShipRotationArgument&, &AudioShipReporter::OnRotation>();
  for (AudioEmitterGroupHandle& h : motionRtpcs_) h.DestroyRtpc();
  Unsubscribe<2, bool, &AudioShipReporter::OnDemand>();
  Unsubscribe<3, bool, &AudioShipReporter::OnDocked>();
  Unsubscribe<4, bool, &AudioShipReporter::OnDockingWindow>();
  Unsubscribe<5, const AudioChannelSignal&, &AudioShipReporter::OnLaunched>();
  Unsubscribe<6, bool, &AudioShipReporter::OnSpeedFlag>();
  Unsubscribe<7, const oVector4&, &AudioShipReporter::OnSpeedDifference>();
  Unsubscribe<8, int32_t, &AudioShipReporter::OnDriveState>();
  Unsubscribe<9, bool, &AudioShipReporter::OnAssistMode>();
  Unsubscribe<10, bool, &AudioShipReporter::OnPilotFlagB>();
  demandEvent_.DestroyEvent();
  dockWindowEvent_.DestroyEvent();
  launchEvent_.DestroyEvent();
  dockStatus_.DestroySwitch();
  speedEvent_.DestroyEvent();
  speedDifference_.DestroyRtpc();
  for (AudioEmitterGroupHandle& h : driveEvents_) h.DestroyEvent();
  assistBegin_.DestroyEvent();
  assistEnd_.DestroyEvent();
  flagBEvent_.DestroyEvent();
  startValue_.DestroyRtpc();
  Unsubscribe<11, const ShipPowerBlock*, &AudioShipReporter::OnPower>();
  Unsubscribe<12, const ShipDamageBlock*, &AudioShipReporter::OnDamage>();
  Unsubscribe<13, bool, &AudioShipReporter::OnPilotFlagA>();
  Unsubscribe<14, const ShipRadarBlock*, &AudioShipReporter::OnRadar>();
  Unsubscribe<15, const oVector4&, &AudioShipReporter::OnNearestShip>();
  Unsubscribe<16, const ShipStatusBlock*, &AudioShipReporter::OnStatus>();
  // Mirrors the player-ship branch of Start by its stored isSelf_. The frame update goes first
  // because OnFrame also starts and stops refinery events.
  if (isSelf_) {
    SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, FrameKey());
    if (const uint32_t* r = Record(16, 3)) SetState(r[0], r[2]);
    Unsubscribe<19, const ShipRefineryBlock*, &AudioShipReporter::OnRefinery>();
    for (AudioEmitterHandle& h : refinery_) h.DestroyEvent();
    refineryEmitter_ = CountedPtr<AudioEmitter>();
  }
  // Asks the control again and does not use isSelf_: the globals are reset if the local player
  // flies this ship at the moment of stopping.
  if (control_ != nullptr && control_->IsFlownByLocalPlayer()) ResetSelfRtpcs();
  if (conditionData_ != nullptr) conditionData_->RemoveShip(ship_);
  started_ = false;
}

// Global RTPCs outlive the activity, so they are put back to resting values here. These are 0,
// apart from the nearest-ship distance and the status value.
void AudioShipReporter::ResetSelfRtpcs() const {
  if (Record(5, 6) != nullptr) {
    for (const std::string* name : {&aSelf_, &bRelativeSelf_, &cSelf_, &aRelativeSelf_, &cRelativeSelf_,
                                    &cDirectionalSelf_, &cRelativeSmoothSelf_}) {
      SetGlobal(name->c_str(), 0.0f);
    }
  }
  if (const uint32_t* r = Record(10, 4)) {
    for (int i = 0; i < 4; ++i) SetGlobal(Text(r[i]), 0.0f);
  }
  if (const uint32_t* r = Record(12, 2)) {
    for (int i = 0; i < 2; ++i) SetGlobal(Text(r[i]), 0.0f);
  }
  if (const uint32_t* r = Record(7, 3)) SetGlobal(Text(r[0]), 0.0f);
  for (const char* name : kSelfRotation) SetGlobal(name, 0.0f);
  SetGlobal("hull_strength_self", 0.0f);
  SetGlobal("shield_strength_self", 0.0f);
  // No ship near is expressed as the largest float. Infinity would not work, since SetGlobal drops
  // values that are not finite.
  SetGlobal(Text(Param(14)), std::numeric_limits<float>::max());
  if (const uint32_t* r = Record(15, 5)) SetGlobal(Text(r[1]), 1.0f);
}

// --- Channel handlers ---------------------------------------------------------------

bool AudioShipReporter::OnMotion(const ShipMotionArgument& argument) {
  const ShipMotionBlock& b = *argument.block;
  const float h = argument.stepTime;
  const float m0 = b.m[0].x();
  if (isSelf_) {
    // The target is 1 in assist mode 2 or when the speed moved by more than 0.1 since the last
    // argument, otherwise 0. It rises faster than it falls: with h = 0.1, a step from 0 towards 1
    // reaches 0.3, while one from 1 towards 0 reaches 0.95.
    const float target = assistMode2_ || std::fabs(m0 - previousM0_) > 0.1f ? 1.0f : 0.0f;
    stationary_ = SquareRootApproach(stationary_, target, target > stationary_ ? 3.0f : 0.5f, h);
    SetGlobal(aStationarySelf_.c_str(), stationary_);
    const float source = assistMode2_ ? b.m[1].x() : m0;
    // relative_, bValue_ and smoothRotation_ are each computed from their own last value, so a
    // single NaN let in would never leave. Bad input therefore skips the update.
    if (std::isfinite(source)) {
      // Gaps above 5 are glided over and smaller ones taken at once. From 10 towards 110 with h =
      // 0.1 the step is sqrt(100) * 5 * 0.1 = 5, giving 15. While the exit boost is applied the
      // value follows directly, whatever the gap.
      if (!b.exitBoostApplied && std::fabs(source - relative_) > 5.0f) {
        relative_ = SquareRootApproach(relative_, source, 5.0f, h);
      } else {
        relative_ = source;
      }
    }
  }
  if (std::isfinite(b.m[2].x())) bValue_ = SquareRootApproach(bValue_, b.m[2].x(), 3.0f, h);
  if (isSelf_) {
    SetGlobal(aRelativeSelf_.c_str(), relative_);
    SetGlobal(aSelf_.c_str(), m0);
    SetGlobal(bRelativeSelf_.c_str(), bValue_);
    SetGlobal(cSelf_.c_str(), b.m[3].x());
    SetGlobal(cRelativeSelf_.c_str(), b.m[4].x());
    SetGlobal(cDirectionalSelf_.c_str(), b.m[6].x());
    SetGlobal(cRelativeSmoothSelf_.c_str(), b.m[5].x());
    // Two of the accelerations are also written to the owner's parameter table under their RTPC
    // names. The entry is looked up on each call and no pointer into the table is kept.
    if (params_ != nullptr) {
      if (float* p = params_->GetOrInsertFloat(cRelativeSmoothSelf_.c_str())) *p = b.m[5].x();
      if (float* p = params_->GetOrInsertFloat(cRelativeSelf_.c_str())) *p = b.m[4].x();
    }
  } else {
    // The order must match the first four MotionRtpc entries. The fourth, the relative entry,
    // takes the signed speed and not relative_, which is updated for the player's ship alone.
    const float values[] = {m0, bValue_, b.m[3].x(), b.m[1].x()};
    for (int i = 0; i < 4; ++i) {
      if (std::isfinite(values[i])) motionRtpcs_[i].SetRtpcOverTime(values[i], h);
    }
    if (std::isfinite(b.m[7].x())) motionRtpcs_[kThrust].SetRtpcOverTime(b.m[7].x(), h);
  }
  if (conditionData_ != nullptr) {
    conditionData_->SetShipRelativeSpeed(ship_, b.m[0]);
    conditionData_->SetShipAcceleration(ship_, b.m[3]);
  }
  // Stored last, because the stationary test above needs the speed of the previous argument.
  previousM0_ = m0;
  return false;
}

bool AudioShipReporter::OnRotation(const ShipRotationArgument& argument) {
  const ShipRotationBlock& r = *argument.block;
  const float h = argument.stepTime;
  if (isSelf_) {
    for (int i = 0; i < 4; ++i) SetGlobal(kSelfRotation[i], r.r[i].x());
    // Only the rotation magnitude gets a smoothed copy; pitch, yaw and roll go out as sampled.
    if (std::isfinite(r.r[3].x())) smoothRotation_ = SquareRootApproach(smoothRotation_, r.r[3].x(), 0.665f, h);
    SetGlobal("spaceship_speed_rot_self_smooth", smoothRotation_);
  } else {
    for (int i = 0; i < 4; ++i) {
      if (std::isfinite(r.r[i].x())) motionRtpcs_[kPitch + i].SetRtpcOverTime(r.r[i].x(), h);
    }
  }
  return false;
}

bool AudioShipReporter::OnDemand(bool on) {
  on ? demandEvent_.StartEvent() : demandEvent_.StopEvent();
  return false;
}

bool AudioShipReporter::OnDocked(bool docked) {
  dockStatus_.SetSwitch(docked ? "docked" : "undocked");
  return false;
}

bool AudioShipReporter::OnDockingWindow(bool on) {
  on ? dockWindowEvent_.StartEvent() : dockWindowEvent_.StopEvent();
  return false;
}

// The launch event is started and left to play; nothing but Stop ends it from here.
bool AudioShipReporter::OnLaunched(const AudioChannelSignal&) {
  launchEvent_.StartEvent();
  return false;
}

bool AudioShipReporter::OnSpeedFlag(bool on) {
  on ? speedEvent_.StartEvent() : speedEvent_.StopEvent();
  return false;
}

bool AudioShipReporter::OnSpeedDifference(const oVector4& value) {
  if (std::isfinite(value.x())) speedDifference_.SetRtpc(value.x());
  return false;
}

bool AudioShipReporter::OnDriveState(int32_t state) {
  // All four are stopped first, so the old phase never sounds over the new one. State 2 is voiced
  // for every ship, but 0, 1 and 3 for the player's ship alone: another ship entering state 1
  // falls silent. A state outside 0 to 3 starts nothing and never becomes an index.
  for (const AudioEmitterGroupHandle& h : driveEvents_) h.StopEvent();
  if (state == 2) {
    driveEvents_[2].StartEvent();
  } else if (isSelf_ && (state == 0 || state == 1 || state == 3)) {
    driveEvents_[state].StartEvent();
  }
  return false;
}

bool AudioShipReporter::OnAssistMode(bool on) {
  // OnMotion reads this flag to choose its speed source and to hold the stationary target at 1.
  // Begin and end are separate events, each started on its own edge.
  assistMode2_ = on;
  on ? assistBegin_.StartEvent() : assistEnd_.StartEvent();
  if (const uint32_t* r = Record(8, 7)) SetState(r[2], on ? r[3] : r[4]);
  return false;
}

bool AudioShipReporter::OnPilotFlagB(bool on) {
  on ? flagBEvent_.StartEvent() : flagBEvent_.StopEvent();
  return false;
}

bool AudioShipReporter::OnPower(const ShipPowerBlock* block) {
  if (const uint32_t* r = Record(10, 4)) {
    // The record lists the three distributor channels first and the cockpit feedback last, so p[0]
    // moves to the end.
    const float values[4] = {block->p[1].x(), block->p[2].x(), block->p[3].x(), block->p[0].x()};
    for (int i = 0; i < 4; ++i) SetGlobal(Text(r[i]), values[i]);
  }
  return false;
}

bool AudioShipReporter::OnDamage(const ShipDamageBlock* block) {
  SetGlobal("hull_strength_self", block->d[1].x());
  SetGlobal("shield_strength_self", block->d[0].x());
  return false;
}

bool AudioShipReporter::OnPilotFlagA(bool on) {
  if (const uint32_t* r = Record(13, 3)) SetState(r[0], on ? r[1] : r[2]);
  return false;
}

bool AudioShipReporter::OnRadar(const ShipRadarBlock* block) {
  if (const uint32_t* r = Record(12, 2)) {
    SetGlobal(Text(r[0]), block->c[0].x());
    SetGlobal(Text(r[1]), block->c[1].x());
  }
  return false;
}

bool AudioShipReporter::OnNearestShip(const oVector4& value) {
  SetGlobal(Text(Param(14)), value.x());
  return false;
}

bool AudioShipReporter::OnStatus(const ShipStatusBlock* block) {
  const uint32_t* r = Record(15, 5);
  if (r == nullptr) return false;
  SetGlobal(Text(r[1]), block->value.x());
  // The value above is sent on every call, but the text and the flag only when they differ from
  // the last ones seen, which spares repeated state changes.
  if (block->text != statusText_) {
    statusText_ = block->text;
    if (audio_ != nullptr && Text(r[0]) != nullptr) audio_->SetState(Text(r[0]), statusText_.c_str());
  }
  const bool flag = block->code != 0;
  if (flag != statusFlag_) {
    statusFlag_ = flag;
    SetState(r[2], flag ? r[3] : r[4]);
  }
  return false;
}

bool AudioShipReporter::OnRefinery(const ShipRefineryBlock* block) {
  followUpEnabled_ = block->bytes[0] != 0;
  // One event is handled per call, in the order byte 1, byte 3, byte 2; if several are set, the
  // later ones are passed over.
  if (block->bytes[1] != 0) {
    refinery_[0].StartEvent();
  } else if (block->bytes[3] != 0) {
    // A repeat that arrives while event 1 is still active plays event 2 instead of starting event
    // 1 again.
    refinery_[1].IsEventActive() ? refinery_[2].StartEvent() : refinery_[1].StartEvent();
  } else if (block->bytes[2] != 0) {
    // If event 4 is already active it is started again. Otherwise event 3 starts and arms the
    // follow-up for OnFrame; if event 3 is active already, nothing happens.
    if (refinery_[4].IsEventActive()) {
      refinery_[4].StartEvent();
    } else if (!refinery_[3].IsEventActive()) {
      refinery_[3].StartEvent();
      followUpStarted_ = true;
    }
  }
  return false;
}

bool AudioShipReporter::OnFrame(float) {
  const bool on = thrusterVisuals_ != nullptr && thrusterVisuals_->IsOn();
  // Without thruster visuals the flag reads as off, so the state set in Start stands.
  if (on != thrusterOn_) {
    thrusterOn_ = on;
    if (const uint32_t* r = Record(16, 3)) SetState(r[0], on ? r[1] : r[2]);
  }
  // Once event 3 has started and the refinery is enabled, this swaps it for event 4. Clearing
  // followUpStarted_ makes the swap happen once; while the refinery is disabled it stays pending.
  if (followUpEnabled_ && followUpStarted_) {
    refinery_[3].StopEvent();
    refinery_[4].StartEvent();
    followUpStarted_ = false;
  }
  return false;
}
