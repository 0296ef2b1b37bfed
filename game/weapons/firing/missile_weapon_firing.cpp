/*
 * Launches a missile weapon's munitions by walking, once per frame, down a ladder of conditions
 * and returning at the first that fails. The constructor gathers the owner's interfaces, and
 * Update copes with any that are missing; Start and Stop put Update on the frame hub and take it
 * off again. The line of fire and the malfunction roll come last, so a weapon that is still
 * waiting neither spends its recheck nor rolls. Update returns false on each path, so its result
 * does not tell whether anything was launched.
 */
#include "game/weapons/firing/missile_weapon_firing.h"

#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/weapon_records.h"
#include "game/weapons/weapon_services.h"

using namespace WeaponLayout;

const UpdatePass<MissileWeaponFiring, &MissileWeaponFiring::slot_, float, &MissileWeaponFiring::Update>
    MissileWeaponFiring::kPass;

MissileWeaponFiring::MissileWeaponFiring(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  hardpoint_ = owner->LookupInterface<IHardpoint>();
  weapon_ = owner->LookupInterface<IWeaponControl>();
  magazine_ = owner->LookupInterface<IMagazine>();
  emitter_ = owner->LookupInterface<IMunitionEmitter>();
  module_ = owner->LookupInterface<IModule>();
  malfunctions_ = owner->LookupInterface<IMalfunctions>();
  consumer_ = owner->LookupInterface<IAmmoConsumer>();
}

// Leaves the hub before slot_ is destroyed, or the hub would keep a slot inside a dead object.
MissileWeaponFiring::~MissileWeaponFiring() { Stop(); }

void MissileWeaponFiring::Start() {
  // Without a weapon the activity stays idle until it is stopped.
  if (weapon_ != nullptr && !subscribed_) {
    // After the activities that give the weapon its target each frame.
    SubscriberSlot::MoveToList(slot_, gFrameUpdateHub, kPass, weapon_services::kTargetReaderList);
    subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
  }
}

void MissileWeaponFiring::Stop() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

bool MissileWeaponFiring::Update(float dt) {
  const ItemHandle item = module_ != nullptr ? module_->GetItem() : ItemHandle();
  const WeaponItemRecord record(item);
  // Runs ahead of the null checks, so the interval also counts down in frames that cannot launch.
  if (recheckTimer_ <= 0.0f) {
    if (hardpoint_ != nullptr) hardpoint_->ClearStatusFlags(HardpointStatusFlags::kLineOfFire);
    recheckArmed_ = true;
  } else {
    recheckTimer_ -= dt;
  }
  if (weapon_ == nullptr || hardpoint_ == nullptr || emitter_ == nullptr) return false;
  if (weapon_->FiringPointCount() == 0 || !hardpoint_->IsLaunchEnabled() || !hardpoint_->HasItem()) return false;

  const ItemHandle ammunition = consumer_ != nullptr ? consumer_->GetAmmunition() : ItemHandle();
  // Asks for 16 bytes (12 + 4), so that the word read at byte 12 lies inside the record.
  const uint8_t* munition = ammunition.IsEmpty()
                                ? nullptr
                                : WeaponItemRecord(ammunition)
                                      .Record()
                                      .BlockArray(ModuleItemLayout::kAmmunitionRecord, kAmmoGuidedRecord,
                                                  kAmmoRecordBytes, kTargetRequired + 4);
  if (munition == nullptr) {
    munitionData_ = ItemDataRef();
    return false;
  }
  // Held through the waits below; in Update only a missing guided record drops it, while the
  // returns further up leave an earlier reference in place.
  munitionData_ = item.GetDataRef();

  uint32_t targetRequired = 0;
  std::memcpy(&targetRequired, munition + kTargetRequired, 4);
  if (targetRequired != 0 && !(weapon_->Aim().target.IsLive() && weapon_->Aim().onTarget)) return false;
  if (!weapon_->IsReady()) return false;
  if (record.Weapon<uint16_t>(kUsesAmmunition) != 0 && (magazine_ == nullptr || magazine_->RoundsLoaded() == 0)) {
    return false;
  }
  if (recheckArmed_) {
    recheckArmed_ = false;
    // The interval starts at a tested attempt: with 0.5 s and frames of 0.125 s, four frames bring
    // the timer to 0 and the fifth clears the flag and arms the next test.
    recheckTimer_ = RecheckInterval();
    if (hardpoint_->IsLineOfFireBlocked()) {
      hardpoint_->SetStatusFlags(HardpointStatusFlags::kLineOfFire);
      return false;
    }
  }
  // A use malfunction whose result asks for it abandons the discharge.
  if (malfunctions_ != nullptr && malfunctions_->RollMalfunctions(IMalfunctions::kUse, 1.0f, false)) return false;
  emitter_->LaunchMunitions();
  return false;
}
