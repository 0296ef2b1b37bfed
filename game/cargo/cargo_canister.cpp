/*
 * Implements a cargo canister that floats loose, takes damage, leaks and can be collected.
 * OnAttached fixes its contents, health and audio, the readiness phases wait for what it depends
 * on and seed the rig, and OnActivated joins the octree, the signature and the frame updates,
 * which OnDeactivated undoes. Damage from hits, collisions, leaks and Destroy meets in
 * ApplyDamage, which routes it to TakeDamage; there health runs out and Explode and the kill
 * follow. The update passes also carry the transform between the location, the rig body and the
 * world transform.
 */
#include "game/cargo/cargo_canister.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/physics/body.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/game_services.h"
#include "game/cargo/cargo_arena.h"
#include "game/cargo/cargo_contents.h"
#include "game/cargo/rig_root.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_destroyed.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/space_ship.h"
#include "game/physics/loose_octree_interface.h"
#include "src/core/text/symbol.h"

namespace {

// Each pass is tied to its own slot member, so the four subscriptions are independent; Subscribe
// must add and remove them with these same pairs.
const UpdatePass<CargoCanister, &CargoCanister::slot_, float, &CargoCanister::Update> kCanisterPass;
const UpdatePass<CargoCanister, &CargoCanister::copySlot_, float, &CargoCanister::UpdateCopyTransform>
    kCanisterCopyPass;
const UpdatePass<CargoCanister, &CargoCanister::physicsSlot_, float, &CargoCanister::UpdatePhysicsDriven>
    kCanisterPhysicsPass;
const UpdatePass<CargoCanister, &CargoCanister::followSlot_, float, &CargoCanister::UpdateFollowLocation>
    kCanisterFollowPass;

constexpr const char* kCanisterModel = "CargoContainer";
constexpr const char* kCanisterMachine = "CargoContainerCSM";
constexpr const char* kBlackBoxItem = "usscargoblackbox";
constexpr uint32_t kCanisterSoundVariant = 2;

constexpr uint32_t kExplosionWord = 3;  // of the content item's physical record

// Gives back one reference on the symbol. The damage entry points below receive their part name
// with a reference to release, so they call this on every path, including when the object is no
// longer live.
void DropSymbol(uint16_t symbol) {
  if (symbol == oSymbolTable::kInvalidSymbol) return;
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(symbol);
}

// The state name compared over max(its length, 4) characters with "Idle".
bool IsIdle(const oStringA& name) {
  const size_t length = std::max<size_t>(static_cast<size_t>(name.Length()), 4);
  return std::strncmp(name.Text(), "Idle", length) == 0;
}

}  // namespace

CargoCanister::CargoCanister(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Covers destruction without a preceding OnDeactivated; after one, subscribed_ is false and
// octreeItem_ null, so nothing is released twice.
CargoCanister::~CargoCanister() {
  Subscribe(false);
  if (octreeItem_ != nullptr) {
    octreeItem_->Remove();
    delete octreeItem_;
  }
}

// The flag makes repeated calls harmless, which the destructor relies on after OnDeactivated.
void CargoCanister::Subscribe(bool on) {
  if (on == subscribed_) return;
  if (on) {
    SubscriberSlot::SubscribeFrameUpdate(slot_, kCanisterPass);
    SubscriberSlot::SubscribeFrameUpdate(copySlot_, kCanisterCopyPass);
    SubscriberSlot::SubscribeFrameUpdate(physicsSlot_, kCanisterPhysicsPass);
    SubscriberSlot::SubscribeFrameUpdate(followSlot_, kCanisterFollowPass);
  } else {
    SubscriberSlot::UnsubscribeFrameUpdate(slot_, kCanisterPass);
    SubscriberSlot::UnsubscribeFrameUpdate(copySlot_, kCanisterCopyPass);
    SubscriberSlot::UnsubscribeFrameUpdate(physicsSlot_, kCanisterPhysicsPass);
    SubscriberSlot::UnsubscribeFrameUpdate(followSlot_, kCanisterFollowPass);
  }
  subscribed_ = on;
}

void CargoCanister::DropSounds() {
  for (ComponentSoundEvent* sound : {&cargoSound_, &leakingSound_, &targetedSound_}) {
    if (*sound != nullptr) (*sound)->PostStop();
    sound->reset();
  }
}

// The data block must reach past the word: word 3 needs 16 bytes. A shorter or absent block gives
// null, and in ConfigFloat 0, so callers have to supply their own fallback.
const char* CargoCanister::ConfigText(uint32_t word) const {
  if (Data() == nullptr || DataBytes() < (word + 1) * 4) return nullptr;
  return cargo_detail::ArenaText(static_cast<const uint32_t*>(Data())[word]);
}

float CargoCanister::ConfigFloat(uint32_t word) const {
  if (Data() == nullptr || DataBytes() < (word + 1) * 4) return 0.0f;
  float value;
  std::memcpy(&value, static_cast<const uint32_t*>(Data()) + word, sizeof(value));
  return value;
}

void CargoCanister::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICargoCanister>(registry, this, clearing);
  RegisterInterface<ICollectable>(registry, this, clearing);
  RegisterInterface<IDamageable>(registry, this, clearing);
  RegisterInterface<IHealth>(registry, this, clearing);
  RegisterInterface<IReplicationFate>(registry, this, clearing);
}

