/*
 * Gives AI pilots both sides of a cargo robbery. One side answers a demand message or battle
 * damage by ejecting cargo; the other picks a victim, demands, and weighs the canisters that the
 * victim ejected against a threshold drawn from its hold's value. Each activity fetches its
 * services from the owner when constructed, and a missing service is tested for before use.
 * Satisfied robbers leave flagged canisters in the knowledge service and a count under
 * "AIPirate:CargoToCollect"; the scooping activity later works through those flags and lowers the
 * count. Judging and scooping are polled from Update on countdown timers.
 */
#include "game/ai_pilots/piracy_behaviours.h"

#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/ai_pilots/object_position.h"
#include "game/ai_pilots/pass_behaviours.h"
#include "game/interfaces/ai_intent.h"
#include "game/interfaces/ai_knowledge.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/threat_assessment.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/serialisation/random.h"

namespace piracy_detail {

// RandomScalar over [0, 1).
float UnitDraw() { return RandomScalar(oVector4::Splat(1.0f)).x(); }

// Param(n) is the word at byte 4 + 4n of the record, so n = 3 is the field at +16. The bits are
// taken as signed: 0xFFFFFFFF reads as -1.
int32_t ParamInt(const Activity& activity, uint32_t n) { return static_cast<int32_t>(activity.Param(n)); }

// The tracker of the ship's current target (null without targeting).
ITargetState* NewTracker(ITargetCalculation* targeting) {
  return targeting != nullptr ? targeting->GetTargetState(1) : nullptr;
}

// A missing tracker gives an unset handle, so callers can test IsSet alone.
GameObjectHandle TrackedObject(const ITargetState* tracker) {
  return tracker != nullptr ? tracker->GetTargetObject() : GameObjectHandle();
}

}  // namespace piracy_detail

using piracy_detail::NewTracker;
using piracy_detail::ParamInt;
using piracy_detail::TrackedObject;
using piracy_detail::UnitDraw;

namespace piracy {

// 0 stands for an empty item and for a definition word that cannot be read, as well as for a
// stored value of 0.
int32_t ValueFigure(const ItemHandle& item) {
  uint32_t value = 0;
  if (item.IsEmpty() || !item.ReadDefinitionWord(5, 0, &value)) return 0;
  return static_cast<int32_t>(value);
}

// Adds one figure for each entry in the hold; an entry whose item comes back empty adds 0. Without
// a hold or a database the total is 0.
int32_t HoldValue(const ICargoContainer* hold, const IItemDatabase* items) {
  if (hold == nullptr || items == nullptr) return 0;
  int32_t sum = 0;
  for (const CargoEntry& entry : hold->GetContents()) sum += ValueFigure(items->FindItemByName(entry.line.itemName));
  return sum;
}

// A quarter of the cargo's value, raised by temperament and lowered by skill. Cargo of 4000 with
// temperament 0.5 and skill 0.2 gives 1000 + 500 - 200 = 1300. With both traits between 0 and 1
// the result lies between nothing and half the cargo's value.
float SatisfactionThreshold(int32_t cargoValue, float temperament, float skill) {
  const float m = 0.25f * static_cast<float>(cargoValue);
  return m + m * temperament - m * skill;
}

// Works from the contact map as it stands now, so canisters that have left the map no longer count
// and the sum can fall between two calls.
DroppedCargo CountDroppedCargo(const ISensorContacts* contacts, const GameObjectHandle& dropper) {
  DroppedCargo out;
  const RadarContactMap* map = contacts != nullptr ? contacts->GetContactMap() : nullptr;
  if (map == nullptr || !dropper.IsSet()) return out;
  for (const auto* node = map->First(); node != nullptr; node = map->Next(node)) {
    if (!node->key.IsLive()) continue;
    const ICargoCanister* canister = node->key.GetInterface<ICargoCanister>();
    if (canister == nullptr || !(canister->GetEjectingShip() == dropper)) continue;
    const int32_t figure = ValueFigure(canister->GetCargoItem());
    out.sum += figure;
    // A canister worth less than 1 stays out of the kept list and its count, so nobody is sent to
    // collect it.
    if (figure < 1) continue;
    ++out.counted;
    out.kept.Append(node->key);
  }
  return out;
}

// The count replaces an earlier one and is not added to it. Mark 1 is what AIScoopCargo sees as a
// marked canister, where a mark of 0 is an unmarked one.
void MarkCargoToCollect(IAIKnowledge* knowledge, GenericParamTable* table, const DroppedCargo& dropped) {
  if (table != nullptr) {
    if (int32_t* count = table->GetOrInsertInt("AIPirate:CargoToCollect")) *count = dropped.counted;
  }
  if (knowledge == nullptr) return;
  for (const GameObjectHandle& canister : dropped.kept) knowledge->AddFlagged(canister, 1);
}

// -1 means "not known" to AIPirate::Acceptable. A ship whose values are forgotten therefore fails
// the known-value test there until new values are stored.
void ForgetValues(IAIKnowledge* knowledge, const GameObjectHandle& ship) {
  if (knowledge == nullptr) return;
  knowledge->SetValueC(ship, -1);
  knowledge->SetValueA(ship, -1);
  knowledge->SetValueB(ship, -1);
}

// A maximum that is not above the minimum gives the minimum, so the random draw does not get an
// empty or reversed range: 5 and 2 give 5.
int32_t EntriesToDump(int32_t minimum, int32_t maximum) {
  return maximum > minimum ? RandomIntRange(minimum, maximum) : minimum;
}

void JettisonEntries(ICargoContainer* hold, const ILocationInformation* location, int32_t n, bool skipIllegal) {
  if (hold == nullptr || n <= 0) return;
  // Chosen first, ejected after: ejecting may change the hold's list.
  oArray<uint64_t> chosen;
  for (const CargoEntry& entry : hold->GetContents()) {
    if (static_cast<int32_t>(chosen.Count()) >= n) break;
    // Illegal entries do not use up the number asked for: with n = 2 and a hold of one illegal
    // entry followed by A, B and C, A and B are ejected. Without location information nothing is
    // skipped.
    if (skipIllegal && location != nullptr && location->IsIllegalInCurrentPolity(entry.line.itemName)) continue;
    chosen.Append(entry.line.unitId);
  }
  for (const uint64_t unit : chosen) hold->EjectUnit(unit, 0);
}

}  // namespace piracy

