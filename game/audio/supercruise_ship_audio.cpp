/*
 * Turns one ship's supercruise flight into sound parameters and events, along one of two paths.
 * Start picks the path by asking whether the local player flies the ship, and Update and Stop
 * follow that choice. The player's own ship writes global parameters from its drive, physics and
 * cockpit feedback, while two ship audio channels deliver fuel scoop and interdiction blocks to
 * their own handlers. Another ship drives parameters on an emitter from its distance to the
 * listener, its facing and its speed against the player's. Values kept from the previous frame
 * feed the rates and the smoothing.
 */
#include "game/audio/supercruise_ship_audio.h"

#include <algorithm>
#include <cmath>

#include "engine/activities/activity_owner.h"
#include "engine/input/input_manager_interface.h"
#include "engine/input/response_curves.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "game/audio/audio_component.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_object.h"
#include "game/audio/flight_transition_state.h"
#include "game/audio/ship_audio_component.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/cockpit_feedback.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_audio_core.h"
#include "game/interfaces/hyperspace_arrival.h"
#include "game/interfaces/placement.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/tone_direction.h"
#include "game/physics/physics_system_interface.h"

namespace {

// Indexed by UpdateSelf: 0 to 2 take the x, y and z components of the rotation rates, 3 takes the
// largest of their sizes.
constexpr const char* kRotationSelf[4] = {"spaceship_pitch_self", "spaceship_yaw_self", "spaceship_roll_self",
                                          "spaceship_speed_rot_self"};
constexpr float kSpeedResponse = 0.005f;
constexpr float kSpeedScale = 20000.0f;
// Bound on the rates of change per second, in both directions. A value that jumps from 20 to 80 in
// a 0.02 s frame has a raw rate of 3000 and is passed on as 100.
constexpr float kRateLimit = 100.0f;
constexpr float kDriveApproachRate = 3.0f;
constexpr float kInputApproachRate = 0.5f;

// Keeps a NaN or an infinity out of values carried from one frame to the next, such as
// lastFeedback_ and inputs_, where it could spoil later frames too.
float ValueOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// The threshold of a hyperspace arrival: 1 at 0.1 and below, falling to 0
// at 0.5.
float DriveThreshold(float v) { return v < 0.5f ? std::clamp(1.0f - (v - 0.1f) * 2.5f, 0.0f, 1.0f) : 0.0f; }

}  // namespace

// The key is a function-local static, so Start subscribes and Stop unsubscribes with the same
// object.
const UpdatePassInvoker& AudioSupercruiseShipControl::FrameKey() {
  static const UpdatePass<AudioSupercruiseShipControl, &AudioSupercruiseShipControl::frameSlot_, float,
                          &AudioSupercruiseShipControl::Update>
      key;
  return key;
}

// The slot number, argument type and handler together select the key, so Stop has to name the same
// three that SubscribeChannel was given.
template <uint32_t N, class Arg, bool (AudioSupercruiseShipControl::*Handler)(Arg)>
const UpdatePassInvoker& AudioSupercruiseShipControl::ChannelKey() {
  return AudioChannelPass<AudioSupercruiseShipControl, &AudioSupercruiseShipControl::channelSlots_, N, Arg,
                          Handler>::Key();
}

// N is the index of this object's slot and channel is the number on the ship audio side; the two
// are unrelated. When the channel can't be bound nothing is subscribed, and the handler simply
// gets no calls.
template <uint32_t N, class Arg, bool (AudioSupercruiseShipControl::*Handler)(Arg)>
void AudioSupercruiseShipControl::SubscribeChannel(uint32_t channel) {
  if (Owner() == nullptr) return;
  if (BindAudioChannel(channelSlots_[N], Owner()->LookupInterface(ShipAudioComponent::ChannelId(channel)))) {
    SubscriberSlot::SubscribeLocal(channelSlots_[N], ChannelKey<N, Arg, Handler>());
  }
}