void CargoCanister::RegisterVariables(MessageDispatcher& dispatcher) {
  // The handlers hold a raw this, so they must not be called after the canister is gone. Damage
  // and marks are routed to the authority, where health_ and mark_ are changed.
  destroyMethod_ =
      dispatcher.AddRemoteHandler<>(1, 14, std::function<void()>([this] { GetOwnerHandle().KillObject(0); }));
  takeDamage_ = dispatcher.AddRemoteHandler<DamageInfo>(
      1, kRouteAuthority, std::function<void(const DamageInfo&)>([this](const DamageInfo& d) { TakeDamage(d); }));
  setMark_ = dispatcher.AddRemoteHandler<uint8_t>(
      1, kRouteAuthority, std::function<void(const uint8_t&)>([this](const uint8_t& m) { mark_ = m; }));
  dispatcher.AddVariable(MakeReplicatedVariable(&unit_));
  dispatcher.AddVariable(&leakRate_);
}

void CargoCanister::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  // The unit is marked at every gather, the leak rate only after leakRateChanged_ was set; the
  // flag is cleared here so that one change is marked once.
  dispatcher->MarkChanged(&unit_);
  if (leakRateChanged_) {
    dispatcher->MarkChanged(&leakRate_);
    leakRateChanged_ = false;
  }
}

void CargoCanister::OnAttached() {
  maxHealth_ = ConfigFloat(4);
  replicationPeriod_ = ConfigFloat(6);
  // Health that is already set, for example by an earlier SetCargoUnit, is kept; only an untouched
  // 0 is filled with the maximum.
  if (health_ == 0.0f) health_ = maxHealth_;
  // An empty item name means no unit was assigned before attaching, so the canister makes one from
  // its own data. The id comes from the shared allocator only when online and able to allocate,
  // otherwise from the local sequence.
  if (unit_.line.itemName.IsEmpty()) {
    oNetObjectContext* context = GetOwner() != nullptr ? GetOwner()->GetContext() : nullptr;
    const auto* flow = LookupInterface<IMainGameFlow>();
    if (context != nullptr) {
      IDProvider& ids = context->GetIdProvider();
      unit_.line.unitId =
          flow != nullptr && flow->IsOnline() && ids.CanAllocate() ? ids.AllocateId() : ids.NextLocalId();
    }
    const char* fallback = ConfigText(3);
    unit_.line.commodityName = fallback != nullptr ? fallback : "";
    unit_.line.itemName = unit_.line.commodityName;
  }
  authority_ = GetOwnerHandle().HasLocalAuthority();
  // Must follow the fallback above, since the item is looked up by the unit's commodity name. The
  // data reference taken next is what ReadinessPhase1 waits on.
  const ItemHandle item = GetCargoItem();
  contentData_ = item.GetDataRef();
  if (auto* model = cargo_detail::OwnInterfaceOf<IModelComponent>(*this))
    model->ShowModel(ItemHandle(), oStringA(kCanisterModel));
  if (auto* host = cargo_detail::OwnInterfaceOf<IStateMachineHost>(*this)) {
    host->StartMachine(stateMachine_, kCanisterMachine, kCanisterMachine, stateName_.Text(), nullptr);
  }
  isBlackBox_ = strcasecmp(item.GetName().Text(), kBlackBoxItem) == 0 && !item.IsEmpty();
  if (audio_ == nullptr) {
    if (auto* factory = LookupInterface<IComponentAudioFactory>()) audio_ = factory->CreateAudioPart(this);
  }
  if (audio_ != nullptr) {
    auto* items = LookupInterface<IItemDatabase>();
    // A black box takes its sounds from its own item, other canisters from the item named in the
    // data. A missing item or text ends as an empty name, so the audio object is still created.
    const char* soundItem = isBlackBox_ ? kBlackBoxItem : ConfigText(2);
    const ItemHandle sounding = items != nullptr && soundItem != nullptr ? items->FindItem(soundItem) : ItemHandle();
    const char* sound = cargo_detail::ArenaText(sounding.GetDefinition19());
    audio_->CreateAudioObject(oStringA(sound != nullptr ? sound : ""), kCanisterSoundVariant, 0);
  }
}

