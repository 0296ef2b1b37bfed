/*
 * Three behaviours of a ship's pilot: a timed flight in a random direction, an attack on the
 * object that annoys the ship most, and an escape that ends with the ship leaving the system. Each
 * looks up its services at construction, joins the update list in Start and leaves it in Stop. The
 * last two share the niggle tracker's flag: retaliation sets it, and a jump that is not urgent
 * waits while it is set. The jump runs in stages, from triggers to a delay, flight legs, a charged
 * drive and a departure countdown, and keeps its one-time decisions in the pilot's parameter
 * table.
 */
#include "game/ai_pilots/self_preservation.h"

#include <cmath>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/code_response.h"
#include "game/ai_pilots/pass_behaviours.h"
#include "game/ai_pilots/piracy_behaviours.h"
#include "game/ai_pilots/record_text.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/niggle_tracker.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/threat_assessment.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/serialisation/random.h"

namespace self_preservation_detail {

bool IsShip(const GameObjectHandle& object) { return object.GetInterface<ISpaceShip>() != nullptr; }

// A missing response, missing text and empty text all count as naming no state.
// SelfPreservation::Update uses the result to choose between responding on every update and
// responding only when it turns on an offender.
bool NamesState(const PilotResponse* response) {
  const char* state = response != nullptr ? RecordText(response->stateName) : nullptr;
  return state != nullptr && state[0] != '\0';
}

}  // namespace self_preservation_detail

using self_preservation_detail::IsShip;
using self_preservation_detail::NamesState;

// AIFlee: +4 minimum and +8 maximum time.

AIFlee::AIFlee(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)) {}

// Skill moves the flight time linearly from the minimum to the maximum: with 10, 30 and a skill of
// 0.5 it lasts 20. Without a pilot the skill counts as 0, which gives the minimum. The direction
// is drawn once here and kept for the whole flight.
void AIFlee::Start() {
  const float minimum = ParamFloat(0);
  const float maximum = ParamFloat(1);
  const float skill = pilot_ != nullptr ? pilot_->GetSkill() : 0.0f;
  timeLeft_ = minimum + (maximum - minimum) * skill;
  const oVector4 direction = RandomUnitVector3();
  const float away[3] = {direction.x(), direction.y(), direction.z()};
  if (tactics_ != nullptr) tactics_->SetFleeParameters(3.0f, away, GameObjectHandle(), false);
  JoinList();
}

void AIFlee::Stop() {
  if (tactics_ != nullptr) tactics_->ClearFleeParameters(GameObjectHandle());
  LeaveList();
}

// Returns true when the flight is over. A ship that is gone or has no location ends it at once,
// without the return to the default state.
bool AIFlee::Update(float dt) {
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  if (!ship.IsLive() || ship.GetInterface<ILocation>() == nullptr) return true;
  timeLeft_ -= dt;
  // A remainder of exactly zero still runs on; only a negative one ends the flight.
  if (!(timeLeft_ < 0.0f)) return false;
  // No null test is needed: without a pilot the handle above stays a default one and the live
  // check has already returned.
  pilot_->EnterDefaultState();
  if (tactics_ != nullptr) tactics_->ClearDummy(GameObjectHandle());
  return true;
}

// SelfPreservation: +8 switch factor, +12 retaliation response.

SelfPreservation::SelfPreservation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      niggles_(OwnerService<INiggleTracker>(owner)),
      control_(OwnerService<IShipControl>(owner)),
      docking_(OwnerService<IShipDocking>(owner)) {
  if (ITargetCalculation* targeting = OwnerService<ITargetCalculation>(owner)) tracker_ = targeting->GetTargetState(1);
}

// Undoes what Retaliate set: attack slot 2 and the tracker's flag. The flag has to go, or
// AIJumpAway would go on holding back a jump that is not urgent. The hardpoints stay as they are.
void SelfPreservation::Stop() {
  LeaveList();
  if (tactics_ != nullptr) tactics_->ClearAttackSlot(pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle(), 2);
  if (niggles_ != nullptr) niggles_->SetFlag(0);
}

