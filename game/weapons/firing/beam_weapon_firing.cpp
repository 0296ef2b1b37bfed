/*
 * Fires a pulse or a continuous beam from a per-frame update with two states, told apart by
 * firing_. With a beam on, each frame pays for it and looks for a reason to end it; otherwise the
 * frame walks through the start tests in order and ends by firing one pulse or opening a beam,
 * whose id is kept for stopping it. The line-of-fire recheck timer is shared by both states.
 */
#include "game/weapons/firing/beam_weapon_firing.h"

#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/weapon_records.h"

using namespace WeaponLayout;

const UpdatePass<BeamWeaponFiring, &BeamWeaponFiring::slot_, float, &BeamWeaponFiring::Update> BeamWeaponFiring::kPass;

BeamWeaponFiring::BeamWeaponFiring(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  magazine_ = owner->LookupInterface<IMagazine>();
  malfunctions_ = owner->LookupInterface<IMalfunctions>();
  power_ = owner->LookupInterface<IPowerConsumer>();
  hardpoint_ = owner->LookupInterface<IHardpoint>();
  trigger_ = owner->LookupInterface<IModuleActivation>();
  module_ = owner->LookupInterface<IModule>();
  weapon_ = owner->LookupInterface<IWeaponControl>();
  emitter_ = owner->LookupInterface<IMunitionEmitter>();
}

BeamWeaponFiring::~BeamWeaponFiring() { Stop(); }

void BeamWeaponFiring::Start() {
  // The flag records whether a slot was obtained, so a failed subscription is tried again at the
  // next Start.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void BeamWeaponFiring::Stop() {
  // No beam outlives its activity.
  if (firing_) {
    firing_ = false;
    if (emitter_ != nullptr) emitter_->StopBeam(beamId_);
  }
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

// Ends a beam for a cause the hardpoint should show; a released trigger or a stopped activity sets
// no status. Clearing firing_ sends the next Update back to the start tests.
void BeamWeaponFiring::StopBeam(uint32_t status) {
  if (hardpoint_ != nullptr) hardpoint_->SetStatusFlags(status);
  if (emitter_ != nullptr) emitter_->StopBeam(beamId_);
  firing_ = false;
}

bool BeamWeaponFiring::Update(float dt) {
  // With an interval of 0.5 s and frames of 0.1 s, the timer runs down in about five frames; after
  // that the blocked status is cleared and one new check is armed.
  if (recheckTimer_ <= 0.0f) {
    if (hardpoint_ != nullptr) hardpoint_->ClearStatusFlags(HardpointStatusFlags::kLineOfFire);
    recheckArmed_ = true;
  } else {
    recheckTimer_ -= dt;
  }
  if (weapon_ == nullptr || hardpoint_ == nullptr || power_ == nullptr || emitter_ == nullptr) return false;
  if (weapon_->FiringPointCount() == 0) return false;
  // Comes before the item and energy steps, so releasing the trigger costs nothing further. A
  // missing trigger interface counts as released.
  if (firing_ && (trigger_ == nullptr || !trigger_->IsFiring())) {
    firing_ = false;
    emitter_->StopBeam(beamId_);
    return false;
  }
  if (!hardpoint_->HasItem()) return false;
  const WeaponItemRecord record(module_ != nullptr ? module_->GetItem() : ItemHandle());
  const float cost = record.Weapon<float>(kLaunchEnergy);
  const bool continuous = record.Weapon<uint32_t>(kContinuous) != 0;

  if (firing_) {
    // The line of fire is queried once per interval, not every frame.
    if (recheckArmed_) {
      recheckArmed_ = false;
      recheckTimer_ = RecheckInterval();
      if (hardpoint_->IsLineOfFireBlocked()) {
        StopBeam(HardpointStatusFlags::kLineOfFire);
        return false;
      }
    }
    // For a continuous weapon the cost is per second: 60 at a frame of 0.02 s takes 1.2.
    if (!power_->ConsumeEnergy(cost * dt)) StopBeam(HardpointStatusFlags::kEnergy);
    return false;
  }
  // Readiness and loaded rounds are tested only for a start; a running beam returns above.
  if (!weapon_->IsReady()) return false;
  if (record.Weapon<uint16_t>(kUsesAmmunition) != 0 && (magazine_ == nullptr || magazine_->RoundsLoaded() == 0)) {
    return false;
  }
  const float energy = continuous ? cost * dt : cost;
  // A pulse costing 100 needs a charge of 205 but draws only 100. When the charge test fails,
  // nothing is drawn.
  if (!power_->HasCharge(kStartFactor * energy) || !power_->ConsumeEnergy(energy)) {
    hardpoint_->SetStatusFlags(HardpointStatusFlags::kEnergy);
    return false;
  }
  if (recheckArmed_) {
    recheckArmed_ = false;
    recheckTimer_ = RecheckInterval();
    if (hardpoint_->IsLineOfFireBlocked()) {
      hardpoint_->SetStatusFlags(HardpointStatusFlags::kLineOfFire);
      return false;
    }
  }
  // A use malfunction whose result asks for it abandons the discharge.
  if (malfunctions_ != nullptr && malfunctions_->RollMalfunctions(IMalfunctions::kUse, 1.0f, false)) return false;
  // A pulse leaves firing_ false, so the next one goes through every start test again.
  if (!continuous) {
    emitter_->FireSingle(dt);
    return false;
  }
  beamId_ = emitter_->StartBeam(dt);
  firing_ = true;
  return false;
}
