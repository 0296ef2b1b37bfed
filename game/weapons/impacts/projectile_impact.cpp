/*
 * Flies a shot from the muzzle, finds what it meets by casting a ray over the path covered, and
 * applies damage, effects, sounds and ricochets. Motion advances currentFrame_, QueueProbe queues
 * a ray up to that position, and the kContacts slot turns the results into contacts for
 * ProcessContacts, which decides how the flight goes on. Explosive shots also carry two sphere
 * sensors, whose overlaps give area damage and a proximity trigger. The steps share hitFlags_,
 * stopped_ and helper_: helper_.frame has to be set before damage is worked out, and area damage
 * has to come before the impact effect, which destroys the sensors. Setting lifecycleState to 4
 * ends the shot.
 */
#include "game/weapons/impacts/projectile_impact.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/physics/body.h"
#include "engine/physics/physics_surfaces_database.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/combat_statistics.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/hit_feedback.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/owner_link.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/vfx_container.h"
#include "game/physics/physics_body_owner.h"
#include "game/weapons/impacts/impact_frames.h"
#include "game/weapons/impacts/weapon_system_hubs.h"
#include "src/core/memory/ptr32.h"
#include "src/core/serialisation/random.h"

namespace {

const ImpactClassKeys& ProjectileKeys() {
  static const ImpactClassKeys keys;
  return keys;
}

// The two visual records lie back to back in the projectile data: 29 words from 50 end at 78, and
// the alternative runs from 79 to 107.
constexpr uint32_t kVisualRecord = 50;
constexpr uint32_t kAlternativeVisualRecord = 79;
constexpr uint32_t kVisualRecordWords = 29;
// Counted inside the visual record, not from the start of the data: it is data word 71 for the
// normal record and 100 for the alternative.
constexpr uint32_t kRicochetLifeWord = 21;
constexpr uint32_t kEffectName = 42;
constexpr uint32_t kEffectScale = 43;
constexpr uint32_t kAttachDescription = 47;
// Compared with a squared distance, so the shortest step that gets a ray is about 0.00035 units.
constexpr float kMinProbeLengthSquared = 1.1920929e-7f;
constexpr float kPi = 3.14159265358979f;

oVector4 PositionOf(const oMatrix44& frame) { return impact_frames::Point(frame.translation); }

bool IsLocalPilotShip(const PhysicsBodyOwner* struck) {
  const IShipControl* control = struck != nullptr ? struck->Lookup<IShipControl>() : nullptr;
  return control != nullptr && control->IsPilotedByLocalPlayer();
}

// Gives a default handle when there is no owner or the owner has no game object.
GameObjectHandle HandleOf(const PhysicsBodyOwner* owner) {
  GameObjectHandle handle;
  if (const IGameObject* object = owner != nullptr ? owner->Lookup<IGameObject>() : nullptr) object->GetHandle(handle);
  return handle;
}

}  // namespace

ImpactPool<ProjectileImpact>& ProjectileImpact::Pool() {
  static ImpactPool<ProjectileImpact> pool;
  return pool;
}

