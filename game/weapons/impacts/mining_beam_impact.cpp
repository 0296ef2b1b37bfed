/*
 * Casts a ray along the muzzle's forward axis while the beam lasts, and turns what it strikes into
 * a shortened beam, a surface effect, sounds and mining progress. The constructor makes and
 * handles the first cast itself; later casts come from the kWorkB slot through Cast. Both hand
 * their hits to ProcessContacts, which moves the beam's end and feeds MiningAccumulator::Add.
 * UpdateBeamFrame refreshes the working frames and CopyFrames publishes them to visual_, so a
 * frame change stays unseen until the copy. The accumulator belongs to the caller and has to stay
 * valid while the impact handles contacts.
 */
#include "game/weapons/impacts/mining_beam_impact.h"

#include <cmath>

#include "engine/physics/body.h"
#include "engine/physics/world.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/vfx_container.h"
#include "game/physics/physics_body_owner.h"
#include "game/weapons/impacts/impact_frames.h"
#include "src/core/memory/ptr32.h"

namespace {

const ImpactClassKeys& MiningKeys() {
  static const ImpactClassKeys keys;
  return keys;
}

// These are word indexes into params_. The effect scale takes four words in a row, 66 to 69, so
// the attach word follows at 70.
constexpr uint32_t kMiningTimeWord = 1;
constexpr uint32_t kMiningEffectName = 65;
constexpr uint32_t kMiningEffectScale = 66;
constexpr uint32_t kMiningAttach = 70;
// The cast's arguments: the nearest hit, probe category 2, any number of
// hits per body.
constexpr uint32_t kMiningCastCapacity = 1;
constexpr uint32_t kMiningCastMask = 2;
constexpr uint32_t kMiningCastPerBody = 0xFFFFFFFFu;

bool ShipFrame(const GameObjectHandle& ship, oMatrix44* out) {
  const ILocation* location = ship.GetLiveInterface<ILocation>();
  if (location == nullptr) return false;
  location->GetTransform(out);
  return true;
}

}  // namespace

// Progress counts for one target at a time: another target replaces it, while a null target leaves
// the record as it was. The stored pointer is compared by address and not dereferenced here; calls
// go through the argument.
void MiningAccumulator::Add(IMineable* target, float amount, const GameObjectHandle& ship) {
  if (target == nullptr) return;
  if (target == target_) {
    progress_ += amount;
  } else {
    target_ = target;
    progress_ = amount;
  }
  // Written as a negated test so that a NaN progress also returns here instead of yielding a unit.
  if (!(progress_ >= 1.0f)) return;
  target->YieldUnit();
  if (ICargoContainer* cargo = ship.GetLiveInterface<ICargoContainer>()) {
    CargoReservation reservation = CargoReservation::TryReserve(*cargo);
    cargo->AddUnits(target->GetCommodity(), 1, 0, false, reservation);
  }
  // Clearing both fields drops any surplus. With amounts of 0.3 the progress runs 0.3, 0.6, 0.9,
  // 1.2; the fourth call yields one unit and the next starts from zero, not 0.2. One call yields
  // at most one unit, even for an amount of 2.5.
  target_ = nullptr;
  progress_ = 0.0f;
}

ImpactPool<MiningBeamImpact>& MiningBeamImpact::Pool() {
  static ImpactPool<MiningBeamImpact> pool;
  return pool;
}

