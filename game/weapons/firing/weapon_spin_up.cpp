/*
 * Ramps a weapon's level between 0 and 1 from trigger and energy, once a frame, and publishes it
 * to a rig input, named floats, a hardpoint status bit and a looping sound. The constructor finds
 * the interfaces, Start resolves the output slots and takes two frame subscriptions, and Stop
 * gives both back and drops the sound. The two passes share level_: Update writes it, UpdateSound
 * just reads it and starts or ends the loop when it leaves or reaches 0. Stop leaves the level and
 * release timer alone, so a restart continues from them.
 */
#include "game/weapons/firing/weapon_spin_up.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/weapon_control.h"

const UpdatePass<WeaponSpinUp, &WeaponSpinUp::slot_, float, &WeaponSpinUp::Update> WeaponSpinUp::kPass;
const UpdatePass<WeaponSpinUp, &WeaponSpinUp::soundSlot_, float, &WeaponSpinUp::UpdateSound> WeaponSpinUp::kSoundPass;

namespace {

// The spin sound's record: text slots of the sound's name and of its
// looping event.
struct SpinSoundRecord {
  uint32_t sound;
  uint32_t event;
};

}  // namespace

// A null owner leaves every interface null. The later methods test each pointer before use, so an
// object lacking one of them loses just that input or output.
WeaponSpinUp::WeaponSpinUp(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  hardpoint_ = owner->LookupInterface<IHardpoint>();
  rig_ = owner->LookupInterface<IKinematicRig>();
  weapon_ = owner->LookupInterface<IWeaponControl>();
  trigger_ = owner->LookupInterface<IModuleActivation>();
  params_ = owner->LookupInterface<GenericParamTable>();
  audio_ = owner->LookupInterface<IAudioService>();
  if (GameObject* object = owner->GetGameObject()) self_ = object->Handle();
}

// Stop clears its flags and the sound pointer as it goes, so running it again after an earlier
// Stop does nothing.
WeaponSpinUp::~WeaponSpinUp() { Stop(); }

// The rig is the one interface the start waits for; the others may be missing.
bool WeaponSpinUp::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ == nullptr || !rig_->IsReady()) return reporter.AddReasonText("Waiting for the weapon's kinematic rig");
  return true;
}

void WeaponSpinUp::Start() {
  const char* rigName = DataText(Param(3));
  rigSlot_ = rig_ != nullptr && rigName != nullptr ? rig_->GetInput(rigName, true) : nullptr;
  // Gives null when the table or the name is missing, and Update then skips that output. The
  // pointer is written every frame, so the float must stay in place while the activity runs.
  auto value = [this](uint32_t n) -> float* {
    const char* name = DataText(Param(n));
    return params_ != nullptr && name != nullptr ? params_->GetOrInsertFloat(name, 0.0f) : nullptr;
  };
  spinUpSlot_ = value(4);
  spinDownSlot_ = value(5);
  levelSlot_ = value(6);
  if (DrivesStatus() && hardpoint_ != nullptr) hardpoint_->SetStatusFlags(HardpointStatusFlags::kSpinUp);
  // The spin sound, made silent; a second start keeps the one it has.
  if (sound_ == nullptr && audio_ != nullptr) {
    const auto* record = static_cast<const SpinSoundRecord*>(DataRecord(Param(9), sizeof(SpinSoundRecord), 4));
    soundName_ = record != nullptr ? DataText(record->sound) : nullptr;
    soundEvent_ = record != nullptr ? DataText(record->event) : nullptr;
    // Without both names sound_ stays null, and the sound pass below is not subscribed either.
    if (soundName_ != nullptr && soundEvent_ != nullptr) {
      sound_ = audio_->CreateAttachedAudioObjectInterface(soundName_, self_, oStringA(), kSoundObjectFlags);
    }
    playing_ = false;
  }
  // The flag records whether the subscription was really taken, so Stop gives back just what Start
  // got and a second Start adds none.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
  if (sound_ != nullptr && !soundSubscribed_) {
    soundSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(soundSlot_, kSoundPass) != nullptr;
  }
}

void WeaponSpinUp::Stop() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  if (soundSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(soundSlot_, kSoundPass);
  soundSubscribed_ = false;
  ReleaseSound();
}

// Playback ends before the object is released, and the null pointer lets a later Start create a
// new one.
void WeaponSpinUp::ReleaseSound() {
  if (sound_ == nullptr) return;
  if (playing_) sound_->StopAll();
  playing_ = false;
  sound_->Release();
  sound_ = nullptr;
}

bool WeaponSpinUp::UpdateSound(float) {
  if (sound_ == nullptr) return false;
  // Comparing with exactly 0 works because Update clamps the falling level to 0. Acting on the
  // change alone keeps the loop from being posted again each frame.
  if (playing_ && level_ == 0.0f) {
    sound_->StopAll();
    playing_ = false;
  } else if (!playing_ && level_ != 0.0f) {
    sound_->PostEvent(soundEvent_);
    playing_ = true;
  }
  sound_->SetRtpc(soundName_, level_);
  return false;
}

bool WeaponSpinUp::Update(float dt) {
  // A frame without elapsed time changes neither level nor status bit, yet the outputs at the end
  // are still written.
  if (dt > 0.0f) {
    // Fire state 1 never counts as triggered.
    const bool stateOne = weapon_ != nullptr && weapon_->GetFireState() == 1;
    const bool triggered = !stateOne && ((trigger_ != nullptr && trigger_->GetTrigger()) ||
                                         (weapon_ != nullptr && weapon_->FireStateQuery()));
    const bool starved = hardpoint_ != nullptr && hardpoint_->TestStatusFlags(HardpointStatusFlags::kEnergy);
    bool ready = false;
    if (triggered && !starved) {
      // With a spin-up time of 2 s and dt 0.1 the level gains 0.05 a frame, about 20 frames from 0
      // to 1. The clamp makes the test for 1 below reachable exactly.
      level_ = std::min(1.0f, level_ + dt / SpinUpTime());
      if (spinUpSlot_ != nullptr) *spinUpSlot_ = level_;
      if (spinDownSlot_ != nullptr) *spinDownSlot_ = 0.0f;
      releaseTimer_ = 0.0f;
      ready = level_ >= 1.0f;
    } else if (releaseTimer_ < SpinDownDelay()) {
      releaseTimer_ += dt;
      ready = true;
    } else {
      level_ = std::max(0.0f, level_ - dt / SpinDownTime());
      if (spinDownSlot_ != nullptr) *spinDownSlot_ = level_;
      if (spinUpSlot_ != nullptr) *spinUpSlot_ = 0.0f;
    }
    if (DrivesStatus() && hardpoint_ != nullptr) {
      if (ready) {
        hardpoint_->ClearStatusFlags(HardpointStatusFlags::kSpinUp);
      } else {
        hardpoint_->SetStatusFlags(HardpointStatusFlags::kSpinUp);
      }
    }
  }
  const float shown = std::min(level_, 1.0f);
  if (rigSlot_ != nullptr) *rigSlot_ = shown;
  if (levelSlot_ != nullptr) *levelSlot_ = shown;
  return false;
}