// flags_ is reduced to 0 or 1. At 0 the shot still flies, draws and shows effects, but it creates
// no sensor bodies, deals no damage and reports neither shots nor hits.
ProjectileImpact::ProjectileImpact(const ImpactDescription& description, const ImpactWeapon& weapon,
                                   const WeaponWords& projectileData, IProjectileRenderer* renderer,
                                   IAudioService* audio, SceneParticleEffectRef trail)
    : ImpactObject(description.services, ProjectileKeys()),
      data_(projectileData),
      weapon_(weapon),
      weaponItemName_(description.weaponItemName),
      flags_(description.flags != 0 ? 1 : 0),
      currentFrame_(description.muzzleTransform),
      previousFrame_(description.muzzleTransform),
      firingPointFrame_(description.muzzleTransform),
      origin_(PositionOf(description.muzzleTransform)),
      inheritedVelocity_(impact_frames::Direction(description.velocity)),
      firingPoint_(description.firingPoint),
      mainViewPosition_(description.services.mainViewPosition),
      probe_(origin_, origin_, hits_, kContactCapacity, kProbeFlags, kContactCapacity),
      trail_(std::move(trail)),
      renderer_(renderer),
      helper_(description.services.surfaces, description.services.effects, description.services.containers, 4),
      audio_(audio, description.handles[0], description.handles[2]),
      random_(&RandomFloatRange) {
  for (int i = 0; i < 4; ++i) handles_[i] = description.handles[i];
  // 1. The visual: its record by the variant, its lifetime.
  visual_.record =
      data_.Sub(description.visualVariant != 0 ? kAlternativeVisualRecord : kVisualRecord, kVisualRecordWords);
  visual_.lifetime = Lifetime();
  visual_.frame = currentFrame_;
  visual_.weaponItemName = weaponItemName_.Text();
  // 2. The fields: it covers its range in its lifetime.
  if (firingPoint_ != nullptr) firingPointFrame_ = FiringPointFrame(*firingPoint_);
  const float lifetime = Lifetime();
  // Item data that gives no finite speed leaves the shot where it is, to
  // end at its first pass.
  float speed = lifetime > 0.0f ? Range() / lifetime : 0.0f;
  if (!std::isfinite(speed)) speed = 0.0f;
  // A range of 1000 and a lifetime of 2 give a speed of 500 along the muzzle's forward axis. The
  // firing ship's motion is left out here and joins in Motion.
  velocity_ = impact_frames::Direction(currentFrame_.rows[2]) * speed;
  // Starts at the firing point rather than at the muzzle frame, so the first ray also covers any
  // gap between the two.
  probeStart_ = PositionOf(firingPointFrame_);
  if (IsExplosive()) hitFlags_ |= kExplosive;
  // 3. The probe: target capsules too when the live hardpoint says so.
  uint32_t mask = kProbeFlags;
  if (handles_[2].IsLive() && weapon_.strikesTargetCapsules) mask |= kTargetCapsuleFlag;
  probe_.filterWord1 = mask;
  // 4. The sound, by the weapon's mode.
  audio_.SetReports(description.services.audioConditions, description.services.players);
  audio_.SetItems(description.weaponItem, description.munitionItem, weapon_);
  // 5. Born running.
  Subscribe(kLifecycleDriver);
  Subscribe(kOriginShift);
  Subscribe(kFinishRequest);
  // QueueProbe casts while the state is 3 or lower, so a shot born in this state can be probed
  // from its first pass.
  lifecycleState = 3;
  for (uint32_t s : {kWorkA, kWorkB, kProbe, kContacts}) Subscribe(s);
}

ProjectileImpact::~ProjectileImpact() {
  DestroyBodies();
  helper_.ReleaseHeld();
  trail_.reset();
}

bool ProjectileImpact::OnWork(uint32_t slot, const void* argument) {
  switch (slot) {
    case kWorkA:
      UpdateBodiesAndTrail();
      return false;
    case kWorkB:
      Motion(TimeOf(argument));
      return false;
    case kVisualFrame:
      previousFrame_ = currentFrame_;
      if (firingPoint_ != nullptr) firingPointFrame_ = FiringPointFrame(*firingPoint_);
      return false;
    case kViews:
      if (renderer_ != nullptr && argument != nullptr) {
        renderer_->Draw(visual_, *static_cast<const WeaponViewEntry*>(argument));
      }
      return false;
    case kProbe:
      QueueProbe();
      return false;
    case kContacts: {
      ImpactContact contacts[kContactCapacity];
      // hits_ is the array that probe_ was built with, so its entries belong to the ray queued
      // last. The count is held to the array's size before anything is read.
      const uint32_t count = static_cast<uint32_t>(probe_.hits.count);
      const float length = probe_.ray.length;
      for (uint32_t i = 0; i < count && i < kContactCapacity; ++i) contacts[i] = ContactFromRayHit(hits_[i], length);
      ProcessContacts(contacts, count < kContactCapacity ? count : kContactCapacity);
      return false;
    }
    default:
      return false;
  }
}

// Sensors are made on the first pass here rather than in the constructor. armed_ stays true after
// DestroyBodies, which keeps a shot that has burst from growing new ones; without a world it stays
// false and the next pass tries again.
void ProjectileImpact::UpdateBodiesAndTrail() {
  if (IsExplosive() && !armed_ && flags_ != 0) CreateBodies();
  // The firing point is dropped once handle 2 is no longer live, so later passes don't read
  // through the pointer. firingPointFrame_ then keeps its last value.
  if (!handles_[2].IsLive()) firingPoint_ = nullptr;
  if (armed_ && flags_ != 0) MoveBodies();
  MoveTrail();
}

