/*
 * Carries one beam from its first cast to its end: each pass turns ray hits into contacts, looks
 * for the one that stops the beam and derives the visual end, effects, sounds, feedback and damage
 * from it. The constructor makes the first cast for either kind of beam. A continuous one then
 * repeats through OnWork, where kProbe queues a ray and kContacts passes its hits to
 * ProcessContacts. beamFrame_ must be current before a cast, since it gives both ends of the ray.
 * visual_ is the state handed to the renderer, and done_ stops further casts.
 */
#include "game/weapons/impacts/beam_impact.h"

#include <cmath>

#include "engine/physics/body.h"
#include "engine/physics/world.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/combat_statistics.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/hardpoint_audio.h"
#include "game/interfaces/hit_feedback.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/mining_target.h"
#include "game/interfaces/vfx_container.h"
#include "game/interfaces/weapon_control.h"
#include "game/physics/physics_body_owner.h"
#include "game/weapons/impacts/impact_frames.h"
#include "game/weapons/impacts/weapon_system_hubs.h"
#include "src/core/memory/ptr32.h"

namespace {

const ImpactClassKeys& BeamKeys() {
  static const ImpactClassKeys keys;
  return keys;
}

// Word indexes into the beam parameters. Several start a run: damage kind k reads its first
// multiplier at 65 + k and its extra at 78 + k, while effect i reads 91 + i and 96 + i.
constexpr uint32_t kBeamFirstMultiplier = 65;
constexpr uint32_t kBeamSecondMultiplier = 73;
constexpr uint32_t kBeamExtraDamage = 78;
constexpr uint32_t kBeamEffectMultipliers = 91;
constexpr uint32_t kBeamEffectAdditions = 96;
constexpr uint32_t kBeamEffectName = 101;
constexpr uint32_t kBeamEffectScale = 102;
constexpr uint32_t kBeamAttachDescription = 106;
// A mask, not a bit number: weapon type 12 contains it, type 4 does not.
constexpr uint32_t kMiningWeaponBit = 8;

// The firing ship's physics transform, when it has a body.
const oMatrix44* ShipTransform(const GameObjectHandle& ship) {
  const IShipPhysics* physics = ship.GetLiveInterface<IShipPhysics>();
  const oPhysics::RigidBody* body = physics != nullptr ? physics->GetActiveBody() : nullptr;
  return body != nullptr ? &body->transform : nullptr;
}

}  // namespace

ImpactPool<BeamImpact>& BeamImpact::Pool() {
  static ImpactPool<BeamImpact> pool;
  return pool;
}

// A pulse begins with done_ set, so the cast made in this constructor is the one it gets. probe_
// is given hits_ as its buffer, the same array that this first cast fills directly, so the first
// contacts must be handled before a probe is queued.
BeamImpact::BeamImpact(const ImpactDescription& description, const ImpactWeapon& weapon, const WeaponWords& beamParams,
                       float duration, const oMatrix33& visualFrame, float dt, bool oneShot, IAudioService* audio)
    : ImpactObject(description.services, BeamKeys()),
      params_(beamParams),
      weapon_(weapon),
      collector_(description.handles[2]),
      weaponItem_(description.weaponItem),
      weaponItemName_(description.weaponItemName),
      flags_(description.flags),
      localMuzzleFrame_(description.muzzleTransform),
      firingPoint_(description.firingPoint),
      mainViewPosition_(description.services.mainViewPosition),
      continuous_(weapon.continuous),
      done_(!weapon.continuous),
      miningWeapon_((weapon.weaponType & kMiningWeaponBit) != 0),
      visualFrame_(visualFrame),
      beamFrame_(description.muzzleTransform),
      probe_(oVector4::Zero(), oVector4::Zero(), hits_, kContactCapacity, kProbeFlags, kContactCapacity),
      helper_(description.services.surfaces, description.services.effects, description.services.containers, 4),
      audio_(audio, description.handles[0], description.handles[2]) {
  for (int i = 0; i < 3; ++i) handles_[i] = description.handles[i];
  // A mining weapon reports its hits to the firing ship instead of to the third handle.
  if (miningWeapon_) collector_ = handles_[0];
  helper_.SetDecals(description.services.decals);
  visual_.record = params_;
  visual_.item = description.munitionItem.IsEmpty() ? description.weaponItem : description.munitionItem;
  visual_.itemName = weaponItemName_.Text();
  visual_.duration = duration;
  // Without a firing point the beam follows the ship at the muzzle's place.
  if (const oMatrix44* ship = ShipTransform(handles_[0])) {
    // Storing the muzzle relative to the ship lets UpdateMuzzleFrame carry it along later. Without
    // rotation, a ship at x 100 and a muzzle at x 102 leave an offset of 2; when the ship reaches
    // 150, the beam starts at 152.
    localMuzzleFrame_ = impact_frames::Compose(description.muzzleTransform, impact_frames::InverseRigid(*ship));
    muzzleOnShip_ = true;
  }
  audio_.SetReports(description.services.audioConditions, description.services.players);
  audio_.SetItems(description.weaponItem, description.munitionItem, weapon_);
  UpdateMuzzleFrame();
  // The first cast at once.
  if (oPhysics::World* world = Services().world) {
    const oVector4 from = impact_frames::Point(beamFrame_.translation);
    const oVector4 to = BeamEnd();
    const int32_t count = world->RayCast(from, to, hits_, kContactCapacity, kProbeFlags, kContactCapacity);
    ImpactContact contacts[kContactCapacity];
    const float length = Length3f(to - from);
    // A count of zero or below becomes no contacts, yet ProcessContacts still runs, because a miss
    // also has to set the beam's end at full range.
    const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0u;
    for (uint32_t i = 0; i < n && i < kContactCapacity; ++i) contacts[i] = ContactFromRayHit(hits_[i], length);
    ProcessContacts(contacts, n < kContactCapacity ? n : kContactCapacity, dt, true, oneShot);
  }
  Subscribe(kLifecycleDriver);
  Subscribe(kFinishRequest);
}