// An empty content reference does not hold the canister back; only one that is set and still
// loading does. A canister without a rig passes that check too.
bool CargoCanister::ReadinessPhase1(ReadinessReporter&) {
  if (!contentData_.IsEmpty() && !contentData_.IsLoaded()) return false;
  const auto* rig = cargo_detail::OwnInterfaceOf<IKinematicRig>(*this);
  return rig == nullptr || rig->IsReady();
}

bool CargoCanister::ReadinessPhase2(ReadinessReporter& reporter) {
  auto* rig = cargo_detail::OwnInterfaceOf<IKinematicRig>(*this);
  if (rig != nullptr && !rig->IsReady()) return false;
  const auto* location = cargo_detail::OwnInterfaceOf<ILocation>(*this);
  if (location != nullptr && !location->IsValid()) {
    return reporter.AddReasonText("Location is not ready yet - auth and proxy ws transforms have not been set");
  }
  if (audio_ != nullptr && !audio_->IsReady()) {
    return reporter.AddReasonText("m_audio is not ready / has not yet loaded soundbanks associated with it");
  }
  // Without a location there is nothing to seed, and rig_ and rigRoot_ stay null; the transform
  // passes check for this before they use them.
  if (location == nullptr) return true;
  oMatrix44 transform;
  oVector4 velocity;
  oVector4 angular;
  location->GetTransform(&transform);
  location->GetVelocity(&velocity);
  location->GetAngularVelocity(&angular);
  if (auto* world = cargo_detail::OwnInterfaceOf<IWorldTransform>(*this))
    world->SetFromBody(velocity, angular, transform, -1.0f, 1);
  // Cached here once the rig is ready, and needed by LocationOntoRig just below, so the order
  // matters: the call puts the body and the rig root at the location before the first frame.
  rig_ = rig;
  rigRoot_ = rig != nullptr ? rig->GetRigBody() : nullptr;
  LocationOntoRig(false);
  return true;
}

bool CargoCanister::ReadinessPhase4(ReadinessReporter&) {
  // The events are stopped and dropped before the audio object they were created on is released.
  DropSounds();
  if (audio_ != nullptr) audio_->ReleaseAudioObject();
  return true;
}

// Carries the pose from the location to the rig; RigOntoWorldTransform goes the other way, from
// the rig body outwards. With the flag set, the rotation is made orthonormal again first, so that
// the rig does not take on drift or scale.
void CargoCanister::LocationOntoRig(bool reorthonormalise) {
  const auto* location = cargo_detail::OwnInterfaceOf<ILocation>(*this);
  if (location == nullptr) return;
  cargo_detail::CopyLocationIntoBody(rigRoot_, *location, reorthonormalise);
  if (rig_ != nullptr) {
    oMatrix44 transform;
    location->GetTransform(&transform);
    rig_->SetRootTransform(reorthonormalise ? cargo_detail::Reorthonormalised(transform) : transform);
  }
}