void ProjectileImpact::Motion(float dt) {
  // The count stops at 2. With a speed of 500, an inherited forward velocity of 100 and a dt of
  // 0.02, the first pass moves 10 units and the second 12. inheritedAdded_ keeps the velocity from
  // being added again while the count rests at 2.
  if (frameCount_ < 2) ++frameCount_;
  // The firing ship's motion joins on the second pass.
  if (frameCount_ == 2 && !inheritedAdded_) {
    velocity_ += inheritedVelocity_;
    inheritedAdded_ = true;
  }
  currentFrame_.translation += velocity_ * dt;
  if (armed_ && flags_ != 0) MoveBodies();
  MoveTrail();
  visual_.elapsed += dt;
  visual_.frame = currentFrame_;
  if (renderer_ != nullptr) renderer_->Update(visual_);
  // At the end of its lifetime a shot that struck nothing shows an effect if it is explosive,
  // because SpawnImpactEffect needs kStruck or kExplosive. A ricochet ends without a second
  // effect. No area damage is applied here.
  if (visual_.elapsed >= visual_.lifetime) {
    helper_.frame = currentFrame_;
    if (dt > 0.0f && ricocheted_ == 0)
      SpawnImpactEffect(EffectScale(PositionOf(currentFrame_)), data_.Text(kEffectName));
    lifecycleState = 4;
  }
}

void ProjectileImpact::QueueProbe() {
  // The reset comes before the early returns, so that a pass without a new ray does not hand the
  // previous ray's hits to the contact slot again.
  probe_.Reset();
  if (lifecycleState > 3) return;
  const oVector4 position = PositionOf(currentFrame_);
  // probeStart_ is left alone when the step is too short, so small steps add up until they are
  // worth a ray and no part of the path is skipped.
  if (LengthSquared3(position - probeStart_).x() <= kMinProbeLengthSquared) return;
  probe_.SetRay(probeStart_, position);
  if (Services().world != nullptr) oPhysics::BatchedRayCastProbe::Queue(&probe_, Services().world);
  // The next ray starts where this one ends, which keeps the path covered without gaps between
  // passes.
  probeStart_ = position;
}

void ProjectileImpact::OnVisualStart() {
  visual_.frame = currentFrame_;
  if (firingPoint_ != nullptr) firingPointFrame_ = FiringPointFrame(*firingPoint_);
  visual_.started = true;
  if (renderer_ != nullptr) renderer_->Start(visual_);
  if (flags_ == 0) return;
  if (ICombatStatistics* statistics = handles_[1].GetLiveInterface<ICombatStatistics>()) {
    statistics->ReportShot(weaponItemName_);
  }
}

void ProjectileImpact::OnVisualStop() {
  visual_.stopped = true;
  if (renderer_ != nullptr) renderer_->Stop(visual_);
}

void ProjectileImpact::OnOriginShift(const oMatrix44& shift) {
  currentFrame_ = ShiftFrame(currentFrame_, shift);
  helper_.frame = ShiftFrame(helper_.frame, shift);
  // A velocity is a direction, so it goes through ShiftDirection and not through the frame shift,
  // whose translation would change the speed.
  velocity_ = ShiftDirection(velocity_, shift);
}

void ProjectileImpact::CreateBodies() {
  oPhysics::World* world = Services().world;
  if (world == nullptr) return;
  // The order matters: word 5 is the radius of sphereBody_ and word 4 that of blastBody_.
  // ApplyAreaDamage reads word 4 again for its distance query, so the two uses have to agree.
  const float radii[2] = {data_.Float(5), data_.Float(4)};
  oPhysics::BodyKind2** bodies[2] = {&sphereBody_, &blastBody_};
  oPhysics::Body* added[2];
  for (int i = 0; i < 2; ++i) {
    auto* body = new oPhysics::BodyKind2(currentFrame_);
    auto* shape = new oPhysics::SphereShape(radii[i]);
    shape->material = kNoSurface;
    body->SetShape(shape, oMatrix44::Identity());
    // Gives up the local reference. From here on the shape is reached through the body.
    shape->Release();
    body->SetCollisionFilter(oPhysics::CollisionFilter{0u, 2u});
    *bodies[i] = body;
    added[i] = body;
  }
  world->AddBodies(added, 2);
  armed_ = true;
}