BeamImpact::~BeamImpact() {
  // An impact that goes while its beam is drawn (a teardown) takes the beam
  // away, so the renderer keeps no visual of freed memory.
  if (renderer_ != nullptr) renderer_->Stop(visual_);
  renderer_ = nullptr;
  helper_.ReleaseHeld();
}

// renderer_ is held from here to OnVisualStop, which tells the destructor whether the beam is
// still drawn. With no hubs it stays null and the beam works undrawn.
void BeamImpact::OnVisualStart() {
  visual_.started = true;
  renderer_ = Services().hubs != nullptr ? Services().hubs->GetBeamRenderer() : nullptr;
  if (renderer_ != nullptr) renderer_->Start(visual_);
}

void BeamImpact::OnVisualStop() {
  visual_.stopped = true;
  if (renderer_ != nullptr) renderer_->Stop(visual_);
  renderer_ = nullptr;
}

void BeamImpact::EndAtRange() {
  visual_.endFrame = beamFrame_;
  visual_.endFrame.translation = BeamEnd();
}

void BeamImpact::OnEndStep() { feedbackHolder_.reset(); }

// Does not end the beam by itself: done_ turns off further casts, and kWorkB finishes it once its
// duration has also run out.
void BeamImpact::Stop() {
  feedbackHolder_.reset();
  audio_.Stop();
  done_ = true;
}

oVector4 BeamImpact::BeamEnd() const {
  return impact_frames::Point(beamFrame_.translation) + impact_frames::Direction(beamFrame_.rows[2]) * Range();
}

// Chooses the muzzle's world frame: a firing point, turned to the aim, comes first, then the place
// held relative to the ship. When the firing ship is no longer live, the last frame stays.
void BeamImpact::UpdateMuzzleFrame() {
  if (!handles_[0].IsLive()) return;
  // The raw pointer is dropped for good once the third handle is no longer live, so it is not read
  // after that.
  if (!handles_[2].IsLive()) firingPoint_ = nullptr;
  oMatrix44 world = localMuzzleFrame_;
  if (firingPoint_ != nullptr) {
    world = FiringPointFrame(*firingPoint_);
    AimAlong(&world);
  } else if (const oMatrix44* ship = muzzleOnShip_ ? ShipTransform(handles_[0]) : nullptr) {
    world = impact_frames::Compose(localMuzzleFrame_, *ship);
  }
  for (int i = 0; i < 3; ++i) beamFrame_.rows[i] = world.TransformVector(visualFrame_.rows[i]);
  beamFrame_.translation = impact_frames::Point(world.translation);
  visual_.beamFrame = beamFrame_;
  // While something is hit, the end stays where ProcessContacts left it; otherwise it has to
  // follow the muzzle.
  if (!visual_.hitting) EndAtRange();
}

