/*
 * Drives a hardpoint's trigger from the weapon's aim once per frame between Start and Stop. The
 * constructor looks up the interfaces once, Update reads aim, fire state and standing, and Wanted
 * turns them into the trigger value. A missing weapon gives a false condition, and a missing
 * trigger ends the update early.
 */
#include "game/weapons/firing/auto_fire.h"

#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/weapon_control.h"

const UpdatePass<AutoFire, &AutoFire::slot_, float, &AutoFire::Update> AutoFire::kPass;

AutoFire::AutoFire(IActivityOwner* owner, const uint32_t* block, uint32_t words, Condition condition)
    : Activity(owner, block, words), condition_(condition) {
  if (owner == nullptr) return;
  if (GameObject* object = owner->GetGameObject()) {
    ServiceRef faction(InterfaceIdFor<IFactionMember>());
    object->ResolveInParents(faction);
    faction_ = faction.Get<IFactionMember>();
  }
  hardpoint_ = owner->LookupInterface<IHardpoint>();
  trigger_ = owner->LookupInterface<IModuleActivation>();
  weapon_ = owner->LookupInterface<IWeaponControl>();
}

// Unsubscribes, so the frame pass cannot reach a destroyed activity.
AutoFire::~AutoFire() { Stop(); }

void AutoFire::Start() {
  if (weapon_ != nullptr) weapon_->SetAutomaticFire(true);
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void AutoFire::Stop() {
  if (!subscribed_) return;
  if (weapon_ != nullptr) weapon_->SetAutomaticFire(false);
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

bool AutoFire::Wanted(bool condition, int32_t fireState, bool hostileOnly, FactionRelation standing) {
  if (fireState == 1) return false;
  if (hostileOnly && !standing.IsHostile()) return false;
  return condition;
}

bool AutoFire::Update(float) {
  if (trigger_ == nullptr) return false;
  bool condition = false;
  int32_t fireState = 0;
  FactionRelation standing;
  if (weapon_ != nullptr) {
    const AimBlock& aim = weapon_->Aim();
    condition = condition_ == Condition::kAimed ? aim.onTarget : aim.target.IsLive();
    fireState = weapon_->GetFireState();
    // Without a faction member the standing keeps its default, which counts as not hostile, so
    // nothing is fired at.
    if (HostileOnly() && faction_ != nullptr) standing = faction_->RelationToObject(aim.target);
  }
  // Written every frame, false included, so the trigger is released as soon as the condition ends.
  trigger_->SetTrigger(Wanted(condition, fireState, HostileOnly(), standing));
  return false;
}