// Compares the x, y and z lanes of the four rows exactly and skips a body already in place, so a
// shot that has not moved does not mark its sensors as moved.
void ProjectileImpact::MoveBodies() {
  for (oPhysics::BodyKind2* body : {sphereBody_, blastBody_}) {
    if (body == nullptr) continue;
    bool differs = false;
    for (int r = 0; r < 4 && !differs; ++r) {
      const oVector4 a = body->transform.Row(r);
      const oVector4 b = currentFrame_.Row(r);
      differs = a.x() != b.x() || a.Lane(1) != b.Lane(1) || a.Lane(2) != b.Lane(2);
    }
    if (!differs) continue;
    body->transform = currentFrame_;
    // Marked moved: an unmarked sensor is never tested against a body at
    // rest, so neither sphere would find a ship that is not moving.
    body->GetMotionState();
  }
}

void ProjectileImpact::DestroyBodies() {
  oPhysics::Body* bodies[2];
  uint32_t count = 0;
  if (sphereBody_ != nullptr) bodies[count++] = sphereBody_;
  if (blastBody_ != nullptr) bodies[count++] = blastBody_;
  if (count == 0) return;
  // The bodies were added together, so the first one's world serves for both. They leave it before
  // being deleted, or it would keep pointers to freed bodies.
  if (bodies[0]->GetWorld() != nullptr) bodies[0]->GetWorld()->RemoveBodies(bodies, count);
  for (uint32_t i = 0; i < count; ++i) delete bodies[i];
  // Clearing the pointers makes a second call harmless, as when the effect has already destroyed
  // the bodies and the destructor calls again.
  sphereBody_ = nullptr;
  blastBody_ = nullptr;
}

void ProjectileImpact::MoveTrail() {
  if (trail_ == nullptr) return;
  trail_->SetTransform(currentFrame_);
  trail_->SetVelocity(velocity_);
}

float ProjectileImpact::EffectScale(oVector4 at) const {
  ImpactEffectScaleParams params{data_.Float(kEffectScale), data_.Float(kEffectScale + 1),
                                 data_.Float(kEffectScale + 2), data_.Float(kEffectScale + 3)};
  const oVector4 view = mainViewPosition_ != nullptr ? *mainViewPosition_ : oVector4::Zero();
  return ImpactEffectScale(params, Length3f(impact_frames::Direction(at) - impact_frames::Direction(view)));
}

// The trail goes first, whether or not an effect follows. After that the shot needs to have struck
// or be explosive, and helper_.spawned limits it to one effect, shared with
// SpawnPlayerImpactEffect.
void ProjectileImpact::SpawnImpactEffect(float scale, const char* name) {
  trail_.reset();
  if ((hitFlags_ & (kStruck | kExplosive)) == 0 || helper_.spawned) return;
  helper_.spawned = true;
  if (name != nullptr) {
    const auto* attach = Ptr32<const EffectAttachDescription>::FromOffset(data_.Word(kAttachDescription)).Get();
    ImpactHelper::Activate(helper_.SpawnSurfaceEffect(scale, name, true, attach));
  }
  // This deletes blastBody_, which ApplyAreaDamage reads. A caller that wants area damage has to
  // apply it before asking for the effect.
  if (IsExplosive() && flags_ != 0) DestroyBodies();
}

void ProjectileImpact::SpawnPlayerImpactEffect(const char* name) {
  if ((hitFlags_ & (kStruck | kExplosive)) == 0 || helper_.spawned) return;
  helper_.spawned = true;
  if (name != nullptr) ImpactHelper::Activate(helper_.SpawnPlayerEffect(name));
  if (IsExplosive() && flags_ != 0) DestroyBodies();
}

// Reads its multipliers from word 6 and its offsets from word 19, the same positions MakeDamage
// passes on, so the sounds are weighted by the words that shape the damage.
ImpactAudio::SoundWeights ProjectileImpact::SoundWeights() const {
  ImpactAudio::SoundWeights weights;
  for (uint32_t k = 0; k < kDamageKindCount; ++k) {
    weights.multipliers[k] = data_.Float(6 + k);
    weights.offsets[k] = data_.Float(19 + k);
  }
  return weights;
}