void CargoCanister::RigOntoWorldTransform() {
  if (rigRoot_ == nullptr) return;
  if (auto* world = cargo_detail::OwnInterfaceOf<IWorldTransform>(*this)) {
    world->SetFromBody(rigRoot_->linearVelocity, rigRoot_->angularVelocity, rigRoot_->transform, -1.0f, 1);
  }
}

void CargoCanister::OnAuthorityGained() { authority_ = GetOwnerHandle().HasLocalAuthority(); }

void CargoCanister::OnActivated() {
  const auto* location = cargo_detail::OwnInterfaceOf<ILocation>(*this);
  // The null checks here and on the signature keep a second activation from registering twice.
  if (octreeItem_ == nullptr) {
    if (auto* octree = LookupInterface<ILooseOctree>()) {
      oMatrix44 transform = oMatrix44::Identity();
      if (location != nullptr) location->GetTransform(&transform);
      OctreeItemArgs args;
      args.userWord = kOctreeKind;
      args.handle = GetOwnerHandle();
      octreeItem_ = octree->CreateItem(transform.translation, oVector4::Splat(1.0f), args);
    }
  }
  if (signature_ == nullptr) {
    signature_ = LookupInterface<ISignature>();
    if (signature_ != nullptr) signature_->AddProvider(this);
  }
  // Collisions with the ejecting ship are switched off because the canister starts at the ship's
  // own launch point. Update counts noCollideTimer_ down and restores them once.
  if (ejectingShip_.IsLive()) {
    if (auto* ship = cargo_detail::InterfaceOf<ISpaceShip>(ejectingShip_)) ship->IgnoreCollisionsWith(GetOwnerHandle());
  }
  noCollideDone_ = false;
  noCollideTimer_ = kNoCollideSeconds;
  if (ejectingShip_.IsSet() && launchPoint_ != nullptr) {
    oMatrix44 shipTransform = oMatrix44::Identity();
    if (const auto* shipLocation = cargo_detail::InterfaceOf<ILocation>(ejectingShip_)) {
      shipLocation->GetTransform(&shipTransform);
    }
    // The launch point is given in the ship's frame, so it is carried through the ship's
    // transform. The world transform, the body and the rig root all get the same result; leaving
    // one out would have the passes start from different poses.
    const oMatrix44 launched = TransformFrame(*launchPoint_, shipTransform);
    oVector4 velocity = oVector4::Zero();
    oVector4 angular = oVector4::Zero();
    if (location != nullptr) {
      location->GetVelocity(&velocity);
      location->GetAngularVelocity(&angular);
    }
    if (auto* world = cargo_detail::OwnInterfaceOf<IWorldTransform>(*this))
      world->SetFromBody(velocity, angular, launched, -1.0f, 1);
    cargo_detail::CopyTransformIntoBody(rigRoot_, launched);
    if (rig_ != nullptr) rig_->SetRootTransform(launched);
  }
  // Worked out again before the sounds are made, since SetStateName may have run while
  // leakingSound_ was still null and so played nothing.
  leaking_ = !IsIdle(stateName_);
  if (audio_ != nullptr && audio_->IsReady()) {
    cargoSound_ = audio_->CreateEvent(oStringA("cargo"), 0);
    if (cargoSound_ != nullptr) cargoSound_->Play();
    leakingSound_ = audio_->CreateEvent(oStringA("leaking"), 0);
    if (leakingSound_ != nullptr && leaking_) leakingSound_->Play();
    targetedSound_ = audio_->CreateEvent(oStringA("targeted"), 0);
  }
  Subscribe(true);
}

void CargoCanister::OnDeactivated() {
  if (octreeItem_ != nullptr) {
    octreeItem_->Remove();
    delete octreeItem_;
    octreeItem_ = nullptr;
  }
  // The signature was given a pointer to this canister, so it has to be taken out before the
  // canister can go away.
  if (signature_ != nullptr) signature_->RemoveProvider(this);
  signature_ = nullptr;
  DropSounds();
  Subscribe(false);
}