// Each service may be missing, so the pointers stay null here and are tested where they are used.
// events_ is built from emitters_ and ship_, so both must be declared before it in the class:
// members are initialised in declaration order, whatever the order of this list.
AudioSupercruiseShipControl::AudioSupercruiseShipControl(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      audio_(owner != nullptr ? owner->LookupInterface<IAudioService>() : nullptr),
      conditions_(owner != nullptr ? owner->LookupInterface<IAudioConditionManager>() : nullptr),
      emitters_(owner != nullptr ? owner->LookupInterface<IAudioEmitterManager>() : nullptr),
      tone_(owner != nullptr ? owner->LookupInterface<IToneDirection>() : nullptr),
      core_(owner != nullptr ? owner->LookupInterface<IGameAudioCore>() : nullptr),
      transition_(owner != nullptr ? owner->LookupInterface<IFlightTransitionState>() : nullptr),
      arrival_(owner != nullptr ? owner->LookupInterface<IHyperspaceArrival>() : nullptr),
      location_(owner != nullptr ? owner->LookupInterface<ILocation>() : nullptr),
      control_(owner != nullptr ? owner->LookupInterface<IShipControl>() : nullptr),
      shipPhysics_(owner != nullptr ? owner->LookupInterface<IShipPhysics>() : nullptr),
      drive_(owner != nullptr ? owner->LookupInterface<IDriveProperties>() : nullptr),
      placement_(owner != nullptr ? owner->LookupInterface<IPlacement>() : nullptr),
      supercruise_(owner != nullptr ? owner->LookupInterface<ISupercruiseModule>() : nullptr),
      feedback_(owner != nullptr ? owner->LookupInterface<ICockpitFeedback>() : nullptr),
      shipAudio_(owner != nullptr ? owner->LookupInterface<IShipAudio>() : nullptr),
      physics_(owner != nullptr ? owner->LookupInterface<IPhysicsSystem>() : nullptr),
      input_(owner != nullptr ? owner->LookupInterface<IInputManager>() : nullptr),
      ship_(owner != nullptr && owner->GetGameObject() != nullptr ? owner->GetGameObject()->Handle()
                                                                  : GameObjectHandle()),
      events_(emitters_, ship_) {
  if (control_ != nullptr && control_->IsFlownByLocalPlayer()) {
    feedbackRtpc_ = Name(Param(1));
    feedbackRateRtpc_ = Name(Param(2));
  }
}

// Stop takes the subscriptions back, so the hub and channels are not left with slots of a
// destroyed object. The flag keeps an object that was not started, or was already stopped, from
// being torn down here.
AudioSupercruiseShipControl::~AudioSupercruiseShipControl() {
  if (started_) Stop();
}

// A missing text becomes an empty name, which SetGlobal ignores, so optional parameters in the
// data need no checks by the callers.
std::string AudioSupercruiseShipControl::Name(uint32_t slot) const {
  const char* text = Text(slot);
  return text != nullptr ? text : "";
}

CountedPtr<AudioEmitter> AudioSupercruiseShipControl::Emitter(const char* name) const {
  return emitters_ != nullptr && name != nullptr ? emitters_->FindEmitter(name) : CountedPtr<AudioEmitter>();
}

// The gate for all global parameters set here: without a service, with an empty name or with a
// value that is not finite, nothing is sent. Callers therefore pass their results straight in.
void AudioSupercruiseShipControl::SetGlobal(const std::string& name, float value) const {
  if (audio_ != nullptr && !name.empty() && std::isfinite(value)) audio_->SetGlobalRtpc(name.c_str(), value);
}

// Without the service the answer is -1, which matches neither the 0 tested in Start nor the 1
// tested in SetUpOther, so both of those steps are skipped.
int32_t AudioSupercruiseShipControl::FlightState() const {
  return transition_ != nullptr ? transition_->GetState() : -1;
}

void AudioSupercruiseShipControl::ResetSupercruiseRtpcs() const {
  for (const std::string& name : names_) SetGlobal(name, 0.0f);
}

// isSelf_ is settled first because the set-up, the updates and the tear-down all branch on it;
// changing it between Start and Stop would release the wrong set of sounds.
void AudioSupercruiseShipControl::Start() {
  isSelf_ = control_ != nullptr && control_->IsFlownByLocalPlayer();
  playerShip_ = conditions_ != nullptr ? conditions_->GetPlayerShip() : GameObjectHandle();
  warmupTime_ = 0.0f;
  firstFrame_ = true;
  frameSlot_.BindHub(Owner() != nullptr ? Owner()->LookupInterface<AudioUpdateHubB>() : nullptr);
  if (isSelf_) {
    // Builds the parameter names from words 0 and 3 of the record. With "x" and "y" there,
    // names_[2] is "supercruise_x_self" and names_[5] is "supercruise_y_relative_self". Without
    // the record the names are left as they were.
    if (const uint32_t* names = Record(0, 4)) {
      const std::string a = Name(names[0]);
      const std::string c = Name(names[3]);
      names_[0] = c + "_relative" + "_self";
      names_[1] = c + "_relative" + "_smooth" + "_self";
      names_[2] = "supercruise_" + a + "_self";
      names_[3] = "supercruise_" + a + "_relative" + "_self";
      names_[4] = "supercruise_" + c + "_self";
      names_[5] = "supercruise_" + c + "_relative" + "_self";
    }
    // In any other flight state the parameters keep their present values until UpdateSelf writes
    // them.
    if (FlightState() == 0) ResetSupercruiseRtpcs();
    if (tone_ != nullptr) tone_->Reset();
    SetUpScoop();
    SetUpInterdiction();
    // Seeds the rate of change with the present level. Starting from zero, a level of 0.4 (40
    // after scaling) would read as a rise of 2000 per second in a first frame of 0.02 s.
    lastFeedback_ = feedback_ != nullptr ? ValueOrZero(feedback_->GetCockpitShakeLevel()) * 100.0f : 0.0f;
  } else {
    SetUpOther();
  }
  // Subscribed after the set-up, so that no update can run on names, events and emitters that are
  // not there yet.
  SubscriberSlot::SubscribeLocal(frameSlot_, FrameKey());
  started_ = true;
}

// Besides the scoop's two events and two parameters, the record's last word names the arrival
// threshold parameter that UpdateSelf writes. Without this record that value is not sent either.
void AudioSupercruiseShipControl::SetUpScoop() {
  const uint32_t* r = Record(5, 6);
  if (r == nullptr) return;
  CountedPtr<AudioEmitter> emitter = Emitter(Text(r[0]));
  scoopEvents_[0] = AudioEmitter::CreateEvent(emitter.Get(), oStringA(Name(r[1]).c_str()), 22);
  scoopEvents_[1] = AudioEmitter::CreateEvent(emitter.Get(), oStringA(Name(r[2]).c_str()), 22);
  scoopRate_ = Name(r[3]);
  scoopProgress_ = Name(r[4]);
  thresholdRtpc_ = Name(r[5]);
  SubscribeChannel<0, const ShipFuelScoopBlock*, &AudioSupercruiseShipControl::OnFuelScoop>(17);
}

// Layout of the 16 words: events from 0, the origin emitter's parameter at 4, global events from
// 5, the second emitter's events at 9 and 10 and its parameter at 11, input parameters from 12.
// The loop counts must stay within these spans, or one group reads the names of the next.
void AudioSupercruiseShipControl::SetUpInterdiction() {
  const uint32_t* r = Record(6, 16);
  if (r == nullptr) return;
  // The override wins over the service's input manager. With neither, the controls stay unset and
  // OnInterdiction uses a target of 0 for them.
  if (IInputManager* input = inputOverride_ != nullptr ? inputOverride_ : input_) {
    pitchControl_ = input->GetControl("Pitch");
    yawControl_ = input->GetControl("Yaw");
    rollControl_ = input->GetControl("Roll");
  }
  CountedPtr<AudioEmitter> origin = Emitter(kOriginEmitter);
  for (uint32_t i = 0; i < kInterdictionEventCount; ++i) {
    interdictionEvents_[i] = AudioEmitter::CreateEvent(origin.Get(), oStringA(Name(r[i]).c_str()), 22);
  }
  AudioRtpcDesc rtpc;
  rtpc.name = oStringA(Name(r[4]).c_str());
  interdictionRtpc_ = AudioEmitter::CreateRtpc(origin.Get(), rtpc);
  AudioObject* global = audio_ != nullptr ? audio_->GetGlobalAudioObject() : nullptr;
  for (uint32_t i = 0; i < kGlobalEventCount; ++i) {
    // A previous event is released before its slot is reused, so a repeated set-up does not leak
    // it. The reference taken below belongs to the array, and Stop gives it back.
    if (globalEvents_[i] != nullptr) globalEvents_[i]->Release();
    globalEvents_[i] = new AudioEvent(global, oStringA(Name(r[5 + i]).c_str()), oStringA(), true, 0);
    globalEvents_[i]->AddRef();
  }
  AudioEmitterDesc desc;
  desc.emitterName = kSiblingEmitter;
  desc.options[1] = desc.options[2] = desc.options[3] = true;
  // This emitter is created and owned here, not found by name: OnInterdiction moves it to the
  // opponent's ship and updates it, and Stop shuts it down. It is described and activated before
  // events and parameters are created on it.
  sibling_ = CountedPtr<AudioEmitter>(new AudioEmitter(nullptr, audio_));
  sibling_->ApplyDesc(desc);
  sibling_->Activate();
  siblingEvents_[0] = AudioEmitter::CreateEvent(sibling_.Get(), oStringA(Name(r[9]).c_str()), 22);
  siblingEvents_[1] = AudioEmitter::CreateEvent(sibling_.Get(), oStringA(Name(r[10]).c_str()), 22);
  rtpc.name = oStringA(Name(r[11]).c_str());
  siblingRtpc_ = AudioEmitter::CreateRtpc(sibling_.Get(), rtpc);
  for (uint32_t i = 0; i < 4; ++i) inputRtpcs_[i] = Name(r[12 + i]);
  SubscribeChannel<1, const ShipInterdictionArgument&, &AudioSupercruiseShipControl::OnInterdiction>(18);
}

// The flag remembers that the core was told of this ship, so that Stop sends the matching end even
// if the flight state has changed by then.
void AudioSupercruiseShipControl::SetUpOther() {
  otherSupercruise_ = FlightState() == 1;
  if (otherSupercruise_ && core_ != nullptr) core_->BeginOtherShipSupercruise(ship_);
  const uint32_t* r = Record(7, 10);
  if (r == nullptr) return;
  CountedPtr<AudioEmitter> emitter = Emitter(Text(r[1]));
  // The loop starts at once and runs until Stop; UpdateOther then shapes it through the parameters
  // below, whose names must stand in the record in the order of OtherRtpc.
  otherEvent_ = AudioEmitter::CreateEvent(emitter.Get(), oStringA((Name(r[0]) + "_supercruise").c_str()), 22);
  otherEvent_.StartEvent();
  for (uint32_t i = 0; i < kOtherCount; ++i) {
    AudioRtpcDesc desc;
    desc.name = oStringA(Name(r[2 + i]).c_str());
    otherRtpcs_[i] = AudioEmitter::CreateRtpc(emitter.Get(), desc);
  }
}

// scoopActive_ means the scooping event is running, scoopCompleted_ that the end was already
// handled. Blocks at 0.4, 1.0 and 1.0, all with the scoop on, start event 0, then swap it for
// event 1, then change nothing. A first block already at 1.0 starts neither event.
bool AudioSupercruiseShipControl::OnFuelScoop(const ShipFuelScoopBlock* block) {
  if (block == nullptr) return false;
  const float y = block->completion.x();
  const float value = block->value.x();
  // Tested before the on state: a block that is both complete and off still finds scoopActive_ set
  // and so plays the finishing event, because the flag is cleared further down.
  if (y >= 1.0f) {
    scoopEvents_[0].StopEvent();
    SetGlobal(scoopProgress_, y);
    if (!scoopCompleted_) {
      if (scoopActive_) {
        scoopEvents_[1].StartEvent();
        scoopActive_ = false;
      }
      scoopCompleted_ = true;
    }
  } else {
    // Falling below 1 re-arms the sequence, so a scoop that is still on starts its event again in
    // this same call.
    scoopCompleted_ = false;
  }
  if (block->on) {
    if (!scoopCompleted_ && !scoopActive_) {
      scoopEvents_[0].StartEvent();
      scoopActive_ = true;
      if (shipAudio_ != nullptr) shipAudio_->ReportPairedCalloutBegin();
    }
    SetGlobal(scoopRate_, value);
    SetGlobal(scoopProgress_, y);
  } else {
    scoopEvents_[0].StopEvent();
    SetGlobal(scoopRate_, 0.0f);
    if (shipAudio_ != nullptr) shipAudio_->ReportPairedCalloutEnd();
    scoopActive_ = false;
  }
  return false;
}

// Each block is handled in full: the opponent's balance and position, this ship's own events and
// balance, the one-shot events, then the smoothed inputs.
bool AudioSupercruiseShipControl::OnInterdiction(const ShipInterdictionArgument& argument) {
  const ShipInterdictionBlock* block = argument.block;
  if (block == nullptr) return false;
  const float dt = argument.dt;
  const GameObjectHandle opponent =
      supercruise_ != nullptr ? supercruise_->GetInterdictionOpponent() : GameObjectHandle();
  // The opponent may vanish between blocks, so it is fetched anew and checked each time. Without a
  // live one, the second emitter keeps its last position and balance.
  if (opponent.IsLive()) {
    if (const auto* module = opponent.GetInterfacePlain<ISupercruiseModule>()) {
      const float balance = module->GetInterdictionBalance();
      if (std::isfinite(balance)) siblingRtpc_.SetRtpc(balance);
    }
    const auto* placement = opponent.GetInterfacePlain<IPlacement>();
    const oMatrix44* world = placement != nullptr ? placement->GetWorldMatrix() : nullptr;
    if (world != nullptr && sibling_) sibling_->SetWorldPosition(world->translation, dt, false);
  }
  if (block->bytes[0] != 0) {
    if (!interdictionLoopStarted_) {
      interdictionEvents_[kFurther1].StartEvent();
      interdictionEvents_[kFurther2].StartEvent();
      interdictionLoopStarted_ = true;
    }
    // Which start event plays is decided by the first active block; a later change of byte 1 has
    // no effect until byte 0 has dropped to zero and cleared both flags.
    if (!interdictionStarted_) {
      interdictionEvents_[block->bytes[1] != 0 ? kSiblingStart : kStart].StartEvent();
      interdictionStarted_ = true;
    }
    if (std::isfinite(block->balance.x())) interdictionRtpc_.SetRtpc(block->balance.x());
  } else {
    for (const AudioEmitterHandle& event : interdictionEvents_) event.StopEvent();
    interdictionRtpc_.SetRtpc(0.0f);
    interdictionStarted_ = false;
    interdictionLoopStarted_ = false;
  }
  // Pairs a byte of the block with the global event it plays. There is no latch and no dependence
  // on byte 0: each block that carries a non-zero byte plays its event.
  const uint32_t played[kGlobalEventCount][2] = {{3, kEndB}, {2, kEndA}, {4, kResult}, {5, kResultZero}};
  for (const auto& [byte, event] : played) {
    if (block->bytes[byte] != 0 && globalEvents_[event] != nullptr) globalEvents_[event]->Play();
  }
  const float h = physics_ != nullptr ? ValueOrZero(physics_->GetStepLength().x()) : 0.0f;
  // Yaw, roll, pitch: this order fixes the meaning of inputs_ and so of the parameter names it is
  // sent under below. The smoothing steps by the physics step length, not by the block's dt.
  const InputControlRef* controls[3] = {&yawControl_, &rollControl_, &pitchControl_};
  for (int i = 0; i < 3; ++i) {
    const float target = *controls[i] ? ValueOrZero((*controls[i])->value) : 0.0f;
    inputs_[i] = SquareRootApproach(inputs_[i], target, kInputApproachRate, h);
  }
  SetGlobal(inputRtpcs_[0], inputs_[0]);
  SetGlobal(inputRtpcs_[1], inputs_[1]);
  SetGlobal(inputRtpcs_[2], inputs_[2]);
  SetGlobal(inputRtpcs_[3], inputs_[1]);
  // Comes after the new position and balance are set, so the emitter is updated with this block's
  // values.
  if (sibling_) sibling_->Update(dt);
  return false;
}

bool AudioSupercruiseShipControl::Update(float dt) {
  if (isSelf_) {
    UpdateSelf(dt);
  } else {
    UpdateOther(dt);
  }
  return false;
}

void AudioSupercruiseShipControl::UpdateSelf(float dt) {
  // A single frame adds at most kWarmupStep, so a long hitch can't use up the warm-up at once, and
  // a negative dt adds nothing.
  warmupTime_ = std::min(warmupTime_ + std::min(std::max(dt, 0.0f), kWarmupStep), kWarmupLimit);
  const float reference = drive_ != nullptr ? ValueOrZero(drive_->GetReferenceSpeed()) : 0.0f;
  if (firstFrame_) {
    firstFrame_ = false;
    // The event set is configured and started on the first update, not in Start.
    if (Param(4) != 0) {
      AudioEmitterEventSetDesc desc;
      ReadAudioEmitterEventSetDesc(*this, Param(4), desc);
      events_.Configure(desc, isSelf_);
      events_.Start();
    }
    // Starting the smoothed reference at its target makes t0 begin at the plain speed fraction,
    // without a swing from zero.
    driveSpeed_ = reference;
    if (placement_ != nullptr) SetGlobal(Name(Param(3)), placement_->GetStartVector().x());
  }
  // Cockpit feedback.
  const float feedback = feedback_ != nullptr ? ValueOrZero(feedback_->GetCockpitShakeLevel()) * 100.0f : 0.0f;
  SetGlobal(feedbackRtpc_, feedback);
  SetGlobal(feedbackRateRtpc_, dt > 0.0f ? (feedback - lastFeedback_) / dt : 0.0f);
  lastFeedback_ = feedback;
  // With a value of 0.3 the threshold sent is 1 - 0.2 x 2.5 = 0.5. A value that is not finite
  // leaves the last one in place.
  if (arrival_ != nullptr && std::isfinite(arrival_->GetValue())) {
    SetGlobal(thresholdRtpc_, DriveThreshold(arrival_->GetValue()));
  }
  // Speeds.
  const float maxSpeed = drive_ != nullptr ? drive_->GetMaxSpeed() : 0.0f;
  const float speed = shipPhysics_ != nullptr ? ValueOrZero(shipPhysics_->GetSpeedVector().x()) : 0.0f;
  // A maximum that is zero, negative or NaN fails the comparison and gives 0, so there is no
  // division by it.
  const float s0 = maxSpeed > 0.0f ? speed / maxSpeed : 0.0f;
  driveSpeed_ = SquareRootApproach(driveSpeed_, reference, kDriveApproachRate, dt);
  const float fraction = drive_ != nullptr ? ValueOrZero(drive_->GetSpeedFraction()) : 0.0f;
  // Measures the drive speed against the smoothed reference. If the reference jumps from 100 to
  // 200 at a fraction of 0.5, this is near 1.0 at first and settles back to 0.5 as driveSpeed_
  // catches up.
  const float t0 = driveSpeed_ > 0.0f ? fraction * reference / driveSpeed_ : 0.0f;
  const float s = s0 * 100.0f;
  const float t = t0 * 100.0f;
  const float h = physics_ != nullptr ? ValueOrZero(physics_->GetStepLength().x()) : 0.0f;
  float rateS = 0.0f;
  if (h > 0.0f) {
    rateS = (s - previousS_) / h;
    smoothTRate_ = SquareRootApproach(smoothTRate_, (t - previousT_) / h, kDriveApproachRate, h);
  }
  ResponseExponent response;
  response.Set(kSpeedResponse);
  // Negative speeds are cut to 0 before the response curve, and the scaled result is held to the 0
  // to 100 range of the parameter.
  const float q = std::clamp(response.Apply(std::max(s / 100.0f, 0.0f)) * kSpeedScale, 0.0f, 100.0f);
  const float v = fraction * 100.0f;
  // A frame without length keeps the previous rates. The rate of v is limited before it is
  // smoothed, so one jump can't dominate the smoothed value for many frames.
  if (dt > 0.0f) {
    rateQ_ = std::clamp((q - previousQ_) / dt, -kRateLimit, kRateLimit);
    smoothVRate_ = SquareRootApproach(smoothVRate_, std::clamp((v - previousV_) / dt, -kRateLimit, kRateLimit),
                                      kDriveApproachRate, dt);
  }
  previousQ_ = q;
  previousV_ = v;
  // An offset that falls from 50 to 0 over the warm-up: halfway it is 25, so a q of 10 is sent as
  // 35. The rates above come from q and v without it, so its decline does not show up as slowing
  // down.
  const float b = 50.0f - warmupTime_ / kWarmupLimit * 50.0f;
  SetGlobal(names_[2], std::clamp(q + b, 0.0f, 100.0f));
  SetGlobal(names_[3], std::clamp(v + b, 0.0f, 100.0f));
  SetGlobal(names_[4], rateQ_);
  SetGlobal(names_[5], smoothVRate_);
  if (tone_ != nullptr) tone_->SetRate(rateS);
  previousS_ = s;
  previousT_ = t;
  // Rotation.
  const oVector4 r = drive_ != nullptr ? drive_->GetRotationRates() : oVector4::Zero();
  SetGlobal(kRotationSelf[0], r.x());
  SetGlobal(kRotationSelf[1], r.y());
  SetGlobal(kRotationSelf[2], r.z());
  // The components are limited to -1 to 1 for this value alone; the three above go out as they
  // are. Rates of 0.2, -0.7 and 0.1 give 0.7.
  const float largest = std::max({std::fabs(std::clamp(r.x(), -1.0f, 1.0f)), std::fabs(std::clamp(r.y(), -1.0f, 1.0f)),
                                  std::fabs(std::clamp(r.z(), -1.0f, 1.0f))});
  SetGlobal(kRotationSelf[3], largest);
}

void AudioSupercruiseShipControl::UpdateOther(float dt) {
  if (firstFrame_) {
    firstFrame_ = false;
    driveSpeed_ = drive_ != nullptr ? ValueOrZero(drive_->GetReferenceSpeed()) : 0.0f;
  }
  // Without a location the ship counts as standing at the origin.
  oMatrix44 transform = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&transform);
  const oVector4 listener = audio_ != nullptr ? audio_->GetListenerPosition() : oVector4::Zero();
  const oVector4 offset = transform.translation - listener;
  const float d = Length3f(offset);
  oVector4 own = oVector4::Zero();
  if (shipPhysics_ != nullptr) shipPhysics_->GetLinearVelocity(&own);
  oVector4 player = oVector4::Zero();
  // The player's ship was noted in Start and may be gone by now; its speed then counts as zero.
  if (const auto* physics = playerShip_.IsLive() ? playerShip_.GetInterfacePlain<IShipPhysics>() : nullptr) {
    physics->GetLinearVelocity(&player);
  }
  // v is the difference between the two speeds as lengths; direction plays no part. At a distance
  // of 1000 and a v of 50 the closing time w is 20; at equal speeds it is 0, not the upper limit.
  const float v = std::fabs(Length3f(player) - Length3f(own));
  const float w = v > 0.0f ? std::clamp(d / v, 0.0f, 100.0f) : 0.0f;
  // Negated so that a shrinking closing time gives a positive rate: from 20 down to 19.5 in 0.02 s
  // gives 25.
  const float rate = dt > 0.0f ? std::clamp(-(w - previousClosingTime_) / dt, -kRateLimit, kRateLimit) : 0.0f;
  previousClosingTime_ = w;
  // A value that is not finite is dropped, and the parameter keeps what it was last given.
  const auto set = [this](OtherRtpc entry, float value) {
    if (std::isfinite(value)) otherRtpcs_[entry].SetRtpc(value);
  };
  set(kLightTime, d / kSpeedOfLight);
  set(kClosingTime, w);
  set(kClosingRate, rate);
  set(kClosingRatio, d > 0.0f ? std::sqrt((v / kSpeedOfLight) / (d / kSpeedOfLight)) : 0.0f);
  // Facing: 1 straight ahead of the listener, less off its axis and behind.
  const oVector4 dir = d > 0.0f ? offset * oVector4::Splat(1.0f / d) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  // A ship straight ahead gives 1 and one straight behind gives 0. One exactly to the side has a
  // side share of 1 and an up share of 0, so off is 0.5 and the result 0.5.
  if (audio_ != nullptr) {
    const float forward = Dot3f(audio_->GetListenerForward(), dir);
    const float off =
        (std::fabs(Dot3f(audio_->GetListenerUp(), dir)) + std::fabs(Dot3f(audio_->GetListenerSide(), dir))) / 2.0f;
    set(kFacing, 1.0f - std::clamp(off + (forward <= 0.0f ? std::fabs(forward) : 0.0f), 0.0f, 1.0f));
  }
  const oVector4 r = drive_ != nullptr ? drive_->GetRotationRates() : oVector4::Zero();
  set(kPitch, r.x());
  set(kRoll, r.z());
  set(kYaw, r.y());
}