// The handles are stored before anything else because ShipFrame and ProcessContacts both read
// handles_[0]. ProcessContacts also uses the helper, the audio and the accumulator, so the first
// cast has to come after their setup.
MiningBeamImpact::MiningBeamImpact(const ImpactDescription& description, const WeaponWords& miningParams,
                                   MiningAccumulator* accumulator, float duration, float dt, IAudioService* audio)
    : ImpactObject(description.services, MiningKeys()),
      params_(miningParams),
      duration_(duration),
      flags_(description.flags),
      beamFrame_(description.muzzleTransform),
      beamSegment_(description.muzzleTransform),
      localMuzzleFrame_(description.muzzleTransform),
      firingPoint_(description.firingPoint),
      accumulator_(accumulator),
      mainViewPosition_(description.services.mainViewPosition),
      helper_(description.services.surfaces, description.services.effects, description.services.containers, 4),
      audio_(audio, description.handles[0], description.handles[2]) {
  handles_[0] = description.handles[0];
  handles_[1] = description.handles[1];
  visual_.duration = duration;
  audio_.SetReports(description.services.audioConditions, description.services.players);
  const oVector4 origin = impact_frames::Point(beamFrame_.translation);
  const oVector4 end = origin + impact_frames::Direction(beamFrame_.rows[2]) * Range();
  beamSegment_.translation = end;
  oMatrix44 ship;
  if (ShipFrame(handles_[0], &ship)) {
    // Stores the muzzle relative to the ship, so that composing it with the ship's later transform
    // carries the muzzle along. If the ship has no live location now, muzzleOnShip_ stays false
    // and this path is not used later.
    localMuzzleFrame_ = impact_frames::Compose(description.muzzleTransform, impact_frames::InverseRigid(ship));
    muzzleOnShip_ = true;
  }
  CopyFrames();
  // The first cast at once.
  if (oPhysics::World* world = Services().world) {
    // Room for eight hits lets ProcessContacts go on past static geometry and rejected contacts to
    // a later body. Cast asks for one hit, so it has no second candidate.
    const int32_t count = world->RayCast(origin, end, hits_, kContactCapacity, kMiningCastMask, kContactCapacity);
    firstHitCount_ = count > 0 ? static_cast<uint32_t>(count) : 0u;
    firstHitLength_ = Length3f(end - origin);
    firstDt_ = dt;
    ImpactContact contacts[kContactCapacity];
    for (uint32_t i = 0; i < firstHitCount_; ++i) contacts[i] = ContactFromRayHit(hits_[i], firstHitLength_);
    ProcessContacts(contacts, firstHitCount_, dt);
  }
  // Each result is processed once: the first cast's has been.
  firstProcessed_ = true;
  Subscribe(kLifecycleDriver);
}

MiningBeamImpact::~MiningBeamImpact() { helper_.ReleaseHeld(); }

// The firing point wins over the ship-relative muzzle. With neither to be had, the beam keeps its
// last frame instead of jumping.
void MiningBeamImpact::UpdateBeamFrame() {
  oMatrix44 ship;
  if (firingPoint_ != nullptr) {
    beamFrame_ = FiringPointFrame(*firingPoint_);
  } else if (muzzleOnShip_ && ShipFrame(handles_[0], &ship)) {
    beamFrame_ = impact_frames::Compose(localMuzzleFrame_, ship);
  }
}

void MiningBeamImpact::CopyFrames() {
  visual_.beamFrame = beamFrame_;
  visual_.endFrame = beamSegment_;
}

void MiningBeamImpact::OnVisualStart() {
  UpdateBeamFrame();
  CopyFrames();
  visual_.started = true;
  Subscribe(kOriginShift);
}

// localMuzzleFrame_ needs no shift once it is relative to the ship, since the ship's own transform
// brings in the new origin.
void MiningBeamImpact::OnOriginShift(const oMatrix44& shift) {
  beamFrame_ = ShiftFrame(beamFrame_, shift);
  beamSegment_ = ShiftFrame(beamSegment_, shift);
}

bool MiningBeamImpact::OnWork(uint32_t slot, const void* argument) {
  const float dt = TimeOf(argument);
  switch (slot) {
    case kWorkB:
      Cast(dt);
      return false;
    case kVisualFrame:
      UpdateBeamFrame();
      CopyFrames();
      return false;
    case kContacts:
      if (!firstProcessed_ && visual_.elapsed < duration_) {
        ImpactContact contacts[kContactCapacity];
        for (uint32_t i = 0; i < firstHitCount_; ++i) contacts[i] = ContactFromRayHit(hits_[i], firstHitLength_);
        ProcessContacts(contacts, firstHitCount_, firstDt_);
        firstProcessed_ = true;
      }
      return false;
    default:
      return false;
  }
}

