/*
 * Plays the sounds of a ship's drive charging, for hyperdrive and supercruise alike, with a layout
 * that says which definition word holds which setting. Start reads the words, makes the events and
 * subscribes to the frame update. Each frame Update asks the drive whether it is charging: Active
 * then starts events and feeds the countdown and charge parameters, and otherwise WindDown fades
 * the charge and rearms the per-charge flags. The local player's ship uses global parameters and
 * numbered countdown events, while other ships use parameters on their own emitter group.
 */
#include "game/audio/drive_charge_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/game_audio_core.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/supercruise_services.h"

// The numbers are indices of definition words, so they must follow the order of the words in the
// definition.
const DriveChargeLayout AudioHyperdriveControl::kLayout = {
    0, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14}, 16, 18, 19, 20, 21, 22, 23, 24};
// An index of -1 marks a word this kind does not have: Text returns null for it and Word returns
// 0.
const DriveChargeLayout AudioSupercruiseControl::kLayout = {
    0, {1, 2, 3}, {4, 5, 6}, {-1, -1, -1}, {13, 14, 16}, {7, 8}, 10, -1, 12, 17, 18, 19, 20, 21};

namespace {

// Keeps NaN and infinity from the drive or the frame time out of the parameters and the countdown
// arithmetic by turning them into 0.
float FiniteCharge(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

const UpdatePassInvoker& DriveChargeAudio::PassKey() {
  static const UpdatePass<DriveChargeAudio, &DriveChargeAudio::slot_, float, &DriveChargeAudio::Update> key;
  return key;
}

// The kind is kept in kind_ and copied to state_ by Start, because Stop sets state_ back to 0 and
// a later Start needs it again.
DriveChargeAudio::DriveChargeAudio(Activity* activity, const DriveChargeLayout& layout, int32_t state)
    : activity_(activity), layout_(layout), kind_(state) {
  IActivityOwner* owner = activity_ != nullptr ? activity_->Owner() : nullptr;
  if (owner == nullptr) return;
  audio_ = owner->LookupInterface<IAudioService>();
  transition_ = owner->LookupInterface<IFlightTransitionAudio>();
  conditions_ = owner->LookupInterface<IAudioConditionManager>();
  emitters_ = owner->LookupInterface<IAudioEmitterManager>();
  shipAudio_ = owner->LookupInterface<IShipAudio>();
  drive_ = owner->LookupInterface<IFrameShiftDrive>();
  control_ = owner->LookupInterface<IShipControl>();
  core_ = owner->LookupInterface<IGameAudioCore>();
  if (GameObject* object = owner->GetGameObject()) owner_ = object->Handle();
}

// Unsubscribes so that the frame pass cannot call Update on a destroyed object.
DriveChargeAudio::~DriveChargeAudio() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

const char* DriveChargeAudio::Text(int32_t word) const {
  return word >= 0 && activity_ != nullptr ? activity_->DataText(activity_->Param(static_cast<uint32_t>(word)))
                                           : nullptr;
}

uint32_t DriveChargeAudio::Word(int32_t word) const {
  return word >= 0 && activity_ != nullptr ? activity_->Param(static_cast<uint32_t>(word)) : 0;
}

CountedPtr<AudioEmitter> DriveChargeAudio::Emitter(int32_t word) const {
  const char* name = Text(word);
  return emitters_ != nullptr && name != nullptr ? emitters_->FindEmitter(name) : CountedPtr<AudioEmitter>();
}

// A missing name becomes an empty one, and a missing emitter is passed on as null. Which of the
// two flag values applies depends on keepBase_, so Start reads that word before it makes any
// event.
AudioEmitterHandle DriveChargeAudio::MakeEvent(int32_t nameWord, int32_t emitterWord, uint32_t withBase,
                                               uint32_t withoutBase) const {
  const char* name = Text(nameWord);
  return AudioEmitter::CreateEvent(Emitter(emitterWord).Get(), oStringA(name != nullptr ? name : ""),
                                   keepBase_ ? withBase : withoutBase);
}

// The local player's ship always gets the sound; another ship gets it only when the given word is
// not 0.
bool DriveChargeAudio::Wanted(int32_t alwaysWord) const { return isSelf_ || Word(alwaysWord) != 0; }

void DriveChargeAudio::Start() {
  // Settled once per Start, as it decides which events exist and whether the parameters are global
  // or belong to the group.
  isSelf_ = control_ != nullptr && control_->IsFlownByLocalPlayer();
  keepBase_ = Word(layout_.keepBase) != 0;
  if (Wanted(layout_.main[2])) {
    // The suffix keeps the two uses apart: a base name "charge" becomes "charge_self" for the
    // local player's ship and "charge_other" for the rest.
    const char* suffix = isSelf_ ? "_self" : "_other";
    const char* charge = Text(layout_.chargeRtpcBase);
    const char* countdown = Text(layout_.countdownRtpcBase);
    chargeRtpcName_ = std::string(charge != nullptr ? charge : "") + suffix;
    countdownRtpcName_ = std::string(countdown != nullptr ? countdown : "") + suffix;
    events_[kMain] = MakeEvent(layout_.main[0], layout_.main[1], 6, 22);
    // Other ships can charge at the same time, so each sets its values on its own group rather
    // than on one global parameter.
    if (!isSelf_) {
      CountedPtr<AudioEmitterGroup> group =
          emitters_ != nullptr ? emitters_->FindGroup(kGroupName) : CountedPtr<AudioEmitterGroup>();
      AudioRtpcDesc desc;
      desc.name = oStringA(countdownRtpcName_.c_str());
      countdownRtpc_ = AudioEmitterGroup::CreateRtpc(group.Get(), desc);
      desc.name = oStringA(chargeRtpcName_.c_str());
      chargeRtpc_ = AudioEmitterGroup::CreateRtpc(group.Get(), desc);
    }
    // Active and WindDown test this flag before they touch the main event or its two parameters.
    created_[kMain] = true;
  }
  if (Wanted(layout_.tick[2])) {
    events_[kTick] = MakeEvent(layout_.tick[0], layout_.tick[1], 10, 26);
    created_[kTick] = true;
  }
  if (layout_.end[0] >= 0 && Wanted(layout_.end[2])) {
    events_[kEnd] = MakeEvent(layout_.end[0], layout_.end[1], 10, 26);
    created_[kEnd] = true;
  }
  events_[kFinish] = MakeEvent(layout_.finish[0], layout_.finish[1], 6, 22);
  const char* finish = Text(layout_.finish[0]);
  // Kept as text because Active posts it by name on the global audio object.
  finishName_ = finish != nullptr ? finish : "";
  if (Wanted(layout_.begin[2])) {
    events_[kBegin] = MakeEvent(layout_.begin[0], layout_.begin[1], 6, 22);
    created_[kBegin] = true;
  }
  if (isSelf_) {
    CountedPtr<AudioEmitter> emitter = Emitter(layout_.countdownEmitter);
    const char* base = Text(layout_.countdownBase);
    uint32_t count = Word(layout_.countdownCount);
    if (count > kCountdownLimit) {
      ObjectLogFormat(1, "DriveChargeAudio: a countdown of %u events is more than %u; it has no numbered events", count,
                      kCountdownLimit);
      // Zero also lowers the start level computed below to the bare offset, and leaves the ticks
      // without numbered sounds.
      count = 0;
    }
    countdownEvents_.clear();
    // The names run from base_0 to base_(count - 1), and the index is the number of whole seconds
    // left when the event plays.
    for (uint32_t i = 0; i < count; ++i) {
      char name[256];
      std::snprintf(name, sizeof(name), "%s_%u", base != nullptr ? base : "", i);
      countdownEvents_.push_back(AudioEmitter::CreateEvent(emitter.Get(), oStringA(name), keepBase_ ? 2 : 18));
    }
    countdownCount_ = lastCountdownNumber_ = static_cast<int32_t>(count);
    const float offset = FiniteCharge(activity_->ParamFloat(static_cast<uint32_t>(layout_.countdownOffset)));
    // The level is in seconds left: a count of 5 with an offset of 0.5 starts the countdown event
    // once 5.5 seconds or less remain.
    countdownStartLevel_ = static_cast<float>(count) + offset;
    if (const char* start = Text(layout_.countdownStart); start != nullptr && *start != '\0') {
      events_[kCountdownStart] = AudioEmitter::CreateEvent(emitter.Get(), oStringA(start), keepBase_ ? 6 : 22);
      created_[kCountdownStart] = true;
    }
    const char* completion = Text(layout_.completion);
    events_[kCompletion] =
        AudioEmitter::CreateEvent(emitter.Get(), oStringA(completion != nullptr ? completion : ""), 16);
  }
  // Set before the report that passes it on, and before the subscription, since InChargeState
  // picks its drive states by it.
  state_ = kind_;
  if (shipAudio_ != nullptr) shipAudio_->ReportCallout31(state_);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void DriveChargeAudio::Stop() {
  // Unsubscribed first, so no frame update runs on events that are being destroyed.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  if (shipAudio_ != nullptr) shipAudio_->ReportCallout31(state_);
  chargeRtpc_.DestroyRtpc();
  countdownRtpc_.DestroyRtpc();
  for (AudioEmitterHandle& event : events_) event.DestroyEvent();
  for (AudioEmitterHandle& event : countdownEvents_) {
    if (event.IsValid()) event.DestroyEvent();
  }
  keepBase_ = false;
  state_ = 0;
}

// Kind 1 charges while the drive is in state 1, any other kind while it is in state 5 or 6. A
// missing or finished drive counts as not charging.
bool DriveChargeAudio::InChargeState() const {
  if (drive_ == nullptr || drive_->IsFinished()) return false;
  const int32_t state = drive_->GetState();
  return state_ == 1 ? state == 1 : state == 5 || state == 6;
}

// Returns true only on a frame where the charge fraction is exactly 1. WindDown runs on each frame
// without a charge, also before the first one.
bool DriveChargeAudio::Update(float dt) {
  if (InChargeState()) return Active();
  WindDown(dt);
  return false;
}

// The local player's value goes out by name as a global parameter; another ship's goes through the
// handle Start made on its group.
void DriveChargeAudio::SetCountdown(float value) {
  if (isSelf_) {
    if (audio_ != nullptr) audio_->SetGlobalRtpc(countdownRtpcName_.c_str(), value);
  } else {
    countdownRtpc_.SetRtpc(value);
  }
}

void DriveChargeAudio::SetCharge(float value) {
  if (isSelf_) {
    if (audio_ != nullptr) audio_->SetGlobalRtpc(chargeRtpcName_.c_str(), value);
  } else {
    chargeRtpc_.SetRtpc(value);
  }
}

// Reads drive_ without a null test because Update calls it only after InChargeState has found a
// drive.
bool DriveChargeAudio::Active() {
  // Runs once per charge; WindDown clears the flag when the charge is over. Refilling fadeLeft_
  // here gives the next wind-down its full fade.
  if (!firstFrameDone_) {
    if (shipAudio_ != nullptr) {
      if (state_ == 1) shipAudio_->ReportCallout13();
      if (state_ == 2) shipAudio_->ReportCallout12();
      shipAudio_->ReportCallout30(state_);
    }
    if (created_[kMain]) events_[kMain].StartEvent();
    fadeLeft_ = kFadeTime;
    firstFrameDone_ = true;
  }
  const float d = FiniteCharge(drive_->GetStageValue());
  const float f = FiniteCharge(drive_->GetChargeFraction());
  // A full stage value with no charge progress starts the completion event once, and leaves the
  // countdown alone for as long as this holds.
  if (d == 1.0f && f == 0.0f) {
    if (!completionStarted_) events_[kCompletion].StartEvent();
    completionStarted_ = true;
  } else {
    // Seconds left: a fraction of 0.75 of a 20 second charge leaves 5.
    const float t = (1.0f - f) * FiniteCharge(drive_->GetChargeDuration());
    if (isSelf_ && !oneLeftTold_ && t <= 1.0f) {
      if (transition_ != nullptr && (state_ == 1 || state_ == 2)) transition_->NotifyCountdownLast(state_);
      oneLeftTold_ = true;
    }
    if (created_[kCountdownStart] && t <= countdownStartLevel_) events_[kCountdownStart].StartEvent();
    // countdownWhole_ still holds the previous frame's whole seconds, so this is true when a whole
    // second has just been passed. Going from 5.1 to 4.9 compares 4.9 with 5 and ticks.
    if (created_[kTick] && t < countdownWhole_) {
      events_[kTick].StartEvent();
      // With a series of 5, the step from 5.1 to 4.9 finds 5 greater than 4, sets the number to 5
      // and plays index 4. The step below 4 plays index 3, and the one below 1 plays index 0. The
      // step from 6.1 to 5.9 finds 5 not greater than 5, so it ticks without a number. The max
      // keeps a negative time from being cast to unsigned.
      if (static_cast<uint32_t>(lastCountdownNumber_) > static_cast<uint32_t>(std::max(std::floor(t), 0.0f))) {
        lastCountdownNumber_ = static_cast<int32_t>(countdownWhole_);
        // A number outside the series (several seconds passed in one
        // frame, or no series) plays nothing.
        const int32_t index = lastCountdownNumber_ - 1;
        if (index >= 0 && index < static_cast<int32_t>(countdownEvents_.size())) {
          countdownEvents_[static_cast<size_t>(index)].StartEvent();
        }
      }
    }
    if (created_[kMain]) SetCountdown(t);
    // Updated after the tick test, which needs the value of the frame before.
    countdownWhole_ = std::floor(t);
  }
  if (created_[kMain]) SetCharge(d);
  // Remembered as the level from which WindDown starts its fade.
  lastCharge_ = d;
  if (f > 0.0f) {
    if (created_[kBegin]) events_[kBegin].StartEvent();
    progressWasZero_ = false;
  } else {
    // Tells WindDown that the charge was last seen without progress, the condition for its end
    // event.
    progressWasZero_ = true;
  }
  if (!isSelf_ && !targetTold_ && conditions_ != nullptr) {
    // The player's current target charges: its pilot is told once a charge.
    const GameObjectHandle target = conditions_->GetCurrentTarget();
    if (target.IsLive() && target == owner_) {
      const GameObjectHandle player = conditions_->GetPlayerShip();
      if (auto* ship = player.IsLive() ? player.GetInterfacePlain<IShipAudio>() : nullptr) {
        ship->ReportCallout9();
        // Set only once the player's ship has been reached, so a frame without a live player ship
        // is tried again on the next.
        targetTold_ = true;
      }
    }
  }
  // At a full charge the player's ship posts the finish event on the global object; for another
  // ship the audio core is told, by kind, to end that ship's charge sound.
  if (f == 1.0f) {
    if (isSelf_) {
      AudioObject* global = audio_ != nullptr ? audio_->GetGlobalAudioObject() : nullptr;
      if (global != nullptr) global->PostEvent(finishName_.c_str());
    } else if (core_ != nullptr) {
      if (state_ == 1) core_->EndOtherShipJumpCharge(owner_);
      if (state_ == 2) core_->EndOtherShipCruiseCharge(owner_);
    }
    return true;
  }
  return false;
}

void DriveChargeAudio::WindDown(float dt) {
  if (created_[kMain] && isSelf_ && audio_ != nullptr) audio_->SetGlobalRtpc(countdownRtpcName_.c_str(), 0.0f);
  // The fade continues over the following frames, although the rest of the wind-down below runs
  // once.
  if (fadeLeft_ > 0.0f) {
    fadeLeft_ = std::max(fadeLeft_ - FiniteCharge(dt), 0.0f);
    // The result becomes the next frame's lastCharge_, so the factors multiply. From 1, in four
    // equal steps over the fade time, the charge goes 0.75, 0.375, about 0.09 and 0, which is
    // faster than a straight line.
    const float v = std::clamp(lastCharge_ * fadeLeft_ / kFadeTime, 0.0f, 1.0f);
    if (created_[kMain]) SetCharge(v);
    lastCharge_ = v;
  } else {
    if (created_[kMain]) SetCharge(0.0f);
    lastCharge_ = 0.0f;
  }
  // Past this point the work is done once per charge, on the first frame after it; with no charge
  // begun there is nothing to stop.
  if (!firstFrameDone_) return;
  if (shipAudio_ != nullptr) shipAudio_->ReportCallout31(state_);
  if (created_[kMain]) events_[kMain].StopEvent();
  if (created_[kEnd] && progressWasZero_) {
    events_[kEnd].StartEvent();
    progressWasZero_ = false;
  }
  if (created_[kCountdownStart]) events_[kCountdownStart].StopEvent();
  // Back to the full count, so the next charge can play its numbers from the top; a leftover low
  // number would fail the comparison in Active.
  lastCountdownNumber_ = countdownCount_;
  completionStarted_ = false;
  firstFrameDone_ = false;
  targetTold_ = false;
}