// AIPiracyResponse: +4 flags, +8/+12 compliance chances, +16/+20 entries,
// +24 comply, +44 refuse.

AIPiracyResponse::AIPiracyResponse(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      comms_(OwnerService<IShipComms>(owner)),
      hold_(OwnerService<ICargoContainer>(owner)),
      law_(OwnerService<ICrimeAndLaw>(owner)),
      location_(OwnerService<ILocationInformation>(owner)) {}

// The comms service was handed a pointer to this object, so it must be taken back before the
// object goes. The listening_ flag makes a second Stop leave the listener list alone.
AIPiracyResponse::~AIPiracyResponse() { Stop(); }

void AIPiracyResponse::Start() {
  JoinList();
  if (comms_ != nullptr && !listening_) {
    comms_->AddListener(this);
    listening_ = true;
  }
  const float minimum = ParamFloat(1);
  const float maximum = ParamFloat(2);
  const float temperament = pilot_ != nullptr ? pilot_->GetTemperament() : 0.0f;
  // Temperament slides the chance between the two limits: 0.2 and 0.8 with temperament 0.5 give
  // 0.5. Without a pilot the minimum holds. The chance is fixed at the start, not at each demand.
  chance_ = minimum + temperament * (maximum - minimum);
}

void AIPiracyResponse::Stop() {
  LeaveList();
  if (comms_ == nullptr || !listening_) return;
  comms_->RemoveListener(this);
  listening_ = false;
}

// Other kinds of message are ignored. The responses are read from byte offsets 24 and 44 of the
// record, and an absent one leaves the pilot silent without changing what happens to the cargo.
void AIPiracyResponse::OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char*) {
  if (kind != piracy::kDemandMessage) return;
  demanding_ = sender;
  const PilotResponse* comply = RecordResponse(*this, 24);
  const PilotResponse* refuse = RecordResponse(*this, 44);
  // The draw lies in [0, 1), so a chance of 0 refuses each time and a chance of 1 complies each
  // time.
  if (UnitDraw() < chance_) {
    DumpCargo(sender);
    if (pilot_ != nullptr && comply != nullptr) pilot_->RespondAt(*comply, sender);
  } else if (pilot_ != nullptr && refuse != nullptr) {
    pilot_->RespondAt(*refuse, sender);
  }
}

void AIPiracyResponse::DumpCargo(const GameObjectHandle& sender) {
  // Without the law service, or with a linked ship set, no cargo leaves the hold and no contact is
  // added; the caller still sends the comply response.
  if (law_ == nullptr || law_->GetLinkedShip().IsSet()) return;
  piracy::JettisonEntries(hold_, location_, piracy::EntriesToDump(ParamInt(*this, 3), ParamInt(*this, 4)), true);
  if (pilot_ != nullptr) pilot_->AddCargoContact(sender);
}

// AIEjectCargo: +4 flags, +8 compliance chance, +12 shield and +16 hull
// thresholds, +20 comply.

AIEjectCargo::AIEjectCargo(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      comms_(OwnerService<IShipComms>(owner)),
      hold_(OwnerService<ICargoContainer>(owner)),
      damage_(OwnerService<IDamageStatus>(owner)),
      targeting_(OwnerService<ITargetCalculation>(owner)) {}

// Takes the listener back from the comms service, which would otherwise keep a pointer to a
// destroyed object.
AIEjectCargo::~AIEjectCargo() { Stop(); }

void AIEjectCargo::Start() {
  JoinList();
  if (comms_ != nullptr && !listening_) {
    comms_->AddListener(this);
    listening_ = true;
  }
}

void AIEjectCargo::Stop() {
  LeaveList();
  if (comms_ == nullptr || !listening_) return;
  comms_->RemoveListener(this);
  listening_ = false;
}

void AIEjectCargo::OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char*) {
  if (kind != piracy::kDemandMessage) return;
  // Kept even when the demand is then ignored, because a later dump caused by damage names this
  // sender as its cargo contact.
  demanding_ = sender;
  // Bit 0 of the flags allows yielding to a demand at all; the draw against the chance at +8 is
  // made after that test.
  if ((Param(0) & 0x1u) == 0 || !(UnitDraw() < ParamFloat(1))) return;
  DumpCargo();
  const PilotResponse* comply = RecordResponse(*this, 20);
  if (pilot_ != nullptr && comply != nullptr) pilot_->RespondAt(*comply, sender);
}

// Compares damage with the thresholds once per kCheckInterval. The activity goes on after a dump,
// so a ship that stays damaged dumps again at the next check, including whatever it has loaded
// since.
bool AIEjectCargo::Update(float dt) {
  timer_ -= dt;
  if (!(timer_ < 0.0f)) return false;
  timer_ = kCheckInterval;
  if (damage_ == nullptr) return false;
  const uint32_t flags = Param(0);
  const float shieldDamage = damage_->GetAverageShieldDamage();
  const float hullDamage = 1.0f - damage_->GetHealth();
  // The thresholds are compared with what is left, not with the damage: shield damage of 0.8
  // leaves 0.2, which is below a threshold of 0.25 and empties the hold. The hull test works the
  // same way on the remaining health.
  if ((flags & 0x2u) != 0 && ParamFloat(2) > 1.0f - shieldDamage) DumpCargo();
  if ((flags & 0x4u) != 0 && ParamFloat(3) > 1.0f - hullDamage) DumpCargo();
  return false;
}

// The cargo contact is the ship that last made a demand, or else the ship's current target. It is
// added even when there is no hold to empty.
void AIEjectCargo::DumpCargo() {
  if (hold_ != nullptr) hold_->EjectAll();
  if (pilot_ == nullptr) return;
  if (demanding_.IsSet()) {
    pilot_->AddCargoContact(demanding_);
    return;
  }
  const GameObjectHandle target = TrackedObject(NewTracker(targeting_));
  if (target.IsSet()) pilot_->AddCargoContact(target);
}

// AICargoManagement: +4 flags, +8 minimum and +12 maximum level.

