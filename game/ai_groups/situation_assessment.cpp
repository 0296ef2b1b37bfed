/*
 * Collects the facts about a subject ship, its target and a combat target, and leaves the
 * evaluation itself to logic_. Evaluate first refreshes the cached reach and style of both ships,
 * then passes this object to the logic; Gather fills the inputs from those caches and from live
 * readings of the ships' interfaces. The caches therefore have to be taken before Gather runs.
 * While the component is active, two update passes on one hub drive the logic's frame step and
 * advance the clock.
 */
#include "game/ai_groups/situation_assessment.h"

#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_knowledge.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/unit_controller.h"
#include "game/items/flight_characteristics.h"

const UpdatePass<SituationAssessment, &SituationAssessment::frameSlot_, float, &SituationAssessment::FrameUpdate>
    SituationAssessment::kFramePass;
const UpdatePass<SituationAssessment, &SituationAssessment::clockSlot_, float, &SituationAssessment::ClockUpdate>
    SituationAssessment::kClockPass;

namespace situation_assessment_detail {

void Copy3(const oVector4& v, float out[3]) {
  out[0] = v.Lane(0);
  out[1] = v.Lane(1);
  out[2] = v.Lane(2);
}

// Forward axis, position and velocity of a placed object.
bool ReadPlace(const GameObjectHandle& object, float forward[3], float position[3], float velocity[3]) {
  ILocation* location = object.GetInterface<ILocation>();
  // On failure no output is touched, so the defaults already in the caller's record stand. Gather
  // relies on this when it ignores the result for the subject.
  if (location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  // Row 2 of the transform is the forward axis and row 3 the position.
  Copy3(transform.Row(2), forward);
  Copy3(transform.Row(3), position);
  oVector4 v;
  location->GetVelocity(&v);
  Copy3(v, velocity);
  return true;
}

// Thruster factor, nominal top speed and turn rates; false without a drive
// that has its characteristics.
bool ReadDrive(const GameObjectHandle& object, float* thruster, float* nominal, float turnRates[3], float* available) {
  IDriveProperties* drive = object.GetInterface<IDriveProperties>();
  if (drive == nullptr) return false;
  const FlightCharacteristics* nominalBlock = drive->GetNominalCharacteristics();
  // Both early returns come before the first write, so a failed read leaves the outputs as they
  // were.
  if (nominalBlock == nullptr) return false;
  *thruster = drive->GetAngularAccelerationCurveValue().x();
  *nominal = nominalBlock->scalars[0];
  // Scalar 0 of the block is the top speed, and scalars 11 to 13 are the three turn rates.
  for (int i = 0; i < 3; ++i) turnRates[i] = nominalBlock->scalars[11 + i];
  if (available != nullptr) {
    // The available speed comes from the current characteristics and equals the nominal one when
    // there are none. A caller that does not need it passes null.
    const FlightCharacteristics* now = drive->GetCharacteristics();
    *available = now != nullptr ? now->scalars[0] : *nominal;
  }
  return true;
}

// The style as four one-hot values; a ship without AI data keeps its own.
void ReadStyle(const GameObjectHandle& ship, float style[4]) {
  const IShipCombatFacts* facts = ship.GetInterface<IShipCombatFacts>();
  if (facts == nullptr) return;
  const int32_t kind = facts->CombatStyle();
  if (kind < 0) return;
  // Style 2 gives 0, 0, 1, 0. A style of 4 or more matches no place and gives four zeros, whereas
  // a negative one has returned above and changes nothing.
  for (int i = 0; i < 4; ++i) style[i] = kind == i ? 1.0f : 0.0f;
}

ShipWeaponReach ReadReach(const GameObjectHandle& ship) {
  const IShipCombatFacts* facts = ship.GetInterface<IShipCombatFacts>();
  return facts != nullptr ? facts->ReadWeaponReach() : ShipWeaponReach();
}

bool Targets(const GameObjectHandle& ship, const GameObjectHandle& object) {
  if (!ship.IsFullyLive()) return false;
  const ITargeting* targeting = ship.GetInterface<ITargeting>();
  return targeting != nullptr && targeting->GetTarget() == object;
}

// A person's ship inside its station's docking zone is not seen.
bool HiddenInDock(const GameObjectHandle& ship) {
  if (!ship.IsGoingLiveOrLater()) return false;
  const IShipControl* control = ship.GetInterface<IShipControl>();
  // A ship without a control block, or with an owned one, is never hidden by this test.
  if (control == nullptr || control->IsOwned()) return false;
  const IShipDocking* docking = ship.GetInterface<IShipDocking>();
  return docking != nullptr && docking->IsInsideStation();
}

template <class Visit>
void ForEachHostile(const GameObjectHandle& ship, Visit visit) {
  const ISensorContacts* contacts = ship.GetInterface<ISensorContacts>();
  const RadarContactMap* map = contacts != nullptr ? contacts->GetShipContactMap() : nullptr;
  if (map == nullptr) return;
  // The walk covers the given ship's own contacts, so hostility is as that ship sees it. The
  // visitor runs before Next(n) and must not remove the node it is called for.
  for (auto* n = map->First(); n != nullptr; n = map->Next(n)) {
    if (IsHostileRelation(n->value.relation)) visit(n->key);
  }
}

}  // namespace situation_assessment_detail

SituationAssessment::SituationAssessment(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Repeats the work of OnDeactivated for a component destroyed while still subscribed; otherwise
// the hub would keep slots of a dead object.
SituationAssessment::~SituationAssessment() {
  SubscriberSlot::UnsubscribeLocal(frameSlot_, kFramePass);
  SubscriberSlot::UnsubscribeLocal(clockSlot_, kClockPass);
}

void SituationAssessment::TakeSubject(const GameObjectHandle& ship) {
  // The reach is read once per subject and kept while the same ship stays at least going live. A
  // new handle, or the same one no longer in that state, causes a fresh read.
  if (ship == reachSubject_ && reachSubject_.IsGoingLiveOrLater()) return;
  subjectReach_ = situation_assessment_detail::ReadReach(ship);
  reachSubject_ = ship;
  if (ship.IsGoingLiveOrLater()) situation_assessment_detail::ReadStyle(ship, subjectStyle_);
}

void SituationAssessment::TakeTarget(const GameObjectHandle& target) {
  if (target == reachTarget_ && reachTarget_.IsGoingLiveOrLater()) return;
  if (target.IsGoingLiveOrLater()) {
    targetReach_ = situation_assessment_detail::ReadReach(target);
    situation_assessment_detail::ReadStyle(target, targetStyle_);
  } else {
    // A target that is not going live gets the default reach, not that of the previous target.
    targetReach_ = ShipWeaponReach();
  }
  reachTarget_ = target;
}

// The question goes to the subject held by the logic, so that subject must be set first. Without
// combat facts the result is 0 and the mine flag is not written.
uint32_t SituationAssessment::CountGuidedOrdnance(bool* mineFlag) {
  const IShipCombatFacts* facts = logic_.Subject().GetInterface<IShipCombatFacts>();
  return facts != nullptr ? facts->CountGuidedOrdnance(mineFlag) : 0;
}

uint32_t SituationAssessment::CountBeamProjectileWeapons() {
  const IShipCombatFacts* facts = logic_.Subject().GetInterface<IShipCombatFacts>();
  return facts != nullptr ? facts->CountBeamProjectileWeapons() : 0;
}

void SituationAssessment::Evaluate(SituationRecord* record, const GameObjectHandle& subject,
                                   const GameObjectHandle& target, const GameObjectHandle& combatTarget) {
  // Both ships must be fully live for the caches to be used. Otherwise the two keys are cleared,
  // which makes the next fully live pair be read afresh even if the ships are the same; the logic
  // is run in either case.
  if (subject.IsFullyLive() && target.IsFullyLive()) {
    TakeSubject(subject);
    TakeTarget(target);
  } else {
    reachSubject_ = GameObjectHandle();
    reachTarget_ = GameObjectHandle();
  }
  logic_.Evaluate(*this, record, subject, target, combatTarget);
}

float SituationAssessment::Fitness(float base, const SituationCondition* conditions, uint32_t count,
                                   const float* values) const {
  return SituationFitness(base, conditions, count, values);
}

bool SituationAssessment::HasGunReach(const GameObjectHandle& ship) {
  // The logic's subject changes along with the cache, so this query leaves the given ship as the
  // current subject for later calls.
  logic_.SetSubject(*this, ship);
  TakeSubject(ship);
  // A reach of 1 is the starting value of a ship with no such weapon, so only a larger one proves
  // a gun: 800 gives true, 1 gives false.
  return subjectReach_.gun > 1.0f;
}

bool SituationAssessment::HasMissileReach(const GameObjectHandle& ship) {
  logic_.SetSubject(*this, ship);
  TakeSubject(ship);
  return subjectReach_.missile > 1.0f;
}

float SituationAssessment::DamageOf(const GameObjectHandle& subject) const {
  const IDamageStatus* damage = subject.GetInterface<IDamageStatus>();
  if (damage == nullptr) return 0.0f;
  float shield = 0.0f, hull = 0.0f;
  damage->GetDamageFractions(oVector4::Zero(), oVector4::Zero(), &shield, &hull);
  // The sum is not clamped: shield damage 1 and hull damage 0.5 give 1.5. A subject without a
  // damage interface gives 0.
  return shield + hull;
}

void SituationAssessment::Gather(const GameObjectHandle& subject, const GameObjectHandle& target,
                                 const GameObjectHandle& combatTarget, SituationInputs* in) const {
  using namespace situation_assessment_detail;
  // The record must arrive with its defaults set, because a missing interface leaves its fields
  // unwritten here and in the blocks below.
  if (const IDamageStatus* damage = subject.GetInterface<IDamageStatus>()) {
    in->hasShields = damage->HasShields();
    damage->GetDamageFractions(oVector4::Zero(), oVector4::Zero(), &in->shieldDamage, &in->hullDamage);
    in->generatorDamage = damage->GetAverageShieldDamage();
  }
  ReadPlace(subject, in->forward, in->position, in->velocity);
  ReadDrive(subject, &in->thrusterFactor, &in->nominalTopSpeed, in->turnRates, &in->availableTopSpeed);
  // These values come from the cache filled by TakeSubject, not from the subject argument, so the
  // two must refer to the same ship.
  in->gunReach = subjectReach_.gun;
  in->missileReach = subjectReach_.missile;
  for (int i = 0; i < 4; ++i) in->style[i] = subjectStyle_[i];
  if (const IShipControl* control = subject.GetInterface<IShipControl>()) in->owned = control->IsOwned();

  const IUnitController* unit = subject.GetInterface<IUnitController>();
  const IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
  const IShipCombatFacts* facts = subject.GetInterface<IShipCombatFacts>();
  // Ordnance and weapon counts are gathered only for a ship with a pilot; without one they keep
  // their defaults even if the ship has combat facts.
  if (pilot != nullptr) {
    in->hasPilot = true;
    in->skill = pilot->GetSkill();
    in->temperament = pilot->GetTemperament();
    if (facts != nullptr) {
      in->guidedOrdnance = facts->CountGuidedOrdnance(&in->mineFlag);
      in->beamProjectileWeapons = facts->CountBeamProjectileWeapons();
    }
  }

  // The target: what a target that is not going live lacks keeps the
  // defaults (facing +z at the origin, at rest, no drive).
  const bool targetThere = target.IsGoingLiveOrLater();
  const IDamageStatus* targetDamage = targetThere ? target.GetInterface<IDamageStatus>() : nullptr;
  if (targetDamage != nullptr) {
    in->targetHasDamage = true;
    in->targetHasShields = targetDamage->HasShields();
    targetDamage->GetDamageFractions(oVector4::Zero(), oVector4::Zero(), &in->targetShieldDamage,
                                     &in->targetHullDamage);
  }
  if (targetThere) {
    ReadPlace(target, in->targetForward, in->targetPosition, in->targetVelocity);
    in->targetHasDrive =
        ReadDrive(target, &in->targetThrusterFactor, &in->targetNominalTopSpeed, in->targetTurnRates, nullptr);
  }
  // Copied even when the target is absent; TakeTarget has then put the default reach in the cache
  // if Evaluate passed it such a target.
  in->targetGunReach = targetReach_.gun;
  in->targetMissileReach = targetReach_.missile;
  for (int i = 0; i < 4; ++i) in->targetStyle[i] = targetStyle_[i];

  // A combat target equal to the target is not read a second time, and its placed mark stays at
  // the default. Only the position is kept; forward and velocity are there because ReadPlace needs
  // somewhere to write them.
  if (combatTarget != target && combatTarget.IsGoingLiveOrLater()) {
    float forward[3], velocity[3];
    in->combatTargetPlaced = ReadPlace(combatTarget, forward, in->combatTargetPosition, velocity);
  }

  // Limpets: a target whose generators are down and whose hull is worn
  // enough for the pilot's skill, known to the pilot's ship, with the
  // limpet module ready.
  if (pilot != nullptr && targetDamage != nullptr && facts != nullptr &&
      targetDamage->GetAverageShieldDamage() >= 1.0f && in->targetHullDamage >= 0.5f * in->skill) {
    // The hull limit is half the skill: a skill of 0.8 needs hull damage of 0.4, a skill of 1
    // needs 0.5. The target's hull damage must already have been read above. Knowledge is asked of
    // the ship the pilot refers to, not of the subject handle.
    const IAIKnowledge* knowledge = pilot->ShipRef().GetInterface<IAIKnowledge>();
    // LimpetsReady stands last because it walks the module rack; it is asked only once the target
    // is known.
    in->canUseLimpets = knowledge != nullptr && knowledge->GetValueC(target) > 0 && facts->LimpetsReady();
  }

  ForEachHostile(subject, [&](const GameObjectHandle& hostile) {
    // Leaving here drops a docked ship from both counts. Five hostile contacts with one docked and
    // two others aiming at the subject give 4 visible and 2 targeting.
    if (HiddenInDock(hostile)) return;
    ++in->visibleHostiles;
    if (Targets(hostile, subject)) ++in->targettingMe;
  });
  if (targetThere) {
    // This walk uses the target's contacts, so it counts ships hostile to the target, and the
    // subject can be among them. The docking test is not applied here.
    ForEachHostile(target, [&](const GameObjectHandle& hostile) {
      if (!Targets(hostile, target)) return;
      ++in->targettingTarget;
      const IShipCombatFacts* theirs = hostile.GetInterface<IShipCombatFacts>();
      // Shooting means having the target selected with a trigger held; no hit is checked. The
      // count can never exceed the number targeting, since it is raised only after that one.
      if (hostile.GetInterface<IShipControl>() != nullptr && theirs != nullptr && theirs->IsTriggerHeld()) {
        ++in->shootingTarget;
      }
    });
  }
}

bool SituationAssessment::FrameUpdate(float dt) {
  (void)dt;
  logic_.FramePass();
  // Returning false keeps the pass subscribed; ClockUpdate does the same.
  return false;
}

bool SituationAssessment::ClockUpdate(float dt) {
  // The clock adds up frame times only while its slot is subscribed, so it stands still during
  // deactivation and then goes on from the old value.
  clock_ += dt;
  return false;
}

void SituationAssessment::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISituationAssessment>(registry, this, clearing);
}

void SituationAssessment::OnActivated() {
  void* hub = LookupInterface(InterfaceIdFor<ActivityUpdateHub>());
  // Each slot has to be bound to the hub before it is subscribed.
  frameSlot_.BindHub(hub);
  clockSlot_.BindHub(hub);
  SubscriberSlot::SubscribeLocal(frameSlot_, kFramePass);
  SubscriberSlot::SubscribeLocal(clockSlot_, kClockPass);
}

void SituationAssessment::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(frameSlot_, kFramePass);
  SubscriberSlot::UnsubscribeLocal(clockSlot_, kClockPass);
}
