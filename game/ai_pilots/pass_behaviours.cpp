/*
 * Drives small AI pilot behaviours, some from a per-pass Update and one from comms messages.
 * Constructors look up the services and keep plain pointers, which later steps test for null
 * before use. Start reads what it needs from the record and then joins the pass list or registers
 * as a listener, so a timed behaviour whose record holds no interval gets no passes. An Update
 * that returns true ends its list entry, while false keeps it for the next pass. Target selection
 * tries its sources in a fixed order and records the outcome in target_ and attackSet_, which
 * later passes read.
 */
#include "game/ai_pilots/pass_behaviours.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/threat_assessment.h"
#include "src/core/serialisation/random.h"

namespace {

// The object that owns the activity, used as the key for the tactic sets. Without an owner or its
// object the handle is empty.
GameObjectHandle OwnObject(const Activity& activity) {
  GameObject* object = activity.Owner() != nullptr ? activity.Owner()->GetGameObject() : nullptr;
  return object != nullptr ? object->Handle() : GameObjectHandle();
}

// The record's interval: +4 minimum and +8 maximum (f32, s); false when
// the record holds neither.
bool ReadInterval(const Activity& activity, float* minimum, float* maximum) {
  // Both outputs stay untouched on failure, so callers set them beforehand.
  if (activity.ParamCount() < 2) return false;
  *minimum = activity.ParamFloat(0);
  *maximum = activity.ParamFloat(1);
  return true;
}

}  // namespace

// Parameters are counted from the word after the header, so block word n is parameter n - 1. For
// byteOffset 12, first is 3, and a 20-byte response needs 3 - 1 + 5 = 7 parameters. Offset 0 is
// refused because it is the header word and would make first - 1 wrap round. The result points
// into the activity's own block and is not a copy.
const PilotResponse* RecordResponse(const Activity& activity, uint32_t byteOffset) {
  const uint32_t first = byteOffset / 4;
  const uint32_t words = sizeof(PilotResponse) / 4;
  if (byteOffset % 4 != 0 || first == 0 || activity.ParamCount() < first - 1 + words) return nullptr;
  return reinterpret_cast<const PilotResponse*>(activity.Block() + first);
}

AITimedStateChange::AITimedStateChange(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)) {}

void AITimedStateChange::Start() {
  float minimum = 0.0f;
  float maximum = 0.0f;
  if (!ReadInterval(*this, &minimum, &maximum)) return;
  timer_ = RandomFloatRange(minimum, maximum);
  JoinList();
}

bool AITimedStateChange::Update(float dt) {
  // Tested before the subtraction, so an attack pauses the countdown and the remaining time
  // carries on afterwards.
  if (tactics_ != nullptr && tactics_->IsAttacking(OwnObject(*this))) return false;
  timer_ -= dt;
  // A timer of exactly 0 still waits. From 0.5 with passes of 0.25 it goes 0.25, 0, -0.25 and
  // fires on the third pass.
  if (!(timer_ < 0.0f)) return false;
  const PilotResponse* response = RecordResponse(*this, 12);
  if (pilot_ != nullptr && response != nullptr) pilot_->Respond(*response);
  // The entry ends even when the pilot or the response is absent, so the countdown runs out once
  // per Start.
  return true;
}

AIRandomChatter::AIRandomChatter(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words), chatter_(OwnerService<IChatterSpeaker>(owner)) {}

void AIRandomChatter::Start() {
  float minimum = 0.0f;
  float maximum = 0.0f;
  if (!ReadInterval(*this, &minimum, &maximum)) return;
  timer_ = RandomFloatRange(minimum, maximum);
  // Target state 1 is fetched once here and asked again on each pass. If there is none, the
  // countdown runs without a target test.
  if (ITargetCalculation* targeting = OwnerService<ITargetCalculation>(Owner())) target_ = targeting->GetTargetState(1);
  JoinList();
}

bool AIRandomChatter::Update(float dt) {
  if (target_ != nullptr && target_->GetTargetObject().IsSet()) return false;
  timer_ -= dt;
  if (!(timer_ < 0.0f)) return false;
  const char* event = DataText(Param(2));
  if (chatter_ != nullptr && event != nullptr) chatter_->Say(event, GameObjectHandle());
  float minimum = 0.0f;
  float maximum = 0.0f;
  // Start joined the list after this same read succeeded, so the result is not tested again.
  ReadInterval(*this, &minimum, &maximum);
  timer_ = RandomFloatRange(minimum, maximum);
  return false;
}