AICargoManagement::AICargoManagement(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words), hold_(OwnerService<ICargoContainer>(owner)) {}

// All the work is done once, at the start. Emptying comes before filling, so a record with both
// flags replaces the old cargo instead of adding to it.
void AICargoManagement::Start() {
  JoinList();
  if (hold_ == nullptr) return;
  const uint32_t flags = Param(0);
  if ((flags & 0x1u) != 0) {
    // One removal an entry; a hold that keeps an entry it was asked to
    // give up stops the emptying rather than the game.
    for (uint32_t left = hold_->GetContents().Count(); left != 0 && hold_->GetContents().Count() != 0; --left) {
      // Entry 0 is looked up afresh each time, since a removal changes the list that GetContents
      // returns.
      hold_->RemoveUnitById(hold_->GetContents()[0].line.unitId);
    }
  }
  if ((flags & 0x2u) != 0) {
    const float minimum = ParamFloat(1);
    const float maximum = ParamFloat(2);
    // Limits that are equal or reversed give the minimum as the level.
    const float level = maximum > minimum ? RandomFloatRange(minimum, maximum) : minimum;
    if ((flags & 0x8u) != 0) {
      // The two shares add up to 1: a draw of 0.4 gives 0.6 and 0.4. Without this flag the first
      // share takes the whole fill.
      const float b = RandomFloatRange(0.3f, 0.7f);
      hold_->SetInitialFill(level, 1.0f - b, b, 0.0f);
    } else {
      hold_->SetInitialFill(level, 1.0f, 0.0f, 0.0f);
    }
  }
}

// AIAttackTarget: +4 flags, +8 own ship as the attack's target.

AIAttackTarget::AIAttackTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      targeting_(OwnerService<ITargetCalculation>(owner)),
      contacts_(OwnerService<ISensorContacts>(owner)),
      knowledge_(OwnerService<IAIKnowledge>(owner)),
      chatter_(OwnerService<IChatterSpeaker>(owner)),
      items_(OwnerService<IItemDatabase>(owner)),
      group_(OwnerService<IGroupController>(owner)),
      table_(OwnerService<GenericParamTable>(owner)) {}

// The attack's target and the ship whose cargo is judged can differ: a non-zero word at +8 makes
// the own ship the attack's target, while the hold's value is read from the tracked ship in both
// cases.
void AIAttackTarget::Start() {
  tracker_ = NewTracker(targeting_);
  const GameObjectHandle tracked = TrackedObject(tracker_);
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  const GameObjectHandle target = Param(1) != 0 ? ship : tracked;
  if (target.IsSet() && tactics_ != nullptr) tactics_->SetAttackParameters(2.0f, ship, target, 0, false);
  JoinList();
  cargoValue_ = piracy::HoldValue(tracked.GetInterface<ICargoContainer>(), items_);
  const float temperament = pilot_ != nullptr ? pilot_->GetTemperament() : 0.0f;
  const float skill = pilot_ != nullptr ? pilot_->GetSkill() : 0.0f;
  // Set once from the hold as it is now, so cargo that the target ejects later does not lower the
  // bar it has to reach.
  threshold_ = piracy::SatisfactionThreshold(cargoValue_, temperament, skill);
  dropped_ = 0;
}

void AIAttackTarget::Stop() {
  LeaveList();
  // Slot 0 is the one Start filled; left in place, the attack order would outlast this activity.
  if (tactics_ != nullptr && pilot_ != nullptr) tactics_->ClearAttackSlot(pilot_->ShipRef(), 0);
}

// Returns true on the two paths that send the pilot to its default state: the target is gone, or
// its dropped cargo is enough. Both return at once, so nothing more is done with the target.
bool AIAttackTarget::Update(float dt) {
  const GameObjectHandle target = TrackedObject(tracker_);
  if (!target.IsSet()) {
    if (pilot_ != nullptr) pilot_->EnterDefaultState();
    return true;
  }
  if (timer_ > 0.0f) {
    timer_ -= dt;
    return false;
  }
  timer_ = kCheckInterval;
  // A hold worth nothing at the start gives a threshold of 0, which would measure nothing, so such
  // a target is simply attacked. Bit 0 of the flags must also allow cargo to end the attack.
  if (!(cargoValue_ > 0) || satisfied_ || (Param(0) & 0x1u) == 0) return false;
  const piracy::DroppedCargo dropped = piracy::CountDroppedCargo(contacts_, target);
  if (dropped.Satisfies(threshold_)) {
    if (chatter_ != nullptr) chatter_->Say("Pirate_OnSatisfactoryCargoDropped", target);
    piracy::ForgetValues(knowledge_, target);
    satisfied_ = true;
    if (group_ != nullptr) group_->DeclareHostile(target);
    // The local handle is a copy, so clearing the tracker does not disturb it. The canisters were
    // gathered before this and are flagged next, before the default state is entered.
    if (tracker_ != nullptr) tracker_->SetTargetObject(GameObjectHandle());
    piracy::MarkCargoToCollect(knowledge_, table_, dropped);
    if (pilot_ != nullptr) pilot_->EnterDefaultState();
    return true;
  }
  // Complains when the sum has risen since the last check: 200 followed by 200 stays silent, 200
  // followed by 500 speaks. The last sum is stored even when it falls, so a later rise counts from
  // there.
  if (dropped.sum > 0 && dropped.sum > dropped_ && chatter_ != nullptr) {
    chatter_->Say("Pirate_OnUnsatisfactoryCargoDropped", target);
  }
  dropped_ = dropped.sum;
  return false;
}

// AIPirate: +4 flags, +8 relative-strength mask, +12 demand time, +16/+20
// minimum cargo values, +24/+28 minimum known values, +32 chance of letting
// go, +36 approach distance, +40 demand and +60 release response.