void MiningBeamImpact::Cast(float dt) {
  if (handles_[0].IsLive()) UpdateBeamFrame();
  visual_.elapsed += dt;
  // Time is added before the test, so the pass that reaches the duration ends the beam without
  // casting. With a duration of 0.5 and a dt of 0.2, the passes at 0.2 and 0.4 cast and the one at
  // 0.6 ends it.
  if (visual_.elapsed >= duration_) {
    lifecycleState = 4;
    return;
  }
  const oVector4 origin = impact_frames::Point(beamFrame_.translation);
  const oVector4 end = origin + impact_frames::Direction(beamFrame_.rows[2]) * Range();
  // The segment goes back to full range before the cast. Without this a beam shortened by an
  // earlier hit would stay short after its target moved away.
  beamSegment_ = beamFrame_;
  beamSegment_.translation = end;
  oPhysics::World* world = Services().world;
  if (world == nullptr) return;
  oPhysics::RayHit hits[kMiningCastCapacity];
  const int32_t count = world->RayCast(origin, end, hits, kMiningCastCapacity, kMiningCastMask, kMiningCastPerBody);
  const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0u;
  ImpactContact contacts[kMiningCastCapacity];
  for (uint32_t i = 0; i < n && i < kMiningCastCapacity; ++i) contacts[i] = ContactFromRayHit(hits[i], Range());
  ProcessContacts(contacts, n < kMiningCastCapacity ? n : kMiningCastCapacity, dt);
}

void MiningBeamImpact::SpawnEffect() {
  const char* name = params_.Text(kMiningEffectName);
  if (name == nullptr) return;
  const ImpactEffectScaleParams scale{params_.Float(kMiningEffectScale), params_.Float(kMiningEffectScale + 1),
                                      params_.Float(kMiningEffectScale + 2), params_.Float(kMiningEffectScale + 3)};
  const oVector4 view = mainViewPosition_ != nullptr ? *mainViewPosition_ : oVector4::Zero();
  const float distance = Length3f(impact_frames::Direction(helper_.frame.translation) - impact_frames::Direction(view));
  const auto* attach = Ptr32<const EffectAttachDescription>::FromOffset(params_.Word(kMiningAttach)).Get();
  ImpactHelper::Activate(helper_.SpawnSurfaceEffect(ImpactEffectScale(scale, distance), name, true, attach));
}

// Walks the contacts until one is accepted, so at most one object is mined per call. Static
// geometry, filtered contacts, pass-through surfaces and pushed bodies let the search go on.
void MiningBeamImpact::ProcessContacts(const ImpactContact* contacts, uint32_t count, float dt) {
  // A mining beam's sounds are the surface's alone.
  const ImpactAudio::SoundWeights none;
  bool accepted = false;
  for (uint32_t i = 0; i < count && !accepted; ++i) {
    const ImpactContact& contact = contacts[i];
    const PhysicsBodyOwner* struck = ContactOwner(contact);
    if (struck == nullptr) {
      // Static geometry moves the beam's end but does not stop the search.
      beamSegment_.translation = impact_frames::Point(contact.position);
      audio_.PlayImpactSounds(contact.position, ContactSurface(contact), nullptr, none);
      continue;
    }
    if (!PassesContactFilter(contact)) continue;
    const uint32_t surface = ContactSurface(contact);
    if (IsPassThroughSurface(contact, surface)) continue;
    if (PushStruckBody(contact, struck, impact_frames::Point(beamFrame_.translation))) {
      helper_.frame = ContactFrame(contact);
      SpawnEffect();
      continue;
    }
    accepted = true;
    beamSegment_.translation = impact_frames::Point(contact.position);
    helper_.surface = surface;
    helper_.frame = ContactFrame(contact);
    localContactFrame_ = impact_frames::Compose(helper_.frame, impact_frames::InverseRigid(contact.body->transform));
    // A pass with no time step spawns no effect, but still places the beam's end on the contact.
    if (dt > 0.0f) SpawnEffect();
    if (IMineable* target = struck->Lookup<IMineable>()) {
      // The elapsed time becomes a fraction of a unit: at 4 seconds per unit, a dt of 0.5 adds
      // 0.125, so eight such passes on the same target yield one.
      const float timePerUnit = params_.Float(kMiningTimeWord);
      // A time per unit that is not positive (or not finite) mines nothing.
      if (accumulator_ != nullptr && timePerUnit > 0.0f && std::isfinite(timePerUnit)) {
        accumulator_->Add(target, dt / timePerUnit, handles_[0]);
      }
    }
    audio_.PlayImpactSounds(contact.position, surface, struck, none);
  }
  if (!accepted) audio_.Stop();
  // Follows the raw contact count, so it is also true when the contacts were static geometry or
  // were rejected.
  visual_.hitting = count > 0;
  CopyFrames();
}