AICapitalShip::AICapitalShip(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      ship_(OwnerService<ISpaceShip>(owner)),
      contacts_(OwnerService<ISensorContacts>(owner)),
      control_(OwnerService<IShipControl>(owner)) {}

bool AICapitalShip::Update(float) {
  if (ship_ != nullptr && ship_->IsDestroyed()) return false;
  if (contacts_ == nullptr || control_ == nullptr) return false;
  const RadarContactMap* contacts = contacts_->GetContactMap();
  // The flag is raised here and not lowered when the contacts go. Testing it first avoids writing
  // it again on every pass.
  if (contacts != nullptr && contacts->Count() != 0 && !control_->hardpointsDeployed) {
    control_->hardpointsDeployed = true;
  }
  return false;
}

AIRespondToTransmission::AIRespondToTransmission(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), pilot_(OwnerService<IAIPilot>(owner)), comms_(OwnerService<IShipComms>(owner)) {}

// The comms service holds a pointer to this object, so the registration has to be removed before
// the object goes away.
AIRespondToTransmission::~AIRespondToTransmission() { Stop(); }

void AIRespondToTransmission::Start() {
  // listening_ pairs each AddListener with one RemoveListener, so a repeated Start or Stop,
  // including the one from the destructor, does nothing.
  if (comms_ == nullptr || listening_) return;
  comms_->AddListener(this);
  listening_ = true;
}

void AIRespondToTransmission::Stop() {
  if (comms_ == nullptr || !listening_) return;
  comms_->RemoveListener(this);
  listening_ = false;
}

void AIRespondToTransmission::OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char*) {
  if (ParamCount() < 2 || static_cast<int32_t>(Param(1)) != kind) return;
  const PilotResponse* response = RecordResponse(*this, 12);
  if (pilot_ != nullptr && response != nullptr) pilot_->RespondAt(*response, sender);
}