namespace pirate_detail {

// Bits of the word at +4. Most of them decide which ships Acceptable lets through; kRob also
// chooses a demand over a plain release on arrival, and kHurry also sets the first approach speed.
enum Flag : uint32_t {
  kNeedsKnownValue = 1u << 0,
  kRob = 1u << 1,
  kAllowPolice = 1u << 2,
  kNeedsPilot = 1u << 3,
  kHurry = 1u << 4,
  kNoPilots = 1u << 5,
};
// Byte offsets into the record, as RecordResponse takes them, not parameter indices.
constexpr uint32_t kDemandResponse = 40;
constexpr uint32_t kReleaseResponse = 60;

// Null covers both a ship without a unit controller and one whose controller has no pilot.
IAIPilot* UnitPilot(const GameObjectHandle& ship) {
  const IUnitController* unit = ship.GetInterface<IUnitController>();
  return unit != nullptr ? unit->GetPilot() : nullptr;
}

// The AI group a ship has joined (null when none).
const IGroupController* GroupOf(const GameObjectHandle& ship) {
  const ISensorContacts* contacts = ship.GetInterface<ISensorContacts>();
  const GameObjectHandle group = contacts != nullptr ? contacts->GetGroupObject() : GameObjectHandle();
  return group.IsLive() ? group.GetInterface<IGroupController>() : nullptr;
}

// Whether a scanner of the kind (0 cargo, 1 warrant) is fitted.
bool HasScanner(const IModuleProvider* modules, int32_t kind) {
  if (modules == nullptr) return false;
  for (int32_t i = modules->GetFirstModuleIndex(); i <= modules->GetLastModuleIndex(); ++i) {
    const GameObjectHandle module = modules->GetModuleHandle(i);
    const IModule* fitted = module.GetInterface<IModule>();
    ModuleScannerRecord record;
    if (fitted != nullptr && fitted->GetScannerRecord(&record) && record.kind == kind) return true;
  }
  return false;
}

// Two points at the same place have no direction between them; +Z is returned then, which avoids a
// division by zero and still gives a unit vector.
oVector4 Towards(oVector4 from, oVector4 to) {
  const oVector4 d = ClearW(to - from);
  const float length = Length3f(d);
  return length > 0.0f ? d * (1.0f / length) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
}

}  // namespace pirate_detail