// Needs a pilot, which Update checks before calling. Slot 2 must match the slot cleared in Stop
// and Update, or the attack would outlive the retaliation.
void SelfPreservation::Retaliate(const GameObjectHandle& offender) {
  if (niggles_ != nullptr) niggles_->SetFlag(1);
  if (control_ != nullptr) control_->hardpointsDeployed = true;
  if (tactics_ != nullptr) tactics_->SetAttackParameters(2.0f, pilot_->ShipRef(), offender, 2, false);
}

bool SelfPreservation::Update(float) {
  if (pilot_ == nullptr || niggles_ == nullptr) return false;
  const GameObjectHandle worst = niggles_->WorstObject();
  const float annoyance = niggles_->NuisanceOf(worst);
  // RecordResponse takes the byte offset in the record, while ParamFloat(n) reads the word at +4 +
  // 4n, so ParamFloat(1) below is the switch factor at +8.
  const PilotResponse* response = RecordResponse(*this, 12);
  const bool namesState = NamesState(response);
  const bool worstLive = worst.IsLive();
  const bool worstPaid = pilot_->IsCargoContact(worst);

  GameObjectHandle target = tracker_ != nullptr ? tracker_->GetTargetObject() : GameObjectHandle();
  // When the selected target is not itself a ship but its parent is, the parent stands in for it,
  // so that the comparison with the worst offender is made between ships.
  if (target.IsLive() && !IsShip(target)) {
    const GameObjectHandle parent = GameObject::ParentHandleOf(target);
    if (IsShip(parent)) target = parent;
  }

  if (target.IsSet()) {
    // A response that names a state is given on every update while the offender is live and
    // unpaid, whether or not the target changes.
    if (namesState && worstLive && !worstPaid) pilot_->RespondAt(*response, worst);
    // The factor keeps the pilot from swinging between offenders. With a factor of 0.5 and a worst
    // nuisance of 10, the pilot turns only when its present target is below 5; at 6 it stays.
    if (!(worst == target) && !worstPaid && niggles_->NuisanceOf(target) < ParamFloat(1) * annoyance) {
      Retaliate(worst);
      if (!namesState && worstLive && response != nullptr) pilot_->RespondAt(*response, worst);
    }
    // A live target that is not a cargo contact keeps the attack going. Otherwise the flag and the
    // attack slot are released, and a later update without a target may start again.
    if (target.IsLive() && !pilot_->IsCargoContact(target)) return false;
    niggles_->SetFlag(0);
    if (tactics_ != nullptr) tactics_->ClearAttackSlot(pilot_->ShipRef(), 2);
    return false;
  }

  // The docking area only stops a new retaliation from starting. With a target already set, the
  // branch above has returned before this test.
  const bool inDockingArea = docking_ != nullptr && docking_->IsInsideStationZone();
  if (!worstLive || worstPaid || inDockingArea) return false;
  // A named state takes the place of the built-in attack here: the flag, the hardpoints and the
  // attack slot are left alone.
  if (namesState) {
    pilot_->RespondAt(*response, worst);
    return false;
  }
  Retaliate(worst);
  if (response != nullptr) pilot_->RespondAt(*response, worst);
  return false;
}

// AIJumpAway: +4 triggers, +8 options, +12 escape distance, +16 cargo
// level, +20 cargo-collected chance, +24/+28 delay, +32 counter threshold,
// +36/+40 hull low, +44/+48 hull chance, +52/+56 shield chance, +60/+64
// shield low, +68 police chance, +72/+76 entries to jettison, +80 flee
// response.