// The falloff uses the straight distance from the firing origin to helper_.frame, so callers have
// to place that frame at the impact first; a stale frame would give the wrong share.
DamageInfo ProjectileImpact::MakeDamage() const {
  DamageInfo damage = ScaledDamage(weapon_.damage, data_, 6, 14, 19);
  const float r = Length3f(impact_frames::Direction(PositionOf(helper_.frame)) - impact_frames::Direction(origin_));
  const float share = RangeFalloff(Range(), data_.Float(1), r);
  for (float& amount : damage.amounts) amount *= share;
  return damage;
}

DamageAmounts ProjectileImpact::DamageEffects() const {
  DamageAmounts effects;
  for (uint32_t i = 0; i < kDamageEffectCount; ++i) {
    // Multiplier first, then offset: a weapon effect of 10 with a multiplier of 1.5 and an offset
    // of 2 gives 17.
    effects.values[i] = weapon_.effects[i] * data_.Float(32 + i) + data_.Float(37 + i);
  }
  return effects;
}

void ProjectileImpact::ReportHit() {
  if (ICombatStatistics* statistics = handles_[1].GetLiveInterface<ICombatStatistics>()) {
    statistics->ReportHit(weaponItemName_);
  }
}

// Handles that are no longer live are left out of the sources. The local player flag and the
// hardpoint's record are set only while the firing ship, handle 0, is live; the damage itself is
// applied either way.
void ProjectileImpact::DirectDamage(IImpactReceiver* receiver, const ImpactContact& contact,
                                    const PhysicsBodyOwner* struck) {
  oVector4 localPosition;
  oVector4 localNormal;
  receiver->ToLocal(contact.position, contact.normal, &localPosition, &localNormal);
  DamageInfo damage = MakeDamage();
  if (handles_[0].IsLive()) {
    damage.AddSource(handles_[0]);
    const IShipControl* control = handles_[0].GetLiveInterface<IShipControl>();
    damage.fromLocalPlayer = control != nullptr && control->IsPilotedByLocalPlayer();
    if (IHardpoint* hardpoint = handles_[2].GetLiveInterface<IHardpoint>()) {
      hardpoint->RecordDamageDealt(HandleOf(struck));
    }
  }
  if (handles_[1].IsLive()) damage.AddSource(handles_[1]);
  receiver->ApplyDamage(localPosition, localNormal, impact_frames::Direction(currentFrame_.rows[2]), damage,
                        DamageEffects(), weaponItemName_, 0);
  ReportHit();
}

void ProjectileImpact::ApplyAreaDamage() {
  if (blastBody_ == nullptr || flags_ == 0) return;
  // Worked out once for the whole blast, so ships in it get the same amounts. The falloff depends
  // on how far the shot flew, not on a ship's distance from the centre.
  DamageInfo damage = MakeDamage();
  if (handles_[0].IsLive()) damage.AddSource(handles_[0]);
  if (handles_[1].IsLive()) damage.AddSource(handles_[1]);
  const oVector4 centre = PositionOf(blastBody_->transform);
  const float radius = data_.Float(4);
  const DamageAmounts effects = DamageEffects();
  bool damaged = false;
  for (const oPhysics::SensorOverlap& overlap : blastBody_->overlaps) {
    oPhysics::Body* body = overlap.partner;
    // The two sensors share one centre, so the other sphere is passed over if it turns up among
    // the overlaps.
    if (body == nullptr || body == sphereBody_ || body->GetShape() == nullptr) continue;
    const PhysicsBodyOwner* owner = PhysicsBodies::OwnerOf(body);
    if (owner == nullptr || owner->Lookup<ISpaceShip>() == nullptr) continue;
    IImpactReceiver* receiver = owner->Lookup<IImpactReceiver>();
    if (receiver == nullptr) continue;
    oVector4 points[20];
    const uint32_t found =
        body->GetShape()->ClosestPointsWithin(centre, radius, *body, points, 20, 0xFFFFFFFFu, nullptr, nullptr);
    if (found == 0) continue;
    // The query can return up to 20 points; the one closest to the centre becomes the point of
    // impact.
    oVector4 nearest = points[0];
    for (uint32_t i = 1; i < found; ++i) {
      if (LengthSquared3(points[i] - centre).x() < LengthSquared3(nearest - centre).x()) nearest = points[i];
    }
    const oVector4 away = impact_frames::Direction(centre - nearest);
    const float length = Length3f(away);
    // The direction runs from the struck point back to the centre. For a centre at the origin and
    // a nearest point of (3, 0, 4) the length is 5 and the direction (-0.6, 0, -0.8). A centre
    // lying on the point has no direction, so the x axis stands in and a division by zero is
    // avoided.
    const oVector4 direction =
        length > 0.0f && std::isfinite(length) ? away * (1.0f / length) : oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    receiver->ApplyDamage(nearest, direction, impact_frames::Direction(currentFrame_.rows[2]), damage, effects,
                          weaponItemName_, 0);
    damaged = true;
  }
  // Reported once per blast, however many ships it damaged.
  if (damaged) ReportHit();
}

