#include "game/weapons/munitions/sm_detonate.h"

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_audio.h"
#include "game/interfaces/munition_records.h"
#include "game/interfaces/weapon_objects.h"

MunitionEndActivity::MunitionEndActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : SubmunitionActivity(owner, block, words) {
  if (owner == nullptr) return;
  location_ = owner->LookupInterface<ILocation>();
  fuse_ = owner->LookupInterface<IMunitionFuse>();
  effects_ = owner->LookupInterface<IMunitionEffects>();
  if (GameObject* object = owner->GetGameObject()) {
    ServiceRef audio(InterfaceIdFor<IGameAudio>());
    object->ResolveInParents(audio);
    audio_ = audio.Get<IGameAudio>();
  }
}

oMatrix44 MunitionEndActivity::LocationTransform() const {
  oMatrix44 m = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&m);
  return m;
}

const char* MunitionEndActivity::Text(uint32_t param) const { return DataText(Param(param)); }

void MunitionEndActivity::PlaySound(int32_t mode) const {
  PlayMunitionEndSound(audio_, OwnerHandle(), munition_ != nullptr ? munition_->GetItem() : ItemHandle(), mode);
}

// Record words: 1 effect name, 2 its scale, 3 impact effect name, 4 its
// scale, 5 sound mode.
void SMDetonate::Start() {
  const oMatrix44 at = LocationTransform();
  const bool impacted = fuse_ != nullptr && fuse_->Fuse().impacted;
  const char* impactEffect = Text(2);
  const bool useImpact = impacted && impactEffect != nullptr;
  const char* effect = useImpact ? impactEffect : Text(0);
  const float scale = useImpact ? ParamFloat(3) : ParamFloat(1);
  if (effect != nullptr && munition_ != nullptr) munition_->SpawnImpactEffect(scale, effect, false);
  if (effects_ != nullptr) effects_->PlaceEffect(at);
  if (fuse_ != nullptr) fuse_->Blast();
  if (munition_ != nullptr) munition_->SetEndTransform(at);
  PlaySound(static_cast<int32_t>(Param(4)));
  if (HasAuthority()) OwnerHandle().KillObject(0);
}

// Record words: 1 effect name, 2 its scale, 3 sound mode.
void SMSelfDestruct::Start() {
  const oMatrix44 at = LocationTransform();
  if (effects_ != nullptr) effects_->PlaceEffect(at);
  if (const char* effect = Text(0); effect != nullptr && munition_ != nullptr) {
    munition_->SetEndTransform(at);
    munition_->SpawnImpactEffect(ParamFloat(1), effect, false);
  }
  PlaySound(static_cast<int32_t>(Param(2)));
  if (!HasAuthority()) return;
  if (fuse_ != nullptr) fuse_->SelfDestruct(at, GameObjectHandle());
  OwnerHandle().KillObject(0);
}