// Reasons other than destruction get 0 and change nothing. On destruction the effects play on this
// copy at once, and the kill is left to the next Update.
int32_t CargoCanister::ChooseFate(int32_t reason, SessionList&) {
  if (reason != kDestroyedFate) return 0;
  Explode();
  // Kept alone, the exploded copy goes on its next frame.
  killAfterExplosion_ = true;
  return 3;
}

float CargoCanister::SensorValue(uint32_t index) const {
  return cargo_detail::SensorRecordValue(GetCargoItem(), index);
}

void CargoCanister::SetCargoUnit(const CargoEntry& unit) {
  unit_ = unit;
  // New contents come with full health. Before OnAttached maxHealth_ is still 0, so the value is
  // then read straight from the data.
  health_ = maxHealth_ != 0.0f ? maxHealth_ : ConfigFloat(4);
}

ItemHandle CargoCanister::GetCargoItem() const {
  auto* items = LookupInterface<IItemDatabase>();
  return items != nullptr ? items->FindItemByName(unit_.line.commodityName) : ItemHandle();
}

void CargoCanister::SetStateName(const oStringA& name) {
  stateName_ = name;
  leaking_ = !IsIdle(stateName_);
  if (leakingSound_ == nullptr) return;
  if (leaking_) {
    leakingSound_->Play();
  } else {
    leakingSound_->PostStop();
  }
}

// Deals a dose as large as the full health instead of killing directly, so destruction takes the
// same route as other damage, with the authority deciding and the explosion played.
void CargoCanister::Destroy() {
  DamageInfo dose;
  dose.amounts[2] = maxHealth_;
  ApplyDamage(dose, nullptr);
}

void CargoCanister::SetMark(uint8_t mark) {
  // Call reports whether the action is also to be done on this side; with no handler registered
  // yet it is done here directly. Collect and ApplyDamage follow the same pattern.
  const bool here = setMark_ == nullptr || setMark_->Call(mark);
  if (here) mark_ = mark;
}

void CargoCanister::Collect() {
  const bool here = destroyMethod_ == nullptr || destroyMethod_->Call();
  if (here) GetOwnerHandle().KillObject(0);
}

void CargoCanister::ToLocal(oVector4* point, oVector4* direction) const {
  const auto* location = cargo_detail::OwnInterfaceOf<ILocation>(*this);
  if (location == nullptr) return;
  oMatrix44 transform;
  location->GetTransform(&transform);
  // Dot products with the rows undo the rotation, which is right only for orthonormal rows. The
  // translation is removed from the point but not from the direction: with no rotation and the
  // canister at (10, 0, 0), the point (12, 0, 0) becomes (2, 0, 0) and the direction stays as it
  // was.
  const oVector4 p = *point - transform.translation;
  const oVector4 d = *direction;
  *point = oVector4(Dot3(p, transform.rows[0]).x(), Dot3(p, transform.rows[1]).x(), Dot3(p, transform.rows[2]).x());
  *direction = oVector4(Dot3(d, transform.rows[0]).x(), Dot3(d, transform.rows[1]).x(), Dot3(d, transform.rows[2]).x());
}

// The hit's position and directions are not used, as damage is not tracked by place. The hit
// source is copied into the dose first, because it is released at the end whether or not the
// canister was live.
void CargoCanister::ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo& dose,
                                uint16_t partName, HitRecord& hit) {
  if (GetOwnerHandle().IsLive()) {
    DamageInfo sourced = dose;
    if (hit.source.IsSet()) sourced.AddSource(hit.source);
    ApplyDamage(sourced, nullptr);
  }
  DropSymbol(partName);
  hit.source.Release();
}

// Only collects the dose; Update applies the sum once per kLeakTick, so a run of contacts becomes
// one damage call instead of many.
void CargoCanister::AddDose(const DamageInfo& dose, uint16_t partName) {
  if (GetOwnerHandle().IsLive()) collisionDamage_.Add(dose);
  DropSymbol(partName);
}

void CargoCanister::ApplyDamage(const DamageInfo& damage, oNetObject*) {
  const bool here = takeDamage_ == nullptr || takeDamage_->Call(damage);
  if (here) TakeDamage(damage);
}