// Replaces the three axes alone, so the beam still starts at the firing point. Without a live
// hardpoint or a weapon, the frame is left as it was.
void BeamImpact::AimAlong(oMatrix44* frame) const {
  const IHardpoint* hardpoint = handles_[2].GetLiveInterface<IHardpoint>();
  IWeaponControl* weapon = hardpoint != nullptr ? hardpoint->GetWeapon() : nullptr;
  if (weapon == nullptr) return;
  const oVector4 aim = weapon->Aim().worldAim;
  // No aim yet (not a number): the firing point's own direction.
  if (std::isnan(aim.x()) || std::isnan(aim.Lane(1)) || std::isnan(aim.Lane(2))) return;
  oMatrix33 turned;
  turned.SetBasisZX(impact_frames::Direction(aim), frame->rows[1]);
  for (int i = 0; i < 3; ++i) frame->rows[i] = impact_frames::Direction(turned.rows[i]);
}

void BeamImpact::UpdateReduced() {
  const IHardpoint* hardpoint = handles_[2].GetLiveInterface<IHardpoint>();
  visual_.reduced = hardpoint != nullptr && hardpoint->GetScale() < 1.0f;
}

void BeamImpact::OnStartStep() {
  UpdateMuzzleFrame();
  UpdateReduced();
}

void BeamImpact::OnOriginShift(const oMatrix44& shift) {
  beamFrame_ = ShiftFrame(beamFrame_, shift);
  visual_.endFrame = ShiftFrame(visual_.endFrame, shift);
  // A muzzle held relative to the ship moves with it.
  if (!muzzleOnShip_) localMuzzleFrame_ = ShiftFrame(localMuzzleFrame_, shift);
}

// kProbe and kContacts work as a pair: one queues the ray, the other reads hits_, so the batch
// must run between them. Pulses neither cast nor hit in these slots, because done_ is set from the
// start.
bool BeamImpact::OnWork(uint32_t slot, const void* argument) {
  const float dt = TimeOf(argument);
  switch (slot) {
    case kWorkB:
      UpdateMuzzleFrame();
      // A continuous beam lasts while its emitter holds it: the emitter keeps
      // its time run out and tells it to stop when the trigger goes, so it
      // ends only once stopped (ending before would leave the emitter
      // holding a freed beam).
      if (visual_.elapsed >= visual_.duration && (done_ || !continuous_)) {
        visual_.hitting = false;
        lifecycleState = 4;
      }
      if (feedbackHolder_ != nullptr && feedbackHolder_->IsFinished()) feedbackHolder_.reset();
      return false;
    case kVisualFrame:
      visual_.elapsed += dt;
      UpdateReduced();
      if (renderer_ != nullptr) renderer_->Update(visual_);
      return false;
    case kProbe:
      // Reset comes before the early return, so a pass that queues no ray leaves no earlier hits
      // for kContacts to count.
      probe_.Reset();
      if (done_ || !continuous_ || Services().world == nullptr) return false;
      probe_.SetRay(impact_frames::Point(beamFrame_.translation), BeamEnd());
      oPhysics::BatchedRayCastProbe::Queue(&probe_, Services().world);
      return false;
    case kContacts: {
      if (done_) return false;
      ImpactContact contacts[kContactCapacity];
      const uint32_t count = static_cast<uint32_t>(probe_.hits.count);
      const float length = probe_.ray.length;
      for (uint32_t i = 0; i < count && i < kContactCapacity; ++i) contacts[i] = ContactFromRayHit(hits_[i], length);
      ProcessContacts(contacts, count < kContactCapacity ? count : kContactCapacity, dt, continuous_, false);
      return false;
    }
    default:
      return false;
  }
}

void BeamImpact::SpawnEffect(bool self) {
  const char* name = params_.Text(kBeamEffectName);
  if (name == nullptr) return;
  // After the first effect only a held trigger of a continuous beam shows
  // more.
  if (spawnedEffect_) {
    // A pulse stops here, so it shows at most one effect. spawnedEffect_ is set just on success,
    // which leaves a failed spawn free to be tried again.
    const IModuleActivation* trigger = handles_[2].GetLiveInterface<IModuleActivation>();
    if (!continuous_ || trigger == nullptr || !trigger->GetTrigger()) return;
  }
  SceneParticleEffectRef effect;
  if (self) {
    effect = helper_.SpawnPlayerEffect(name);
  } else {
    const ImpactEffectScaleParams scale{params_.Float(kBeamEffectScale), params_.Float(kBeamEffectScale + 1),
                                        params_.Float(kBeamEffectScale + 2), params_.Float(kBeamEffectScale + 3)};
    const oVector4 view = mainViewPosition_ != nullptr ? *mainViewPosition_ : oVector4::Zero();
    const float distance =
        Length3f(impact_frames::Direction(helper_.frame.translation) - impact_frames::Direction(view));
    const auto* attach = Ptr32<const EffectAttachDescription>::FromOffset(params_.Word(kBeamAttachDescription)).Get();
    effect = helper_.SpawnSurfaceEffect(ImpactEffectScale(scale, distance), name, true, attach);
  }
  if (effect != nullptr) spawnedEffect_ = true;
  ImpactHelper::Activate(effect);
}

