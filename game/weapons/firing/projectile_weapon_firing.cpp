/*
 * Fires a projectile weapon's volleys and also registers the factories of the whole firing family.
 * Update first keeps the recheck timer and the weapon's shot interval current, then passes through
 * item, ammunition, readiness, rounds, energy, line of fire and malfunction before it reaches the
 * emitter; the first failure ends the frame. The registration half keeps one shared ModuleTypes,
 * which RegisterFiringActivities fills and UnregisterFiringActivities stops.
 */
#include "game/weapons/firing/projectile_weapon_firing.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/firing/auto_fire.h"
#include "game/weapons/firing/automatic_targetting.h"
#include "game/weapons/firing/beam_weapon_firing.h"
#include "game/weapons/firing/lock_on.h"
#include "game/weapons/firing/missile_weapon_firing.h"
#include "game/weapons/firing/small_targetting.h"
#include "game/weapons/firing/straight_ahead_target.h"
#include "game/weapons/firing/weapon_spin_up.h"
#include "game/weapons/weapon_records.h"

using namespace WeaponLayout;

// Start and Stop must name this same pass, as it ties slot_ to Update.
const UpdatePass<ProjectileWeaponFiring, &ProjectileWeaponFiring::slot_, float, &ProjectileWeaponFiring::Update>
    ProjectileWeaponFiring::kPass;

ProjectileWeaponFiring::ProjectileWeaponFiring(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  hardpoint_ = owner->LookupInterface<IHardpoint>();
  weapon_ = owner->LookupInterface<IWeaponControl>();
  magazine_ = owner->LookupInterface<IMagazine>();
  emitter_ = owner->LookupInterface<IMunitionEmitter>();
  power_ = owner->LookupInterface<IPowerConsumer>();
  module_ = owner->LookupInterface<IModule>();
  malfunctions_ = owner->LookupInterface<IMalfunctions>();
  consumer_ = owner->LookupInterface<IAmmoConsumer>();
}

ProjectileWeaponFiring::~ProjectileWeaponFiring() { Stop(); }

void ProjectileWeaponFiring::Start() {
  // A failed subscription leaves subscribed_ false, so a later Start tries again and Stop has
  // nothing to undo.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void ProjectileWeaponFiring::Stop() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

bool ProjectileWeaponFiring::Update(float dt) {
  // Once the timer has run out, the test stays armed frame after frame until an attempt gets far
  // enough to use it.
  if (recheckTimer_ <= 0.0f) {
    if (hardpoint_ != nullptr) hardpoint_->ClearStatusFlags(HardpointStatusFlags::kLineOfFire);
    recheckArmed_ = true;
  } else {
    recheckTimer_ -= dt;
  }
  if (weapon_ == nullptr || hardpoint_ == nullptr) return false;
  const uint32_t points = weapon_->FiringPointCount();
  if (points == 0) return false;

  const ItemHandle item = module_ != nullptr ? module_->GetItem() : ItemHandle();
  const WeaponItemRecord record(item);
  // The record's value is used as a rate per firing point, whatever its name says: 2 with 4 points
  // gives 8 shots a second, an interval of 0.125 s. A rate of 0, or a missing item that reads as
  // 0, gives interval 0 instead of a division by zero.
  const float perSecond = record.Weapon<float>(kRefireDelay) * static_cast<float>(points);
  weapon_->SetShotInterval(perSecond > 0.0f ? 1.0f / perSecond : 0.0f);
  // Cleared before the checks below, so a frame that returns early does not leave the weapon
  // marked as firing.
  weapon_->SetFiring(false);

  if (!hardpoint_->HasItem()) return false;
  const ItemHandle ammunition = consumer_ != nullptr ? consumer_->GetAmmunition() : ItemHandle();
  const bool hasProjectile =
      !ammunition.IsEmpty() && WeaponItemRecord(ammunition)
                                       .Record()
                                       .BlockArray(ModuleItemLayout::kAmmunitionRecord, kAmmoProjectileRecord,
                                                   kAmmoRecordBytes, kProjectileRecordBytes) != nullptr;
  if (!hasProjectile || !weapon_->IsReady()) return false;
  // A weapon that uses ammunition needs a magazine with a round in it; one whose flag is 0 skips
  // this test but still needs the projectile record above.
  if (record.Weapon<uint16_t>(kUsesAmmunition) != 0 && (magazine_ == nullptr || magazine_->RoundsLoaded() == 0)) {
    return false;
  }
  const float cost = record.Weapon<float>(kLaunchEnergy);
  // The order matters: HasCharge keeps ConsumeEnergy from being called when the charge is short. A
  // module with no power interface is reported as lacking energy too.
  if (power_ == nullptr || !power_->HasCharge(cost) || !power_->ConsumeEnergy(cost)) {
    hardpoint_->SetStatusFlags(HardpointStatusFlags::kEnergy);
    return false;
  }
  if (recheckArmed_) {
    recheckArmed_ = false;
    // Set whether or not the line turns out blocked, so attempts until the timer runs out go on
    // without another test.
    recheckTimer_ = RecheckInterval();
    if (hardpoint_->IsLineOfFireBlocked()) {
      hardpoint_->SetStatusFlags(HardpointStatusFlags::kLineOfFire);
      return false;
    }
  }
  // A use malfunction whose result asks for it abandons the discharge.
  if (malfunctions_ != nullptr && malfunctions_->RollMalfunctions(IMalfunctions::kUse, 1.0f, false)) return false;
  if (emitter_ != nullptr) emitter_->FireVolley();
  return false;
}

namespace {

// Built at the first call and shared by registration and removal, which must work on the same set.
ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

// T must supply kClassName, kPoolElements and kClassKey; the element count is the class's own,
// such as 64 for ProjectileWeaponFiring and 20 for LockOn.
template <class T>
void Add(ModuleTypes& types) {
  types.Own(new (std::nothrow)
                ActivityType<T>(T::kClassName, T::kPoolElements, FixedPool::kUnlimitedBlocks, T::kClassKey));
}

}  // namespace

void RegisterFiringActivities() {
  ModuleTypes& types = Types();
  // When Start refuses, nothing is added.
  if (!types.Start()) return;
  types.Own(new (std::nothrow) ActivityType<ProjectileWeaponFiring>(
      ProjectileWeaponFiring::kClassName, ProjectileWeaponFiring::kPoolElements, FixedPool::kUnlimitedBlocks,
      ProjectileWeaponFiring::kClassKey));
  types.Own(new (std::nothrow)
                ActivityType<BeamWeaponFiring>(BeamWeaponFiring::kClassName, BeamWeaponFiring::kPoolElements,
                                               FixedPool::kUnlimitedBlocks, BeamWeaponFiring::kClassKey));
  types.Own(new (std::nothrow)
                ActivityType<MissileWeaponFiring>(MissileWeaponFiring::kClassName, MissileWeaponFiring::kPoolElements,
                                                  FixedPool::kUnlimitedBlocks, MissileWeaponFiring::kClassKey));
  // These go through Add, which builds the same kind of factory as the three written out above; a
  // new firing activity needs its line in this function.
  Add<AutoFireWhenAimed>(types);
  Add<AutoFireWhenTargetted>(types);
  Add<WeaponSpinUp>(types);
  Add<StraightAheadTarget>(types);
  Add<LockOn>(types);
  Add<AutomaticTargetting>(types);
  Add<InheritShipTarget>(types);
  Add<TrackTargetSignature>(types);
  Add<SetBaseAimFromInput>(types);
  Add<SetHardpointUnitState>(types);
  Add<PickTargetInfront>(types);
}

void UnregisterFiringActivities() { Types().Stop(); }