AIPirate::AIPirate(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      contacts_(OwnerService<ISensorContacts>(owner)),
      knowledge_(OwnerService<IAIKnowledge>(owner)),
      comms_(OwnerService<IShipComms>(owner)),
      threat_(OwnerService<IThreatAssessment>(owner)),
      chatter_(OwnerService<IChatterSpeaker>(owner)),
      damage_(OwnerService<IDamageStatus>(owner)),
      control_(OwnerService<IShipControl>(owner)),
      admin_(OwnerService<ISpaceLocationAdmin>(owner)),
      table_(OwnerService<GenericParamTable>(owner)),
      group_(OwnerService<IGroupController>(owner)),
      items_(OwnerService<IItemDatabase>(owner)),
      modules_(OwnerService<IModuleProvider>(owner)) {}

// Ends the comms registration, so that no message reaches a destroyed activity.
AIPirate::~AIPirate() { Stop(); }

void AIPirate::Start() {
  if (ITargetCalculation* targeting = OwnerService<ITargetCalculation>(Owner()))
    tracker_ = targeting->GetTargetState(1);
  JoinList();
  if (comms_ != nullptr && !listening_) {
    comms_->AddListener(this);
    listening_ = true;
  }
  // Scanners are looked for once, at the start; one fitted later is not noticed while this
  // activity runs.
  cargoScanner_ = pirate_detail::HasScanner(modules_, 0);
  warrantScanner_ = pirate_detail::HasScanner(modules_, 1);
  minCargo_ = ParamInt(*this, 3);
  const int32_t* kept =
      table_ != nullptr ? PayloadOf<ParamInt32>(table_->Get("AIPirate:MinCargoValue").Get()) : nullptr;
  // A value of 0 or more in the table takes the place of the record's minimum; a negative or
  // absent one leaves the record's in force.
  if (kept != nullptr && *kept >= 0) minCargo_ = *kept;
}

void AIPirate::Stop() {
  LeaveList();
  if (comms_ == nullptr || !listening_) return;
  comms_->RemoveListener(this);
  listening_ = false;
}

// Just notes the answer; Demand acts on it at a later update, so no state changes in the middle of
// a message.
void AIPirate::OnCommsMessage(const GameObjectHandle&, int32_t kind, const char*) {
  if (kind == kCooperating) cooperating_ = true;
  if (kind == kRefusing) refusing_ = true;
}

// Decides whether a contact may be robbed or checked. Each test up to the last can rule the ship
// out: identity, allegiance, kind of pilot, then known values. After those, any one of three
// reasons is enough. pilot_ is used without a test, which relies on Update having returned early
// when it is null.
bool AIPirate::Acceptable(const GameObjectHandle& contact, const RadarContact& record) const {
  using namespace pirate_detail;
  const uint32_t flags = Param(0);
  const GameObjectHandle own = pilot_->ShipRef();
  if (!contact.IsLive() || contact == own || pilot_->IsSatisfiedVictim(contact)) return false;
  if (!contact.IsGoingLiveOrLater() || contact.GetInterface<IUnitController>() == nullptr) return false;
  if (const ICrimeAndLaw* theirLaw = contact.GetInterface<ICrimeAndLaw>()) {
    if (theirLaw->GetLinkedShip().IsSet()) return false;
  }
  const IAIPilot* theirPilot = UnitPilot(contact);
  // A ship with a pilot must have a full signal, while one without a pilot may pass on a weaker
  // one.
  if (theirPilot != nullptr && record.signal < 1.0f) return false;
  // The relation is judged at full signal. Anything above kAllied is refused, except kUnresolved,
  // which is let through.
  if (record.signal >= 1.0f && record.relation > contact_relation::kAllied &&
      record.relation != contact_relation::kUnresolved) {
    return false;
  }
  if (group_ != nullptr && group_->IsInGroup(contact)) return false;
  if (const IGroupController* theirs = GroupOf(contact)) {
    if (theirs->IsInGroup(own)) return false;
    if (group_ != nullptr && group_->GetLeader().IsSet() && theirs->GetLeader() == group_->GetLeader()) return false;
  }
  IThreatAssessment* theirThreat = contact.GetInterface<IThreatAssessment>();
  // Side 0 counts as having no side, so two ships that both report 0 are not treated as friends.
  if (threat_ != nullptr && theirThreat != nullptr && threat_->GetSide() != 0 &&
      theirThreat->GetSide() == threat_->GetSide()) {
    return false;
  }
  if (theirPilot != nullptr) {
    if (theirPilot->IsLawEnforcement() && (flags & kAllowPolice) == 0) return false;
    if ((flags & kNoPilots) != 0) return false;
  } else if ((flags & kNeedsPilot) != 0) {
    return false;
  }
  // Stays 0 when the cargo test is skipped, and the last test then accepts it on cargo grounds
  // just when the record's second minimum is 0 or less.
  int32_t cargoFigure = 0;
  if ((flags & kRob) != 0 && cargoScanner_ && (flags & kHurry) == 0) {
    cargoFigure = knowledge_ != nullptr ? knowledge_->GetValueC(contact) : -1;
    if (cargoFigure < minCargo_) return false;
  }
  int32_t known = 0;
  bool liveBounty = false;
  if ((flags & kNeedsKnownValue) != 0) {
    known = knowledge_ != nullptr ? knowledge_->GetValueA(contact) : -1;
    const int32_t warrants = knowledge_ != nullptr ? knowledge_->GetValueB(contact) : -1;
    // Compared as unsigned: warrants of 900 replace a known 500, but a known value of -1 counts as
    // the largest number and is kept.
    if (warrantScanner_ && warrants != -1 && static_cast<uint32_t>(warrants) > static_cast<uint32_t>(known)) {
      known = warrants;
    }
    const IAIIntent* theirIntent = contact.GetInterface<IAIIntent>();
    // For a law enforcement pilot the local bounty replaces the stored figures, and it also lifts
    // the demand further down that the ship be already known.
    if (pilot_->IsLawEnforcement() && theirIntent != nullptr && theirIntent->GetLocalByte() != 0) {
      const ICrimeAndLaw* theirLaw = contact.GetInterface<ICrimeAndLaw>();
      known = theirLaw != nullptr ? static_cast<int32_t>(theirLaw->GetLocalBounty()) : 0;
      liveBounty = true;
    }
    // -1 must be turned away by itself, since as an unsigned number it would exceed any minimum.
    if (known == -1 || known == 0 || static_cast<uint32_t>(known) < Param(5)) return false;
  }
  const bool knownHere = knowledge_ != nullptr && knowledge_->IsKnown(contact);
  if (!knownHere && (flags & kHurry) == 0 && !liveBounty) return false;
  // Without a threat service the category is 1. The mask picks categories by bit: category 4 with
  // mask 6 matches, category 1 with mask 6 does not.
  const int32_t category = threat_ != nullptr ? threat_->CompareWith(contact) : 1;
  return (static_cast<uint32_t>(category) & Param(1)) != 0 || cargoFigure >= ParamInt(*this, 4) ||
         static_cast<uint32_t>(known) >= Param(6);
}

// Steers for a point kHoldBack short of the candidate, on the line towards the own ship, and
// facing the candidate. With the ship at 0 and the candidate at 1000 along one axis, the point
// lies at 1000 - kHoldBack. No order is given when either ship has no live position.
void AIPirate::ApproachCandidate(float speed) {
  oVector4 here, there;
  if (!LivePositionOf(pilot_->ShipRef(), &here) || !LivePositionOf(candidate_, &there)) return;
  const oVector4 point = there + pirate_detail::Towards(there, here) * kHoldBack;
  oMatrix44 offset = oMatrix44::Identity();
  oMatrix33 facing;
  facing.SetBasisFromZ(pirate_detail::Towards(point, there));
  for (int i = 0; i < 3; ++i) offset.rows[i] = facing.rows[i];
  offset.translation = SetW(point, 1.0f);
  if (tactics_ != nullptr) {
    tactics_->SetFormationParameters(1.0f, 0.0f, speed, pilot_->ShipRef(), candidate_, offset, false, true, false);
  }
}

// Picks the nearest acceptable contact once per kSearchInterval. The timer is reset before the
// early returns, so a search that cannot go ahead also waits a full interval.
void AIPirate::Search(float dt) {
  using namespace pirate_detail;
  search_ -= dt;
  if (!(search_ < 0.0f)) return;
  search_ = kSearchInterval;
  // A ship whose shields are completely down starts no robbery; one that has no shields at all is
  // not held back by this.
  if (damage_ != nullptr && damage_->GetAverageShieldDamage() >= 1.0f && damage_->HasShields()) return;
  const RadarContactMap* map = contacts_ != nullptr ? contacts_->GetContactMap() : nullptr;
  oVector4 here;
  if (map == nullptr || !LivePositionOf(pilot_->ShipRef(), &here)) return;
  float best = kFarAway;
  GameObjectHandle chosen;
  for (const auto* node = map->First(); node != nullptr; node = map->Next(node)) {
    if (!Acceptable(node->key, node->value)) continue;
    oVector4 there;
    if (!LivePositionOf(node->key, &there)) continue;
    const float distance = Length3f(there - here);
    // Anything at or beyond kFarAway loses to the starting value, and of two contacts at the same
    // distance the first in the map is kept.
    if (!(distance < best)) continue;
    best = distance;
    chosen = node->key;
  }
  if (!chosen.IsSet()) return;
  candidate_ = chosen;
  const uint32_t flags = Param(0);
  ApproachCandidate((flags & kHurry) != 0 ? 350.0f : -1.0f);
  if (table_ != nullptr) {
    // The formation point already stands kHoldBack short of the candidate, so that amount is taken
    // off the record's approach distance.
    if (float* hold = table_->GetOrInsertFloat("HoldDistanceFromTarget:Dist")) *hold = ParamFloat(8) - kHoldBack;
  }
  // The same timer now paces Approach, which repeats its orders each time it runs out.
  search_ = kApproachInterval;
  if ((flags & kHurry) != 0 && chatter_ != nullptr) chatter_->Say("Pirate_Arrival", victim_);
  // The hold is valued when the ship is chosen; Approach draws the threshold from this figure and
  // Demand uses it to tell whether there is anything to wait for.
  candidateValue_ = piracy::HoldValue(candidate_.GetInterface<ICargoContainer>(), items_);
}

// Has an effect for law enforcement pilots alone: each live object in the location that has a
// faction is told to update its relation for the ship.
void AIPirate::ReleaseNotice(const GameObjectHandle& ship) const {
  if (!pilot_->IsLawEnforcement() || admin_ == nullptr) return;
  std::vector<GameObjectHandle> objects;
  admin_->GetShips(objects);
  for (const GameObjectHandle& object : objects) {
    if (IFactionMember* faction = object.IsLive() ? object.GetInterface<IFactionMember>() : nullptr) {
      faction->UpdateRelationFor(ship, 1.0f, true);
    }
  }
}

// Closes in on the candidate, then either turns it into the victim or lets it go. Clearing
// candidate_ is what ends this phase in both cases.
void AIPirate::Approach(float dt) {
  using namespace pirate_detail;
  oVector4 here, there;
  if (!LivePositionOf(pilot_->ShipRef(), &here) || !LivePositionOf(candidate_, &there)) return;
  if (Length3f(there - here) < ParamFloat(8)) {
    // The draw is made against the chance of letting go: at 0.25 about one ship in four gets the
    // release response instead of a demand. Without kRob each one is released.
    if ((Param(0) & kRob) != 0 && !(UnitDraw() < ParamFloat(7))) {
      victim_ = candidate_;
      // Two clocks start from the same time. demand_ runs while the victim has not begun to yield;
      // patience_ runs while cargo is being awaited.
      demand_ = ParamFloat(2);
      patience_ = ParamFloat(2);
      threshold_ = piracy::SatisfactionThreshold(candidateValue_, pilot_->GetTemperament(), pilot_->GetSkill());
      dropped_ = 0;
      if (control_ != nullptr) control_->hardpointsDeployed = true;
      if (const PilotResponse* demand = RecordResponse(*this, kDemandResponse)) pilot_->RespondAt(*demand, victim_);
    } else {
      if (const PilotResponse* release = RecordResponse(*this, kReleaseResponse)) {
        pilot_->RespondAt(*release, candidate_);
      }
      ReleaseNotice(candidate_);
    }
    // Update tests the victim after this call, so the first Demand step can follow within the same
    // update.
    candidate_ = GameObjectHandle();
    return;
  }
  search_ -= dt;
  if (!(search_ < 0.0f)) return;
  search_ = kApproachInterval;
  ApproachCandidate(350.0f);
  if (table_ != nullptr) {
    if (float* hold = table_->GetOrInsertFloat("HoldDistanceFromTarget:Dist")) *hold = ParamFloat(8) - kHoldBack;
  }
}

void AIPirate::Demand(float dt) {
  using namespace pirate_detail;
  const PilotResponse* release = RecordResponse(*this, kReleaseResponse);
  demand_ -= dt;
  // -1 keeps Update from calling Demand again, so the response goes out once. victim_ stays set,
  // which holds back a new search for as long as that ship is live.
  if (demand_ < 0.0f || refusing_) {
    if (release != nullptr) pilot_->RespondAt(*release, victim_);
    ReleaseNotice(candidate_);
    demand_ = -1.0f;
    return;
  }
  const IShipControl* theirControl = victim_.GetInterface<IShipControl>();
  // A ship whose control has owned cleared must first send the cooperating message. Other ships
  // are taken to be yielding at once, and their dropped cargo is counted from the first step.
  const bool commanderOwned = theirControl != nullptr && !theirControl->owned;
  // Returning before demand_ is renewed lets the time run out, which is also how a victim with an
  // empty or worthless hold is released.
  if ((commanderOwned && !cooperating_) || candidateValue_ < 1) return;
  // Renewed at each step, so that from now on patience_ decides the end. With a time of 30, a
  // victim that cooperates after 20 seconds still gets the full 30 to drop enough.
  demand_ = 1.0f;
  patience_ -= dt;
  const piracy::DroppedCargo dropped = piracy::CountDroppedCargo(contacts_, victim_);
  if (dropped.Satisfies(threshold_)) {
    // A copy, because victim_ is cleared further down.
    const GameObjectHandle victim = victim_;
    if (chatter_ != nullptr) chatter_->Say("Pirate_OnSatisfactoryCargoDropped", victim);
    // Acceptable refuses ships on this list, so a victim that has paid is not picked again.
    pilot_->AddSatisfiedVictim(victim);
    piracy::MarkCargoToCollect(knowledge_, table_, dropped);
    piracy::ForgetValues(knowledge_, victim);
    victim_ = GameObjectHandle();
    cooperating_ = false;
    if (tracker_ != nullptr) tracker_->SetTargetObject(GameObjectHandle());
    // Lets the next search run at the following update instead of after an interval.
    search_ = 0.0f;
    pilot_->EnterDefaultState();
    return;
  }
  if (dropped.sum >= 1 && dropped.sum > dropped_ && chatter_ != nullptr) {
    chatter_->Say("Pirate_OnUnsatisfactoryCargoDropped", victim_);
  }
  if (patience_ < 0.0f) {
    if (release != nullptr) pilot_->RespondAt(*release, victim_);
    ReleaseNotice(candidate_);
    // A victim that gave too little is also put on the list, so it is not robbed a second time.
    pilot_->AddSatisfiedVictim(victim_);
    if (knowledge_ != nullptr) {
      // The canisters are flagged for collection, but the table's count is left as it was, unlike
      // after a satisfactory drop.
      for (const GameObjectHandle& canister : dropped.kept) knowledge_->AddFlagged(canister, 1);
    }
    // Given up: the demand is over, as when its time runs out, so the
    // release goes out once and the pirate waits to be stopped.
    demand_ = -1.0f;
  }
  dropped_ = dropped.sum;
}

// Runs the phases in the order search, approach, demand, so a ship found in this update is already
// approached in it. The null test comes first because the phase methods use pilot_ without testing
// it.
bool AIPirate::Update(float dt) {
  if (pilot_ == nullptr) return false;
  if (!victim_.IsLive() && !candidate_.IsLive()) Search(dt);
  if (candidate_.IsLive()) Approach(dt);
  if (victim_.IsLive() && demand_ > 0.0f) Demand(dt);
  const RadarContactMap* ships = contacts_ != nullptr ? contacts_->GetShipContactMap() : nullptr;
  // Speaks about the first live ship contact that is neither victim nor candidate, once; the flag
  // then spares later updates the walk through the map.
  if (ships != nullptr && !enemyAnnounced_) {
    for (const auto* node = ships->First(); node != nullptr; node = ships->Next(node)) {
      if (node->key == victim_ || node->key == candidate_ || !node->key.IsLive()) continue;
      if (chatter_ != nullptr) chatter_->Say("Pirate_OnEnemyShipDetection", node->key);
      enemyAnnounced_ = true;
      break;
    }
  }
  return false;
}

// AIScoopCargo: +4 flags, +8 collection range, +12 collection response.

namespace scoop_detail {

// Which objects may be picked up. The marks are those set by AddFlagged: a canister with a
// non-zero mark needs kMarked, one with 0 needs kUnmarked or kUnmarkedAttack.
enum Flag : uint32_t {
  kSkipClaimed = 1u << 1,
  kMarked = 1u << 2,
  kUnmarked = 1u << 3,
  kUnmarkedAttack = 1u << 4,
  kChunks = 1u << 5,
};

// The named integer when it exists.
int32_t* ExistingInt(GenericParamTable* table, const char* name) {
  // Does not create the entry, so counting down leaves the table alone when nobody has set a
  // count.
  return table != nullptr ? PayloadOf<ParamInt32>(table->Get(name).Get()) : nullptr;
}

}  // namespace scoop_detail

AIScoopCargo::AIScoopCargo(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      contacts_(OwnerService<ISensorContacts>(owner)),
      knowledge_(OwnerService<IAIKnowledge>(owner)),
      hold_(OwnerService<ICargoContainer>(owner)),
      control_(OwnerService<IShipControl>(owner)),
      table_(OwnerService<GenericParamTable>(owner)),
      items_(OwnerService<IItemDatabase>(owner)) {}

void AIScoopCargo::Start() {
  tracker_ = NewTracker(OwnerService<ITargetCalculation>(Owner()));
  JoinList();
}

// Keeps Choose from returning to an object that was already tried without success.
bool AIScoopCargo::GivenUp(const GameObjectHandle& object) const {
  for (const GameObjectHandle& entry : givenUp_) {
    if (entry == object) return true;
  }
  return false;
}

// Ends a pickup whether it succeeded or was given up; the count drops either way, so an
// unreachable canister does not hold it up. Setting pick_ below zero lets the next choice come
// without a wait.
void AIScoopCargo::Finish() {
  resume_ = false;
  if (int32_t* toCollect = scoop_detail::ExistingInt(table_, "AIPirate:CargoToCollect")) --*toCollect;
  pickup_ = GameObjectHandle();
  if (tracker_ != nullptr) tracker_->SetTargetObject(GameObjectHandle());
  pick_ = -1.0f;
  // When gathering chunks the activity stays in place for the next one and just drops its
  // formation order; otherwise the pilot goes back to its default state.
  if ((Param(0) & scoop_detail::kChunks) != 0) {
    if (tactics_ != nullptr) tactics_->ClearFormationParameters(pilot_->ShipRef());
  } else {
    pilot_->EnterDefaultState();
  }
}

// Completes a pickup that is close enough. A canister's unit goes into the hold; a mining chunk is
// recorded in the table by name and count instead.
void AIScoopCargo::Take() {
  if (ICargoCanister* canister = pickup_.GetInterface<ICargoCanister>()) {
    // The canister is consumed only once its unit is in the hold: a hold
    // that filled up since the choice (or refuses the item) leaves it in
    // space, given up.
    bool taken = false;
    if (hold_ != nullptr) {
      CargoReservation reservation = CargoReservation::TryReserve(*hold_);
      taken = hold_->AddEntry(canister->GetCargoUnit(), reservation);
      // A reservation still valid after AddEntry is given back, so it does not keep its room in
      // the hold.
      if (reservation.valid) reservation.Release();
    }
    if (taken) {
      canister->Destroy();
    } else {
      givenUp_.Append(pickup_);
    }
  } else if (const IMiningChunk* chunk = pickup_.GetInterface<IMiningChunk>()) {
    const oArray<FragmentShare>* contents = chunk->GetContents();
    const FragmentShare* largest = nullptr;
    if (contents != nullptr) {
      for (const FragmentShare& share : *contents) {
        // The first of equal shares stays: fractions of 0.2, 0.5 and 0.5 pick the second.
        if (largest == nullptr || share.fraction > largest->fraction) largest = &share;
      }
    }
    if (table_ != nullptr) {
      // Kept by its name: the mining duty looks the item up again.
      if (largest != nullptr && !largest->material.IsEmpty()) {
        if (oStringA* mined = table_->GetOrInsertText("MiningDuty:LastMinedItem")) *mined = largest->material.GetName();
      }
      // The count to collect is lowered just where it exists, while the count of unconverted
      // chunks is created when needed.
      if (int32_t* chunks = scoop_detail::ExistingInt(table_, "MiningDuty:ChunksToCollect")) --*chunks;
      if (int32_t* unconverted = table_->GetOrInsertInt("MiningDuty:UnconvertedChunksCollected")) ++*unconverted;
    }
  }
  if (control_ != nullptr) control_->cargoScoopLowered = false;
  Finish();
}

// Gives each possible object a score, the lowest winning, then claims the winner and orders the
// ship towards it. Canisters come from the flagged list and chunks from the contact map, and both
// compete for the same best score.
void AIScoopCargo::Choose() {
  using namespace scoop_detail;
  const uint32_t flags = Param(0);
  const GameObjectHandle own = pilot_->ShipRef();
  oVector4 here;
  if (!LivePositionOf(own, &here)) return;
  GameObjectHandle lastTarget;
  pilot_->GetWatchedTarget(&lastTarget);
  float best = kNoScore;
  GameObjectHandle winner;
  bool attack = false;
  const uint32_t count = knowledge_ != nullptr ? knowledge_->FlaggedCount() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    GameObjectHandle object;
    uint8_t mark = 0;
    if (!knowledge_->GetFlagged(i, &object, &mark) || !object.IsLive() || GivenUp(object)) continue;
    const ICargoCanister* canister = object.GetInterface<ICargoCanister>();
    if (canister == nullptr) continue;
    if ((flags & kSkipClaimed) != 0 && canister->GetClaimant().IsLive()) continue;
    // An unmarked canister is approached with an attack order when kUnmarkedAttack is set, even if
    // kUnmarked is set as well.
    const bool byAttack = mark == 0 && (flags & kUnmarkedAttack) != 0;
    if (!((mark != 0 && (flags & kMarked) != 0) || (mark == 0 && (flags & kUnmarked) != 0) || byAttack)) continue;
    oVector4 there;
    if (!LivePositionOf(object, &there)) continue;
    const float distance = Length3f(there - here);
    const bool fromTarget = lastTarget.IsSet() && canister->GetEjectingShip() == lastTarget;
    // Canisters ejected by the last watched target are exempt from the range limit.
    if (!(distance < ParamFloat(1)) && !fromTarget) continue;
    const ItemHandle item = canister->GetCargoItem();
    // For the last target's canisters value decides instead of distance: one worth 500 scores 1000
    // / 500 = 2 and so beats others more than 2 units away. A figure of 0 divides to infinity and
    // cannot win; an empty item counts as 1 and scores 1000.
    const float score =
        fromTarget ? 1000.0f / static_cast<float>(item.IsEmpty() ? 1 : piracy::ValueFigure(item)) : distance;
    if (!(score < best)) continue;
    best = score;
    winner = object;
    attack = byAttack;
  }
  // A null map leaves the loop below without a first node, so it is skipped when chunks are not
  // wanted.
  const RadarContactMap* map = (flags & kChunks) != 0 && contacts_ != nullptr ? contacts_->GetContactMap() : nullptr;
  for (const auto* node = map != nullptr ? map->First() : nullptr; node != nullptr; node = map->Next(node)) {
    const IMiningChunk* chunk = node->key.IsLive() ? node->key.GetInterface<IMiningChunk>() : nullptr;
    // Takes chunks linked to the own ship alone. Unlike canisters, they are not held to the
    // collection range.
    if (chunk == nullptr || !(chunk->GetLinkedObject() == own) || GivenUp(node->key)) continue;
    oVector4 there;
    if (!LivePositionOf(node->key, &there)) continue;
    const float distance = Length3f(there - here);
    if (!(distance < best)) continue;
    best = distance;
    winner = node->key;
    attack = false;
  }
  if (!winner.IsSet()) return;
  pickup_ = winner;
  // The claim makes other ships that set kSkipClaimed pass this canister by. Chunks have no claim
  // to set.
  if (ICargoCanister* canister = winner.GetInterface<ICargoCanister>()) canister->SetClaimant(own);
  if (tactics_ != nullptr) {
    if (attack) {
      tactics_->SetAttackParameters(1.0f, own, winner, 0, false);
    } else {
      oVector4 there;
      LivePositionOf(winner, &there);
      oMatrix33 facing;
      // Just the rotation is set, facing along the line to the object. The translation stays zero,
      // so the ship flies to the object itself and not to a point beside it.
      facing.SetBasisFromZ(ClearW(there - here));
      oMatrix44 offset = oMatrix44::Identity();
      for (int r = 0; r < 3; ++r) offset.rows[r] = facing.rows[r];
      tactics_->SetFormationParameters(2.0f, 0.0f, -1.0f, own, winner, offset, false, false, false);
    }
  }
  // Tells Update that the object is under an attack order, so its disappearance has to be handled
  // there.
  collecting_ = attack;
  near_ = 0.0f;
  if (const PilotResponse* response = RecordResponse(*this, 12)) pilot_->Respond(*response);
  // Notes that the default state is owed if the object vanishes before Finish is reached.
  resume_ = true;
}

// Handles at most one object at a time: a live pickup is followed to its end before the choice of
// another is considered.
bool AIScoopCargo::Update(float dt) {
  if (pilot_ == nullptr) return false;
  // An attacked object has gone, or Finish has already cleared it. The pilot leaves the attack,
  // and resume_ is cleared so the default state is not entered again further down.
  if (collecting_ && !pickup_.IsLive()) {
    pickup_ = GameObjectHandle();
    if (tracker_ != nullptr) tracker_->SetTargetObject(GameObjectHandle());
    pick_ = -1.0f;
    collecting_ = false;
    pilot_->EnterDefaultState();
    resume_ = false;
  }
  if (pickup_.IsLive()) {
    oVector4 here, there;
    // An object without a position cannot be reached and is given up. If the own ship has none,
    // the pickup is kept and tried again at the next update.
    if (!LivePositionOf(pickup_, &there)) {
      givenUp_.Append(pickup_);
      Finish();
      return false;
    }
    if (!LivePositionOf(pilot_->ShipRef(), &here)) return false;
    const float distance = Length3f(there - here);
    if (distance < kScoopDistance) {
      if (control_ != nullptr) control_->cargoScoopLowered = true;
      // Counts the time spent within kScoopDistance since the object was chosen; moving out of
      // range pauses the count without resetting it.
      near_ += dt;
      const IShipPhysics* physics = OwnerService<IShipPhysics>(Owner());
      // Without physics the radius is 0, no distance is below it, and the pickup ends by running
      // out of time.
      const float radius = physics != nullptr ? physics->GetBoundingRadius().x() : 0.0f;
      // Tested before the distance, so once the time is up the object is given up even if it has
      // just come close enough.
      if (near_ > kGiveUpTime) {
        givenUp_.Append(pickup_);
        Finish();
      } else if (distance < kTakeFactor * radius) {
        Take();
      }
    }
    return false;
  }
  // The ship is busy with another target, so no cargo is chosen until that target is cleared.
  if (tracker_ != nullptr && tracker_->GetTargetObject().IsSet()) return false;
  if (resume_) {
    pilot_->EnterDefaultState();
    resume_ = false;
  }
  pick_ -= dt;
  if (!(pick_ < 0.0f)) return false;
  pick_ = kPickInterval;
  // The timer is already reset, so a full hold is asked again once per interval and not at each
  // update.
  if (hold_ != nullptr && hold_->IsFull()) return false;
  Choose();
  return false;
}