namespace jump_away_detail {

// Bits of the word at +4, tested in Triggers. The hull, shield and police bits lead to at most one
// roll per pilot while the table keeps their flags; the others are judged anew on each call.
enum Trigger : uint32_t {
  kCargoLevel = 1u << 0,
  kCounter = 1u << 2,
  kHullLow = 1u << 3,
  kWatchedGoneEmpty = 1u << 4,
  kLeaveNow = 1u << 5,
  kPolice = 1u << 6,
  kCargoCollected = 1u << 7,
  kShieldsLow = 1u << 8,
  kWatchedGone = 1u << 9,
};
enum Option : uint32_t { kStraightAhead = 1u << 0, kJettison = 1u << 2 };

// Keys in the pilot's parameter table. Values stored there outlast this behaviour object, so a
// restarted behaviour finds the same levels and does not roll its chances again.
constexpr const char* kHullLowName = "AIJumpAway:HullLowLevel";
constexpr const char* kShieldLowName = "AIJumpAway:ShieldLowLevel";
constexpr const char* kHullConsideredName = "AIJumpAway:HullChanceConsidered";
constexpr const char* kShieldsConsideredName = "AIJumpAway:ShieldsChanceConsidered";
constexpr const char* kPoliceConsideredName = "AIJumpAway:PoliceChanceConsidered";
constexpr const char* kOngoingName = "AIJumpAway:Ongoing";
constexpr double kLightYear = 9221136340147200.0;

// Linear and not clamped: a = 0.2, b = 0.6 and t = 0.5 give 0.4, and a t outside 0 to 1 leaves the
// range.
float ChanceAt(float a, float b, float t) { return a + (b - a) * t; }

// The stored value of that name, or null when the pilot has none yet.
template <class Traits>
typename Traits::Type* Existing(GenericParamTable* table, const char* name) {
  if (table == nullptr) return nullptr;
  return PayloadOf<Traits>(table->Get(name).Get());
}

// The level under the name; drawn in [minimum, maximum] (the minimum when
// the maximum is not larger) and stored when the pilot has none yet.
float KeptLevel(GenericParamTable* table, const char* name, float minimum, float maximum) {
  // A stored level wins over the record's range. Without a table nothing can be kept, and each
  // Start draws a new level.
  if (const float* kept = Existing<ParamFloat>(table, name)) return *kept;
  const float level = maximum > minimum ? RandomFloatRange(minimum, maximum) : minimum;
  if (table != nullptr) {
    if (float* stored = table->GetOrInsertFloat(name)) *stored = level;
  }
  return level;
}

// v turned about the unit axis by the angle.
oVector4 Turned(oVector4 v, oVector4 axis, float angle) {
  // Rodrigues' rotation formula. The axis must have unit length, or the result is scaled as well
  // as turned; the part of v along the axis stays unchanged.
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return v * c + Cross3(axis, v) * s + axis * (Dot3f(axis, v) * (1.0f - c));
}

// The direction from `from` to `to`; +Z when they coincide.
oVector4 Away(oVector4 from, oVector4 to) {
  const oVector4 d = ClearW(to - from);
  const float length = Length3f(d);
  return length > 0.0f ? d * (1.0f / length) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
}

// Null for a ship that is gone, has no unit controller or has no pilot, so callers test only the
// result.
IAIPilot* PilotOf(const GameObjectHandle& ship) {
  const IUnitController* unit = ship.IsLive() ? ship.GetInterface<IUnitController>() : nullptr;
  return unit != nullptr ? unit->GetPilot() : nullptr;
}

}  // namespace jump_away_detail

const UpdatePass<AIJumpAway, &AIJumpAway::shiftSlot_, const oMatrix44&, &AIJumpAway::FrameShift> AIJumpAway::kShiftPass;