void BeamImpact::Mine(const ImpactContact& contact, const PhysicsBodyOwner* struck, float dt, bool damageEnabled,
                      bool oneShot) {
  IMiningTarget* target = struck->Lookup<IMiningTarget>();
  if (target == nullptr) return;
  // The decal is attached even when the target is depleted or the firing ship is gone; reporting
  // the hit below needs a live ship and a target that is not depleted.
  helper_.AttachDecal(target->GetDecalOwner(), damageEnabled, oneShot);
  if (!handles_[0].IsLive() || target->GetState() == IMiningTarget::kDepleted) return;
  if (IChunkSpawner* collector = collector_.GetLiveInterface<IChunkSpawner>()) {
    collector->ReportHit(contact.position, contact.normal, target, dt, weaponItem_, &handles_[2]);
  }
}

// Walks the contacts in the order given and stops at the first that blocks the beam. If contact 0
// is the firing ship and contact 1 a pass-through surface, both are skipped and contact 2 can be
// the hit. A count of zero is valid and records a miss.
void BeamImpact::ProcessContacts(const ImpactContact* contacts, uint32_t count, float dt, bool damageEnabled,
                                 bool oneShot) {
  // 1. A shot per pass.
  if (flags_ != 0) {
    // With flags_ zero the beam keeps its visuals, sounds and feedback but reports no statistics
    // and deals no damage.
    if (ICombatStatistics* statistics = handles_[1].GetLiveInterface<ICombatStatistics>()) {
      statistics->ReportShot(weaponItemName_);
    }
  }
  ImpactAudio::SoundWeights weights;
  for (uint32_t k = 0; k < kDamageKindCount; ++k) {
    weights.multipliers[k] = params_.Float(kBeamFirstMultiplier + k);
    weights.offsets[k] = params_.Float(kBeamExtraDamage + k);
  }
  bool hit = false;
  for (uint32_t i = 0; i < count && !hit; ++i) {
    const ImpactContact& contact = contacts[i];
    // 2. Filter, surface, frame, owner.
    if (!PassesContactFilter(contact)) continue;
    const uint32_t surface = ContactSurface(contact);
    helper_.surface = surface;
    helper_.frame = ContactFrame(contact);
    const PhysicsBodyOwner* struck = ContactOwner(contact);
    // A contact with no owner still ends the beam, but there is nothing to mine, push, damage or
    // give feedback, so the loop is left here.
    if (struck == nullptr) {
      visual_.endFrame = helper_.frame;
      hit = true;
      if (dt > 0.0f) SpawnEffect(false);
      break;
    }
    // 3. Own ship.
    if (IsOwnShip(struck, handles_[0])) continue;
    // 4. Mining.
    if (miningWeapon_) Mine(contact, struck, dt, damageEnabled, oneShot);
    // 5. Receiver.
    const ContactReceiver found = FindContactReceiver(struck, surface);
    if (found.skip) continue;
    const bool self = found.receiver != nullptr && found.receiver->IsLocalPlayers();
    // 6. No time, no hit.
    if (!(dt > 0.0f)) {
      // Effects, sounds and damage need elapsed time. A pass with dt 0 therefore ends as a miss,
      // unless a contact without an owner stops the beam first. The negated test also catches a dt
      // that is not a number.
      feedbackHolder_.reset();
      continue;
    }
    // 7. Debris is pushed, not damaged.
    if (PushStruckBody(contact, struck, impact_frames::Point(beamFrame_.translation))) {
      SpawnEffect(self);
      audio_.PlayImpactSounds(contact.position, surface, struck, weights);
      hit = true;
      break;
    }
    // 8. Pass-through surfaces.
    if (IsPassThroughSurface(contact, surface)) continue;
    // 9-11. The end of the beam, its effect and sounds.
    visual_.endFrame = helper_.frame;
    SpawnEffect(self);
    audio_.PlayImpactSounds(contact.position, surface, struck, weights);
    hit = true;
    // 12. The struck object shows the hit: a continuous beam feeds the
    // object's continuous feedback, a pulse makes one hit.
    if (!found.partFlag) {
      if (IHitFeedback* feedback = struck->Lookup<IHitFeedback>()) {
        if (oneShot) {
          feedback->OnHit(contact.position, contact.normal);
        } else {
          GameObjectHandle handle;
          if (const IGameObject* object = struck->Lookup<IGameObject>()) object->GetHandle(handle);
          // The feedback is kept while the beam stays on one object. When it sweeps from object A
          // to object B, the source no longer matches the handle, and B's feedback replaces A's.
          if (feedbackHolder_ == nullptr || feedbackHolder_->GetSource() != handle) {
            feedbackHolder_ = feedback->GetContinuousFeedback();
          }
          if (feedbackHolder_ != nullptr && !feedbackHolder_->IsFinished()) {
            feedbackHolder_->Feed(contact.position, contact.normal);
          }
        }
      }
    }
    // 13. Damage.
    if (flags_ != 0 && found.receiver != nullptr && damageEnabled) {
      if (IHardpoint* hardpoint = handles_[2].GetLiveInterface<IHardpoint>()) {
        GameObjectHandle handle;
        if (const IGameObject* object = struck->Lookup<IGameObject>()) object->GetHandle(handle);
        hardpoint->RecordDamageDealt(handle);
      }
      ApplyDamage(found.receiver, contact.position, contact.normal, dt);
    }
  }
  // Told on misses as well, or the mix would not learn that the beam has left its target.
  if (IHardpointImpactMix* mix = handles_[2].GetLiveInterface<IHardpointImpactMix>()) mix->SetHitting(hit);
  if (!hit) audio_.Stop();
  visual_.hitting = hit;
  if (!hit) EndAtRange();
}