// Unsubscribing comes first, so no update or block can reach events that are being destroyed. Both
// channel slots are handled on either path, though another ship's set-up does not subscribe them.
void AudioSupercruiseShipControl::Stop() {
  SubscriberSlot::UnsubscribeLocal(frameSlot_, FrameKey());
  SubscriberSlot::UnsubscribeLocal(
      channelSlots_[0], ChannelKey<0, const ShipFuelScoopBlock*, &AudioSupercruiseShipControl::OnFuelScoop>());
  SubscriberSlot::UnsubscribeLocal(
      channelSlots_[1], ChannelKey<1, const ShipInterdictionArgument&, &AudioSupercruiseShipControl::OnInterdiction>());
  if (isSelf_) {
    events_.StopEvents();
    events_.DestroyEvents();
    for (AudioEmitterHandle& event : scoopEvents_) {
      event.StopEvent();
      event.DestroyEvent();
    }
    for (AudioEmitterHandle& event : interdictionEvents_) {
      event.StopEvent();
      event.DestroyEvent();
    }
    interdictionRtpc_.DestroyRtpc();
    for (AudioEvent*& event : globalEvents_) {
      if (event != nullptr) event->Release();
      event = nullptr;
    }
    // The emitter is shut down before the handles on it are emptied and the last step drops this
    // object's reference to it.
    if (sibling_) sibling_->Shutdown();
    siblingEvents_[0] = siblingEvents_[1] = siblingRtpc_ = AudioEmitterHandle();
    sibling_ = CountedPtr<AudioEmitter>();
    // These parameters are global and would otherwise keep this ship's last values after it stops.
    ResetSupercruiseRtpcs();
    SetGlobal(feedbackRtpc_, 0.0f);
    SetGlobal(feedbackRateRtpc_, 0.0f);
    // Cleared so that a later Start can play the start events again.
    scoopActive_ = scoopCompleted_ = false;
    interdictionStarted_ = interdictionLoopStarted_ = false;
  } else {
    if (otherSupercruise_ && core_ != nullptr) core_->EndOtherShipSupercruise(ship_);
    otherSupercruise_ = false;
    otherEvent_.StopEvent();
    otherEvent_.DestroyEvent();
    for (AudioEmitterHandle& rtpc : otherRtpcs_) rtpc.DestroyRtpc();
  }
  started_ = false;
}