AIJumpAway::AIJumpAway(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      table_(OwnerService<GenericParamTable>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      control_(OwnerService<IShipControl>(owner)),
      docking_(OwnerService<IShipDocking>(owner)),
      drive_(OwnerService<IFrameShiftDrive>(owner)),
      destinations_(OwnerService<ISystemLocations>(owner)),
      admin_(OwnerService<ISpaceLocationAdmin>(owner)),
      flow_(OwnerService<IMainGameFlow>(owner)),
      niggles_(OwnerService<INiggleTracker>(owner)),
      group_(OwnerService<IGroupController>(owner)),
      threat_(OwnerService<IThreatAssessment>(owner)),
      hold_(OwnerService<ICargoContainer>(owner)),
      damage_(OwnerService<IDamageStatus>(owner)),
      contacts_(OwnerService<ISensorContacts>(owner)),
      law_(OwnerService<ICrimeAndLaw>(owner)),
      location_(OwnerService<ILocationInformation>(owner)),
      chatter_(OwnerService<IChatterSpeaker>(owner)) {
  if (ITargetCalculation* targeting = OwnerService<ITargetCalculation>(owner)) tracker_ = targeting->GetTargetState(1);
  // The slot is bound to its hub here, before Start subscribes it. A null owner binds a null hub.
  shiftSlot_.BindHub(owner != nullptr ? owner->LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()) : nullptr);
}

// Stop unsubscribes too; doing it here covers an object destroyed without Stop, whose slot would
// otherwise still be called.
AIJumpAway::~AIJumpAway() { SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass); }

// The hull and shield chances follow the pilot's temperament, while the levels are drawn at random
// once and then kept. Flags stored by an earlier run are read back so that a decision already
// rolled stays made.
void AIJumpAway::Start() {
  using namespace jump_away_detail;
  JoinList();
  SubscriberSlot::SubscribeLocal(shiftSlot_, kShiftPass);
  const float t = pilot_ != nullptr ? pilot_->GetTemperament() : 0.0f;
  hullChance_ = ChanceAt(ParamFloat(10), ParamFloat(11), t);
  shieldChance_ = ChanceAt(ParamFloat(12), ParamFloat(13), t);
  hullLow_ = KeptLevel(table_, kHullLowName, ParamFloat(8), ParamFloat(9));
  shieldLow_ = KeptLevel(table_, kShieldLowName, ParamFloat(14), ParamFloat(15));
  if (const bool* kept = Existing<ParamBool>(table_, kHullConsideredName)) hullConsidered_ = *kept;
  if (const bool* kept = Existing<ParamBool>(table_, kShieldsConsideredName)) shieldsConsidered_ = *kept;
  if (const bool* kept = Existing<ParamBool>(table_, kPoliceConsideredName)) policeConsidered_ = *kept;
  // Held as a copy because Update sets it to 0 after the first leg; EscapeWaypoint goes on reading
  // the record's value for the leg length.
  escape_ = ParamFloat(2);
  if (table_ != nullptr) {
    if (bool* ongoing = table_->GetOrInsertBool(kOngoingName)) *ongoing = true;
  }
}

void AIJumpAway::Stop() {
  LeaveList();
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass);
}

// Re-bases the two stored points when the frame of reference shifts; otherwise the distances in
// Update would mix old and new coordinates. W is set to 1 so that the translation applies, then
// cleared for the vector arithmetic.
bool AIJumpAway::FrameShift(const oMatrix44& shift) {
  waypoint_ = ClearW(shift.TransformPoint(SetW(waypoint_, 1.0f)));
  start_ = ClearW(shift.TransformPoint(SetW(start_, 1.0f)));
  return false;
}