void BeamImpact::ApplyDamage(IImpactReceiver* receiver, oVector4 position, oVector4 normal, float dt) {
  oVector4 localPosition;
  oVector4 localNormal;
  // Position and normal reach the receiver in its own space. The falloff below still needs the
  // world position, and the beam direction is passed on in world space.
  receiver->ToLocal(position, normal, &localPosition, &localNormal);
  if (flags_ != 0) {
    if (ICombatStatistics* statistics = handles_[1].GetLiveInterface<ICombatStatistics>()) {
      statistics->ReportHit(weaponItemName_);
    }
  }
  DamageInfo damage =
      ScaledDamage(weapon_.damage, params_, kBeamFirstMultiplier, kBeamSecondMultiplier, kBeamExtraDamage);
  const float r = Length3f(impact_frames::Direction(position) - impact_frames::Direction(beamFrame_.translation));
  // Whatever weakens the hit is gathered into one factor. With a falloff of 0.5, dt 0.02 and
  // hardpoint scale 1, 100 damage becomes 1 for a continuous beam and 50 for a pulse, which leaves
  // out dt.
  float share = RangeFalloff(Range(), params_.Float(1), r);
  // A continuous beam deals its damage per second.
  if (continuous_) share *= dt;
  if (handles_[2].IsGoingLiveOrLater()) {
    if (const IHardpoint* hardpoint = handles_[2].GetInterface<IHardpoint>()) share *= hardpoint->GetScale();
  }
  for (float& amount : damage.amounts) amount *= share;
  if (handles_[0].IsLive()) {
    damage.AddSource(handles_[0]);
    const IShipControl* control = handles_[0].GetLiveInterface<IShipControl>();
    damage.fromLocalPlayer = control != nullptr && control->IsPilotedByLocalPlayer();
  }
  if (handles_[1].IsLive()) damage.AddSource(handles_[1]);
  DamageAmounts effects;
  for (uint32_t i = 0; i < kDamageEffectCount; ++i) {
    // Value times multiplier plus addition: 10, 1.5 and 2 give 17. share is not applied here, so
    // distance, time step and hardpoint scale leave the effects unchanged.
    effects.values[i] =
        weapon_.effects[i] * params_.Float(kBeamEffectMultipliers + i) + params_.Float(kBeamEffectAdditions + i);
  }
  const oVector4 direction = impact_frames::Direction(beamFrame_.rows[2]);
  // The continuous call gets one step's worth of damage, already scaled by dt; a pulse delivers
  // its whole hit at once, together with the weapon's name.
  if (continuous_) {
    receiver->ApplyContinuousDamage(localPosition, localNormal, direction, damage, effects);
  } else {
    receiver->ApplyDamage(localPosition, localNormal, direction, damage, effects, weaponItemName_, 0);
  }
}