void CargoCanister::TakeDamage(const DamageInfo& damage) {
  // Further doses after the end are ignored, so the explosion, the event and the kill happen once.
  if (destroyed_) return;
  health_ -= damage.Total();
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
  // Exactly 0 already destroys: health 10 and a total of 10 go on, a total of 9 returns here with
  // 1 left.
  if (health_ > 0.0f) return;
  const GameObjectHandle source = damage.sources.IsEmpty() ? GameObjectHandle() : damage.sources[0];
  // The claimant's ship hears of the theft only while it is live and the damage names a source;
  // the first source in the list is the one reported.
  if (claimant_.IsLive() && source.IsSet()) {
    if (auto* events = cargo_detail::InterfaceOf<IShipEvents>(claimant_)) {
      events->PostEvent("Pirate_OnPiratedCargoTheft", source);
    }
  }
  destroyed_ = true;
  Explode();
  GetOwnerHandle().KillObject(11);
}

// Sets destroyed_ itself because ChooseFate calls it without going through TakeDamage. The
// particle effect is optional at each step, while the destruction sound and the notice to
// listeners do not depend on it.
void CargoCanister::Explode() {
  destroyed_ = true;
  uint32_t effect = 0;
  if (GetCargoItem().ReadDefinitionWord(3, kExplosionWord, &effect) && effect != 0) {
    if (auto* effects = LookupInterface<IParticleEffects>()) {
      oMatrix44 transform = oMatrix44::Identity();
      oVector4 velocity = oVector4::Zero();
      if (const auto* location = cargo_detail::OwnInterfaceOf<ILocation>(*this)) {
        location->GetTransform(&transform);
        location->GetVelocity(&velocity);
      }
      if (const SceneParticleEffectRef made = effects->CreateEffectById(effect, kClassName, transform)) {
        made->SetVelocity(velocity);
      }
    }
  }
  if (auto* audio = LookupInterface<IMiningAudio>()) audio->PlayDestructionSound(GetOwnerHandle());
  RaiseObjectDestroyed(GetOwnerHandle());
}

bool CargoCanister::Update(float dt) {
  // Handled before all else, so an exploded copy neither leaks nor moves its octree item in its
  // last update.
  if (killAfterExplosion_) {
    killAfterExplosion_ = false;
    GetOwnerHandle().KillObject(kDestroyedFate);
    return false;
  }
  // Urgency grows by the share of the period that has passed: with a period of 0.5 and dt 0.1 each
  // frame adds 0.2, reaching 1 after five. The test also keeps a zero period out of the division.
  if (GetOwner() != nullptr && replicationPeriod_ > 0.0f)
    GetOwner()->AddReplicationUrgency(dt / replicationPeriod_, 1.0f);
  if (!noCollideDone_) {
    if (noCollideTimer_ > 0.0f) noCollideTimer_ -= dt;
    // Written as a separate test so that the frame in which the timer runs out also restores the
    // collisions. noCollideDone_ is set even if the ship is gone, so this is not tried again.
    if (!(noCollideTimer_ > 0.0f)) {
      noCollideDone_ = true;
      if (ejectingShip_.IsLive()) {
        if (auto* ship = cargo_detail::InterfaceOf<ISpaceShip>(ejectingShip_)) {
          ship->RestoreCollisionsWith(GetOwnerHandle());
        }
      }
    }
  }
  if (octreeItem_ != nullptr) {
    if (const auto* location = cargo_detail::OwnInterfaceOf<ILocation>(*this)) {
      oMatrix44 transform;
      location->GetTransform(&transform);
      octreeItem_->SetPosition(transform.translation);
    }
  }
  if (authority_ && !destroyed_) {
    leakTickTimer_ += dt;
    if (leakTickTimer_ >= kLeakTick) {
      // Subtracting keeps the remainder for the next tick, where a reset to 0 would make the ticks
      // drift later.
      leakTickTimer_ -= kLeakTick;
      bool any = false;
      // Doses with no amount of at least 0.001 are not thrown away; they stay in collisionDamage_
      // and keep adding up until one gets there.
      for (float amount : collisionDamage_.amounts) any = any || amount >= 0.001f;
      if (any) {
        // Copied and cleared before it is applied, so that nothing ApplyDamage sets off can count
        // the same collisions again.
        const DamageInfo collision = collisionDamage_;
        collisionDamage_.Clear();
        ApplyDamage(collision, nullptr);
      }
    }
    // Tested again because the collision dose may just have destroyed the canister. The leak is a
    // rate: 2 per second over a frame of 0.05 costs 0.1 health.
    if (!destroyed_) {
      DamageInfo leak;
      leak.amounts[5] = leakRate_ * dt;
      ApplyDamage(leak, nullptr);
    }
  }
  RigOntoWorldTransform();
  if (isBlackBox_) {
    const auto* condition = LookupInterface<ITargetedObjectCondition>();
    const bool targeted = condition != nullptr && condition->GetCurrentTarget() == GetOwnerHandle();
    // The sound is started and stopped only when the targeting changes; without this it would be
    // started again every frame.
    if (targeted != blackBoxTargeted_) {
      if (targetedSound_ != nullptr) {
        if (targeted) {
          targetedSound_->Play();
        } else {
          targetedSound_->PostStop();
        }
      }
      blackBoxTargeted_ = targeted;
    }
  }
  return false;
}