AttackNearestHostile::AttackNearestHostile(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      contacts_(OwnerService<ISensorContacts>(owner)),
      group_(OwnerService<IGroupController>(owner)) {}

// The result of this first choice is ignored and no retry time is drawn. With timer_ still at its
// initial 0, the first pass with a positive dt chooses again.
void AttackNearestHostile::Start() {
  ChooseTarget();
  JoinList();
}

void AttackNearestHostile::Stop() {
  // Leaving the list comes first, so that no further pass sets a new attack after the slot is
  // cleared.
  LeaveList();
  if (tactics_ != nullptr) tactics_->ClearAttackSlot(OwnObject(*this), 0);
}

bool AttackNearestHostile::Update(float dt) {
  timer_ -= dt;
  if (target_.IsGoingLiveOrLater() && !(timer_ < 0.0f)) return false;
  // A failed choice draws no new time, so once the timer is below 0 every pass searches again
  // until a target is found.
  if (ChooseTarget()) timer_ = RandomFloatRange(10.0f, 30.0f);
  return false;
}

// The pilot's ship, which is asked for location, docking and standing. The tactic sets are keyed
// by OwnObject instead, so the two handles are not interchangeable here.
GameObjectHandle AttackNearestHostile::OwnShip() const {
  return pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
}

void AttackNearestHostile::Attack(const GameObjectHandle& target) {
  if (tactics_ != nullptr) tactics_->SetAttackParameters(ParamFloat(1), OwnObject(*this), target, 0, false);
  target_ = target;
  attackSet_ = true;
}

// Tests a candidate from the radar or the group. An interface that is not found skips its own
// test, and without a threat service the category counts as 0, which passes.
bool AttackNearestHostile::Accepts(const GameObjectHandle& c) const {
  const GameObjectHandle ship = OwnShip();
  // For a candidate not yet going live, the standing and landing tests are skipped, leaving the
  // ship's own landing state and the threat category to decide.
  if (c.IsGoingLiveOrLater()) {
    const ICrimeAndLaw* law = c.GetInterface<ICrimeAndLaw>();
    const GameObjectHandle responsible = law != nullptr ? law->GetResponsibleObject() : GameObjectHandle();
    const IFactionRelations* faction = responsible.GetInterface<IFactionRelations>();
    if (faction != nullptr && !(faction->GetStandingTowards(ship) > 25.0f)) return false;
    const IShipDocking* docking = c.GetInterface<IShipDocking>();
    if (docking != nullptr && docking->IsLanded()) return false;
  }
  const IShipDocking* own = ship.GetInterface<IShipDocking>();
  if (own != nullptr && own->IsLanded()) return false;
  // Must come after the landing tests, which bind law enforcement too; it bypasses just the threat
  // category.
  if (pilot_ != nullptr && pilot_->IsLawEnforcement()) return true;
  IThreatAssessment* threat = OwnerService<IThreatAssessment>(Owner());
  const int32_t category = threat != nullptr ? threat->CompareWith(c) : 0;
  return category != 2 && category != 32;
}

bool AttackNearestHostile::ChooseTarget() {
  GameObjectHandle h;
  if (pilot_ != nullptr) pilot_->NearestHostile(&h);
  // The pilot's own pick is attacked without going through Accepts, unlike the two later sources.
  if (h.IsSet()) {
    Attack(h);
    return true;
  }
  if (contacts_ != nullptr) {
    oVector4 position, velocity;
    GameObjectHandle candidate;
    // An empty or refused radar candidate falls through to the group search. Position and velocity
    // are required by the call but not used.
    if (contacts_->FindNearestHostile(&position, &velocity, &candidate, false) && candidate.IsSet() &&
        Accepts(candidate)) {
      Attack(candidate);
      return true;
    }
  }
  if (group_ != nullptr && group_->GetMemberCount() > 1) {
    const GroupMemberSet* fighting = group_->FightingSet();
    const ILocation* own = OwnShip().GetInterface<ILocation>();
    GameObjectHandle nearest;
    float best = kFarthest;
    if (fighting != nullptr && own != nullptr) {
      oMatrix44 ownTransform = oMatrix44::Identity();
      own->GetTransform(&ownTransform);
      for (const auto* node = fighting->First(); node != nullptr; node = fighting->Next(node)) {
        const ILocation* location = node->key.IsFullyLive() ? node->key.GetInterface<ILocation>() : nullptr;
        if (location == nullptr) continue;
        oMatrix44 transform = oMatrix44::Identity();
        location->GetTransform(&transform);
        const float dx = transform.translation.x() - ownTransform.translation.x();
        const float dy = transform.translation.y() - ownTransform.translation.y();
        const float dz = transform.translation.z() - ownTransform.translation.z();
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Strictly less, so the first of two equally distant objects stays. With distances 800,
        // 500, 500 the second is kept. Anything at kFarthest or beyond is not picked.
        if (distance < best) {
          best = distance;
          nearest = node->key;
        }
      }
    }
    // Accepts sees just the nearest object. If it is refused, the next nearest is not tried.
    if (nearest.IsSet() && Accepts(nearest)) {
      Attack(nearest);
      return true;
    }
  }
  // attackSet_ limits the clearing to the first failed choice after an attack, rather than
  // repeating it on each retry.
  if (attackSet_) {
    if (tactics_ != nullptr) tactics_->ClearAttackSlot(OwnObject(*this), 0);
    attackSet_ = false;
  }
  target_ = GameObjectHandle();
  return false;
}

bool PirateMinCargoHandler::Apply(ServiceResolver*, const GameObjectHandle& ship, const void* record, uint32_t bytes) {
  return Store(ship.GetInterfacePlain<GenericParamTable>(), record, bytes);
}

// The result tells whether the record was long enough, not whether a value was stored: a null
// table or a null slot still gives true. The record is checked first, so a short one fails even
// without a table.
bool PirateMinCargoHandler::Store(GenericParamTable* table, const void* record, uint32_t bytes) {
  if (record == nullptr || bytes < 8) {
    ObjectLogFormat(0, "PirateMinCargoHandler: a record of %u bytes holds no value", bytes);
    return false;
  }
  if (table == nullptr) return true;
  int32_t value;
  // Copied bytewise because the record is an untyped pointer with no promised alignment for an
  // int32_t.
  std::memcpy(&value, static_cast<const uint8_t*>(record) + 4, sizeof value);
  if (int32_t* stored = table->GetOrInsertInt(kParameter)) *stored = value;
  return true;
}