// Looks for a ship other than the firing one among the blast overlaps, so a shot leaving its own
// ship is not set off by it.
bool ProjectileImpact::HasProximityContact() {
  if (sphereBody_ == nullptr || blastBody_ == nullptr) return false;
  for (const oPhysics::SensorOverlap& overlap : blastBody_->overlaps) {
    const PhysicsBodyOwner* owner = PhysicsBodies::OwnerOf(overlap.partner);
    if (owner == nullptr || owner->Lookup<ISpaceShip>() == nullptr) continue;
    if (HandleOf(owner) != handles_[0]) return true;
  }
  return false;
}

bool ProjectileImpact::RicochetOrEnd(const ImpactContact& contact, uint32_t surface) {
  const oPhysics::PhysicsSurface* entry = oPhysics::PhysicsSurfacesDatabase::Find(Services().surfaces, surface);
  const float chance = entry != nullptr ? entry->chance : 0.0f;
  // A surface without an entry has a chance of 0 and ends the shot without drawing a random
  // number. With a chance of 0.25, a draw of 0.1 ricochets, while 0.25 or 0.6 ends it.
  if (!(chance > 0.0f) || chance <= random_(0.0f, 1.0f)) {
    lifecycleState = 4;
    return false;
  }
  Ricochet(contact);
  return true;
}

// Here d measures how squarely the shot hits: 0 when grazing, 1 when head-on. flightAxis_ has to
// hold the incoming direction, as currentFrame_ may already face along the normal. stopped_ is
// left as it is, so a shot that was stopped flies on after the ricochet but ProcessContacts
// ignores what it meets.
void ProjectileImpact::Ricochet(const ImpactContact& contact) {
  const oVector4 v = velocity_;
  const float s = Length3f(v);
  const oVector4 n = impact_frames::Direction(contact.normal);
  const float d = s > 0.0f ? std::fmax(0.0f, -Dot3f(v * (1.0f / s), n)) : 0.0f;
  const oVector4 z = flightAxis_;
  // A grazing hit slides along the surface, a head-on hit mirrors.
  const oVector4 turned = z - n * ((1.0f + d) * Dot3f(n, z));
  oMatrix33 basis;
  basis.SetBasisFromZ(turned);
  const oVector4 X = basis.rows[0];
  const oVector4 Y = basis.rows[1];
  const oVector4 Z = basis.rows[2];
  const float a1 = random_(-kPi, kPi);
  // The first angle is a free roll about the new axis, the second a tilt away from it that grows
  // with d: none when grazing, up to 22.5 degrees at d = 0.5 and up to 45 head-on.
  const float a2 = random_(0.0f, d * kPi / 4.0f);
  const oVector4 x1 = X * std::cos(a1) + Y * std::sin(a1);
  const oVector4 y1 = Y * std::cos(a1) - X * std::sin(a1);
  const oVector4 y2 = y1 * std::cos(a2) + Z * std::sin(a2);
  const oVector4 z2 = Z * std::cos(a2) - y1 * std::sin(a2);
  // A grazing ricochet keeps half its speed, a head-on one a tenth.
  velocity_ = z2 * (s * (0.5f - 0.4f * d));
  currentFrame_.rows[0] = x1;
  currentFrame_.rows[1] = y2;
  currentFrame_.rows[2] = z2;
  currentFrame_.translation = PositionOf(ContactFrame(contact));
  ricocheted_ = 1;
  // Sets the clock so that exactly the record's ricochet time is left. With a lifetime of 2 and a
  // word of 0.3, elapsed becomes 1.7 and Motion ends the shot 0.3 seconds later.
  visual_.elapsed = visual_.lifetime - visual_.record.Float(kRicochetLifeWord);
}