bool CargoCanister::UpdateCopyTransform(float) {
  // While physics drives the canister, the location is copied onto the rig only on request, and
  // the request is good for one pass. Otherwise it is copied every time.
  if (copyTransformRequest_ || physicsDriven_ == 0) LocationOntoRig(true);
  copyTransformRequest_ = false;
  return false;
}

// The counterpart for a physics-driven canister: the rig body leads, and the world transform and
// the rig root are brought to it.
bool CargoCanister::UpdatePhysicsDriven(float) {
  if (physicsDriven_ == 0 || rigRoot_ == nullptr) return false;
  RigOntoWorldTransform();
  if (rig_ != nullptr) rig_->SetRootTransform(rigRoot_->transform);
  return false;
}

bool CargoCanister::UpdateFollowLocation(float) {
  LocationOntoRig(false);
  return false;
}

// The record holds three arena text offsets: commodity, item and state, of which the last two may
// be 0. False is returned only for an object that is no canister or a record under 12 bytes;
// unknown items return true and leave the unit unset.
bool CanisterContentsSetup(const GameObjectHandle& object, const void* record, uint32_t bytes) {
  auto* canister = cargo_detail::InterfaceOf<ICargoCanister>(object);
  if (canister == nullptr || record == nullptr || bytes < 12) return false;
  const auto* words = static_cast<const uint32_t*>(record);
  const char* first = cargo_detail::ArenaText(words[0]);
  const char* second = words[1] != 0 ? cargo_detail::ArenaText(words[1]) : nullptr;
  const char* state = words[2] != 0 ? cargo_detail::ArenaText(words[2]) : nullptr;
  // Set before the items are checked, so the state applies even when the contents are then turned
  // down.
  canister->SetStateName(oStringA(state != nullptr ? state : "Idle"));
  GameObject* owner = GameObject::FromHandle(object);
  auto* items = owner != nullptr ? static_cast<IItemDatabase*>(owner->ProvideInterface(InterfaceIdFor<IItemDatabase>()))
                                 : nullptr;
  if (first == nullptr || items == nullptr || items->FindItem(first).IsEmpty()) return true;
  if (second != nullptr && items->FindItem(second).IsEmpty()) return true;
  CargoEntry entry;
  // owner cannot be null here, because items could only be found through it.
  oNetObjectContext* context = owner->GetContext();
  const auto* flow = static_cast<IMainGameFlow*>(owner->ProvideInterface(InterfaceIdFor<IMainGameFlow>()));
  if (context != nullptr) {
    IDProvider& ids = context->GetIdProvider();
    entry.line.unitId = flow != nullptr && flow->IsOnline() && ids.CanAllocate() ? ids.AllocateId() : ids.NextLocalId();
  }
  entry.line.commodityName = first;
  // The item name is now filled, so an OnAttached that runs later keeps this unit and its id
  // instead of making its own.
  entry.line.itemName = second != nullptr ? second : first;
  canister->SetCargoUnit(entry);
  return true;
}