// Returns false and leaves the output untouched when there is no pilot, live ship or location. Row
// 2 of the transform is taken as forward and row 1 as up.
bool AIJumpAway::ShipPose(Pose* out) const {
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  const ILocation* location = ship.IsLive() ? ship.GetInterface<ILocation>() : nullptr;
  if (location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  out->position = ClearW(transform.translation);
  out->forward = ClearW(transform.rows[2]);
  out->up = ClearW(transform.rows[1]);
  return true;
}

bool AIJumpAway::InDockingArea() const { return docking_ != nullptr && docking_->IsInsideStationZone(); }

// Needs a pilot. The body is written even when the answer is false, so a caller must check the
// result before using it.
bool AIJumpAway::InRestrictedZone(RestrictedZoneBody* nearest) const {
  RestrictedZoneBody body;
  const bool inside = admin_ != nullptr && admin_->IsInRestrictedZone(pilot_->ShipRef(), &body);
  if (nearest != nullptr) *nearest = body;
  return inside;
}

// Sets the member for this run and the table entry for later ones. Without a table the decision
// lasts only as long as this object.
void AIJumpAway::StoreFlag(const char* name, bool* flag) {
  *flag = true;
  if (table_ == nullptr) return;
  if (bool* stored = table_->GetOrInsertBool(name)) *stored = true;
}

// Picks at random among the records with system flag 2 and no body whose distance is within the
// drive's current range. If none qualifies, destinationChosen_ stays false and Update does not
// depart.
void AIJumpAway::ChooseDestination() {
  destinationChosen_ = false;
  if (destinations_ == nullptr || drive_ == nullptr) return;
  // Worked out in double precision, to be compared with the double distance that GetBearing
  // returns.
  const double range = static_cast<double>(drive_->GetCurrentRange()) * jump_away_detail::kLightYear;
  std::vector<const LocationRecord*> records;
  destinations_->GetRecords(&records);
  std::vector<const LocationRecord*> reachable;
  for (const LocationRecord* record : records) {
    if (record == nullptr || record->systemFlag != 2 || record->body != nullptr) continue;
    oVector3d direction;
    double distance = 0.0;
    if (!destinations_->GetBearing(record->id, &direction, &distance) || !(distance <= range)) continue;
    reachable.push_back(record);
  }
  if (reachable.empty()) return;
  const int32_t last = static_cast<int32_t>(reachable.size()) - 1;
  // With a single candidate the index is 0 and no random number is drawn.
  const LocationRecord* chosen = reachable[static_cast<size_t>(last > 0 ? RandomIntRange(0, last) : 0)];
  destination_ = chosen->SystemAddress();
  destinationFrame_ = chosen->frame;
  destinationChosen_ = true;
}

// Tries in turn: straight ahead if the option asks for it, away from the nearest other ship, away
// from a restricted body of the given kind, and straight ahead as the last resort. Needs a pilot.
oVector4 AIJumpAway::EscapeWaypoint(const Pose& pose) const {
  using namespace jump_away_detail;
  // Legs are four of the data's escape distances long (the copy only
  // measures the first leg's minimum).
  const float leg = kLegFactor * ParamFloat(2);
  if ((Param(1) & kStraightAhead) != 0) return pose.position + pose.forward * leg;
  // Away from the nearest other ship of the location, turned aside.
  std::vector<GameObjectHandle> objects;
  if (admin_ != nullptr) admin_->GetShips(objects);
  const GameObjectHandle own = pilot_->ShipRef();
  bool found = false;
  // Distances are compared squared, which saves a root per ship. Starting from the squared range
  // also leaves out ships at or beyond it.
  float best = kFactionObjectRange * kFactionObjectRange;
  oVector4 nearest = oVector4::Zero();
  for (const GameObjectHandle& object : objects) {
    if (object == own || !object.IsLive()) continue;
    const ILocation* location = object.GetInterface<ILocation>();
    if (location == nullptr) continue;
    oMatrix44 transform;
    location->GetTransform(&transform);
    const oVector4 d = ClearW(transform.translation) - pose.position;
    const float squared = Dot3f(d, d);
    if (!(squared < best)) continue;
    best = squared;
    nearest = ClearW(transform.translation);
    found = true;
  }
  if (found) {
    const float upLength = Length3f(pose.up);
    // Turned needs a unit axis, so the ship's up vector is normalised, with +Y in place of one of
    // zero length.
    const oVector4 axis = upLength > 0.0f ? pose.up * (1.0f / upLength) : oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    return pose.position + Turned(Away(nearest, pose.position), axis, kTurnAwayAngle) * leg;
  }
  RestrictedZoneBody body;
  if (InRestrictedZone(&body) && body.kind == kRestrictedBodyKind) {
    return pose.position + Away(ClearW(body.position), pose.position) * leg;
  }
  return pose.position + pose.forward * leg;
}

// Starts a leg from the present position and sets jumping_, which moves Update from watching
// triggers to flying. start_ is reset, so the distance flown counts per leg.
void AIJumpAway::FlyLeg(const Pose& pose) {
  waypoint_ = EscapeWaypoint(pose);
  start_ = pose.position;
  jumping_ = true;
  if (control_ != nullptr) control_->hardpointsDeployed = false;
  oMatrix44 offset = oMatrix44::Identity();
  // The waypoint goes in as the translation of an otherwise identity offset, with W set to 1
  // because it is a point.
  offset.translation = SetW(waypoint_, 1.0f);
  if (tactics_ != nullptr) {
    tactics_->SetFormationParameters(3.0f, 0.0f, 350.0f, pilot_->ShipRef(), GameObjectHandle(), offset, false, false,
                                     false);
  }
}

// Without a pose nothing starts: jumping_ stays false and the delay has already run out, so a
// later trigger can set a new one.
void AIJumpAway::Decide() {
  Pose pose;
  if (!ShipPose(&pose)) return;
  ChooseDestination();
  FlyLeg(pose);
  // The flee response is left out when Triggers has already marked the police as announced.
  if (!authorityAnnounced_) {
    if (const PilotResponse* flee = RecordResponse(*this, 80)) pilot_->Respond(*flee);
  }
  if ((Param(1) & jump_away_detail::kJettison) == 0) return;
  // Cargo is dropped only when at least one ship contact is present, the law service exists and it
  // has no linked ship.
  const RadarContactMap* ships = contacts_ != nullptr ? contacts_->GetShipContactMap() : nullptr;
  if (ships == nullptr || ships->First() == nullptr) return;
  if (law_ == nullptr || law_->GetLinkedShip().IsSet()) return;
  const int32_t n = piracy::EntriesToDump(static_cast<int32_t>(Param(17)), static_cast<int32_t>(Param(18)));
  piracy::JettisonEntries(hold_, location_, n, !hullTriggered_);
}

bool AIJumpAway::PoliceInSight() const {
  const RadarContactMap* map = contacts_ != nullptr ? contacts_->GetContactMap() : nullptr;
  if (map == nullptr) return false;
  for (const auto* node = map->First(); node != nullptr; node = map->Next(node)) {
    const IAIPilot* pilot = jump_away_detail::PilotOf(node->key);
    if (pilot != nullptr && pilot->IsLawEnforcement()) return true;
  }
  return false;
}

// Called from Update while no leg is being flown, also while a delay is running. It collects
// reasons to leave and starts the delay if none is running.
void AIJumpAway::Triggers(float dt) {
  using namespace jump_away_detail;
  const uint32_t triggers = Param(0);
  bool want = false;
  // Judged afresh on each call, so it reflects the latest one; a delay already running keeps its
  // length.
  urgent_ = false;
  if ((triggers & kCargoLevel) != 0 && hold_ != nullptr && hold_->GetFillFraction() >= ParamFloat(3)) want = true;
  if ((triggers & kCargoCollected) != 0 && hold_ != nullptr) {
    const int32_t count = static_cast<int32_t>(hold_->GetContents().Count());
    // The first call only records the count, since -1 means none is known yet. After that each
    // rise gives one roll: from 3 entries to 5 is a single chance. The roll is skipped while the
    // pirate's stored amount to collect is not zero.
    if (lastCargoCount_ != -1 && count > lastCargoCount_) {
      const int32_t* toCollect = Existing<ParamInt32>(table_, "AIPirate:CargoToCollect");
      if ((toCollect == nullptr || *toCollect == 0) && RandomScalar(oVector4::Splat(1.0f)).x() < ParamFloat(4)) {
        want = true;
      }
    }
    lastCargoCount_ = count;
  }
  // Both sides are widened to 64 bits so that a signed and an unsigned value are not compared
  // directly; as unsigned 32-bit, -1 would pass almost any threshold.
  if ((triggers & kCounter) != 0 && static_cast<int64_t>(pilot_->GetCounter()) >= static_cast<int64_t>(Param(7))) {
    want = true;
  }
  const GameObjectHandle target = tracker_ != nullptr ? tracker_->GetTargetObject() : GameObjectHandle();
  const bool hasTarget = target.IsLive();
  const int32_t category = hasTarget && threat_ != nullptr ? threat_->CompareWith(target) : 1;
  const bool outmatched = category == 2 || (pilot_->GetTemperament() > 0.5f && category == 4);
  // Hull and shield are considered without a live target, or with one whose category is not 2 and,
  // for a temperament above 0.5, not 4. Without a target or threat service the category counts as
  // 1.
  if (!hasTarget || !outmatched) {
    const bool inGame = flow_ != nullptr && flow_->IsInGameState();
    if ((triggers & kHullLow) != 0 && !hullConsidered_ && inGame && damage_ != nullptr) {
      const float hullDamage = 1.0f - damage_->GetHealth();
      // Compares the level with the remaining health: at health 0.3 the damage is 0.7, so a level
      // of 0.4 leads to a roll and one of 0.2 does not.
      if (hullLow_ > 1.0f - hullDamage) {
        if (RandomUnit() < hullChance_) {
          want = true;
          urgent_ = true;
          hullTriggered_ = true;
        }
        // Stored whether the roll succeeds or fails. Otherwise a damaged ship would roll on every
        // update and almost surely flee in the end.
        StoreFlag(kHullConsideredName, &hullConsidered_);
      }
    }
    if ((triggers & kShieldsLow) != 0 && !shieldsConsidered_ && damage_ != nullptr) {
      // With a level of 0.25 and an average damage of 0.8, the 0.2 left leads to a roll. The
      // HasShields test keeps a ship without shields out of it.
      if (shieldLow_ >= 1.0f - damage_->GetAverageShieldDamage() && damage_->HasShields()) {
        if (RandomUnit() < shieldChance_) {
          want = true;
          urgent_ = true;
        }
        StoreFlag(kShieldsConsideredName, &shieldsConsidered_);
      }
    }
  }
  if ((triggers & (kWatchedGoneEmpty | kWatchedGone)) != 0) {
    GameObjectHandle watched;
    pilot_->GetWatchedTarget(&watched);
    // Set but no longer live means there was a watched object and it is gone; a handle that was
    // never set does not count.
    const bool gone = watched.IsSet() && !watched.IsLive();
    if (gone && (triggers & kWatchedGone) != 0) want = true;
    if (gone && (triggers & kWatchedGoneEmpty) != 0 && !pilot_->TargetHasCargo()) want = true;
  }
  // Inside the docking area the order to leave is not yet taken up; it is tested again on every
  // call and takes effect once the ship is outside.
  if ((triggers & kLeaveNow) != 0 && !InDockingArea()) {
    want = true;
    urgent_ = true;
  }
  if ((triggers & kPolice) != 0 && !policeConsidered_) {
    policeTimer_ -= dt;
    // The contacts are walked only once per interval, not on every update. The single roll is used
    // up only when police are actually seen.
    if (policeTimer_ < 0.0f) {
      policeTimer_ = kPoliceCheckInterval;
      if (PoliceInSight()) {
        if (RandomUnit() < ParamFloat(16)) {
          want = true;
          urgent_ = true;
          if (hasTarget) {
            if (chatter_ != nullptr) chatter_->Say("Pirate_OnAuthorityDetection", target);
            authorityAnnounced_ = true;
          }
        }
        StoreFlag(kPoliceConsideredName, &policeConsidered_);
      }
    }
  }
  // A negative delay means none is running, so further reasons neither restart nor shorten one
  // that is.
  if (want && delay_ < 0.0f) {
    const float minimum = ParamFloat(5);
    const float maximum = ParamFloat(6);
    delay_ = urgent_ ? kUrgentDelay : RandomFloatRange(minimum, maximum);
  }
}

// Update calls this only once ready, which guarantees the drive and a chosen destination. Setting
// departure_ starts the countdown that ends with the ship's removal.
void AIJumpAway::Depart() {
  if (group_ != nullptr && !group_->IsFactionKind8()) {
    // Made on first use and kept in a member, so the response outlives this call.
    if (jump_ == nullptr) jump_ = std::make_unique<CodeResponse>(0, 0, nullptr, "Jump", nullptr);
    const GameObjectHandle own = pilot_->ShipRef();
    const int32_t count = group_->GetMemberCount();
    for (int32_t i = 0; i < count; ++i) {
      const GameObjectHandle member = group_->GetMemberObject(i);
      // The own pilot is skipped because this ship is already departing.
      if (member == own) continue;
      if (IAIPilot* pilot = jump_away_detail::PilotOf(member)) pilot->Respond(jump_->Get());
    }
  }
  drive_->SetShownStateByName("Departing", true);
  drive_->SetJumpDestination(destination_, destinationFrame_);
  departure_ = kDepartureTime;
}

bool AIJumpAway::Update(float dt) {
  if (pilot_ == nullptr || departed_) return false;
  const GameObjectHandle ship = pilot_->ShipRef();
  if (!ship.IsLive()) return false;
  // Once the countdown runs, nothing else is considered: neither retaliation nor the docking area
  // can call the departure off.
  if (departure_ > 0.0f) {
    departure_ -= dt;
    if (departure_ < 0.0f) {
      // Set before the ship is removed, so that any later update returns at the top.
      departed_ = true;
      ship.KillObject(0);
    }
    return false;
  }
  const bool retaliating = niggles_ != nullptr && niggles_->GetFlag() != 0;
  if (!jumping_) {
    // The delay stands still, rather than starting over, inside the docking area or while the
    // pilot retaliates without urgency.
    if (delay_ >= 0.0f && !InDockingArea() && (urgent_ || !retaliating)) {
      delay_ -= dt;
      if (delay_ < 0.0f) Decide();
    }
    if (!jumping_) Triggers(dt);
    return false;
  }
  // Retaliation breaks off a flight that is not urgent. The short delay then waits until the flag
  // is cleared, after which Decide chooses a destination and a leg again.
  if (!urgent_ && retaliating) {
    if (tactics_ != nullptr) tactics_->ClearFormationParameters(ship);
    jumping_ = false;
    delay_ = kUrgentDelay;
    return false;
  }
  Pose pose;
  if (!ShipPose(&pose)) return false;
  const bool restricted = InRestrictedZone(nullptr);
  const bool docking = InDockingArea();
  // Charging is requested only while the drive shows an earlier stage, so one already under way is
  // not started again.
  if (drive_ != nullptr && !docking && !restricted && !drive_->IsShownChargingOrLater()) {
    drive_->SetShownStateByName("Charging", true);
  }
  const float shieldDamage = damage_ != nullptr ? damage_->GetAverageShieldDamage() : 0.0f;
  // The ship must have flown more than escape_ from the start of the leg. With an escape distance
  // of 1000 and a leg of four times that, it may jump after 1000 of the 4000, if the other
  // conditions hold.
  const bool ready = drive_ != nullptr && Length3f(pose.position - start_) > escape_ && destinationChosen_ &&
                     !restricted && drive_->GetChargeFraction() > 0.99f && drive_->CanJump() && !docking &&
                     shieldDamage < kMaxShieldDamage;
  if (ready) {
    Depart();
    return false;
  }
  // Not ready by the end of the leg, the ship flies another from here. The minimum distance has
  // been served, so with escape_ at 0 any movement on the new leg is enough.
  if (Length3f(pose.position - waypoint_) < kWaypointReached) {
    FlyLeg(pose);
    escape_ = 0.0f;
  }
  return false;
}