void ProjectileImpact::ProcessContacts(const ImpactContact* contacts, uint32_t count) {
  const char* effectName = data_.Text(kEffectName);
  const ImpactAudio::SoundWeights weights = SoundWeights();
  for (uint32_t i = 0; i < count; ++i) {
    const ImpactContact& contact = contacts[i];
    // 1. Once stopped, the pass ends (the steps after the loop too).
    if (stopped_) return;
    // 2. Filter and surface.
    if (!PassesContactFilter(contact)) continue;
    const uint32_t surface = ContactSurface(contact);
    helper_.surface = surface;
    const PhysicsBodyOwner* struck = ContactOwner(contact);
    bool playerEffect = false;
    flightAxis_ = impact_frames::Direction(currentFrame_.rows[2]);
    if (struck == nullptr) {
      // 3. Static geometry ends the flight.
      helper_.frame = ContactFrame(contact);
      // The frame now faces along the normal; a ricochet turns the
      // direction the shot came in on.
      flightAxis_ = impact_frames::Direction(currentFrame_.rows[2]);
      currentFrame_ = helper_.frame;
      hitFlags_ |= kStruck;
      stopped_ = true;
      // Has to run before step 12, whose effect removes the blast sensor.
      if (IsExplosive() && armed_) ApplyAreaDamage();
    } else {
      // 4. Own ship.
      if (IsOwnShip(struck, handles_[0])) continue;
      // 5. Receiver.
      const ContactReceiver found = FindContactReceiver(struck, surface);
      if (found.skip) continue;
      // 6. Pass-through surfaces.
      if (IsPassThroughSurface(contact, surface)) continue;
      // 7. Owner rule.
      bool ownerStop = false;
      if (weapon_.ownerRule) {
        if (const IOwnerLink* link = struck->Lookup<IOwnerLink>()) {
          GameObjectHandle owner;
          link->GetOwner(&owner);
          // Something owned by anyone but handle 3 stops the shot without direct damage. A body
          // with no owner link, or with the matching owner, goes on to step 11. kStruck is set
          // here so that the effect also appears when step 10 does not apply.
          if (owner != handles_[3]) {
            hitFlags_ |= kStruck;
            stopped_ = true;
            ownerStop = true;
          }
        }
      }
      // 8. The effect frame.
      helper_.frame = ContactFrame(contact);
      // 9. Debris is pushed, not damaged, and does not stop the shot.
      if (PushStruckBody(contact, struck, impact_frames::Point(probe_.ray.origin))) {
        SpawnImpactEffect(EffectScale(contact.position), effectName);
        audio_.PlayImpactSounds(contact.position, surface, struck, weights);
        continue;
      }
      if (ownerStop) {
        // 10. Ended by the owner rule.
        if (armed_ && flags_ != 0) {
          hitFlags_ |= kStruck;
          ApplyAreaDamage();
          lifecycleState = 4;
        }
      } else {
        // 11. A hit.
        if (!found.partFlag && !IsLocalPilotShip(struck)) {
          if (IHitFeedback* feedback = struck->Lookup<IHitFeedback>())
            feedback->OnHit(contact.position, contact.normal);
        }
        if (!IsExplosive()) {
          bool self = false;
          if (flags_ != 0 && found.receiver != nullptr) {
            DirectDamage(found.receiver, contact, struck);
            self = found.receiver->IsLocalPlayers();
          }
          stopped_ = true;
          hitFlags_ |= kStruck;
          // When the struck receiver is the local player's, the player effect replaces the surface
          // effect, and playerEffect makes step 12 skip its own.
          if (self) {
            SpawnPlayerImpactEffect(effectName);
            playerEffect = true;
          }
        }
      }
    }
    // 12. The effect.
    if (!playerEffect) SpawnImpactEffect(EffectScale(PositionOf(currentFrame_)), effectName);
    // 13. Ricochet or the end.
    RicochetOrEnd(contact, surface);
    // 14. The sounds.
    audio_.PlayImpactSounds(contact.position, surface, struck, weights);
  }
  // The proximity test is reached only if no contact stopped the shot, so a shot that was stopped
  // does not burst a second time here.
  if (stopped_) return;
  if (armed_ && flags_ != 0 && HasProximityContact()) {
    hitFlags_ |= kStruck;
    // MakeDamage measures its falloff to this frame, and a proximity burst has no contact to set
    // it, so the shot's own position is used.
    helper_.frame = currentFrame_;
    ApplyAreaDamage();
    lifecycleState = 4;
  }
  audio_.Stop();
}
