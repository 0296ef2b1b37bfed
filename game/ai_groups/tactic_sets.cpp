/*
 * Keeps the duties an AI ship can fly, as one list of duty objects per container, each entry keyed
 * by a member handle. A networked setter packs its arguments into a DutyCall; Send routes it to
 * the authority, where RunCall gives it to parameters_, and the Hand methods turn the held
 * parameters into duties bound to this ship. Player control, dummy and flyby duties are set
 * locally without a call. Before that, readiness must read the ship's item record, wait for the
 * listed and shared item data, and deliver their resources to the catalogue once. Authority
 * changes empty the containers, and TransferCalls rebuilds setter calls from the live duties for
 * another machine.
 */
#include "game/ai_groups/tactic_sets.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "engine/replication/remote_method.h"
#include "galaxy/systems/body_frame_location.h"
#include "game/ai_groups/duty_map_variable.h"
#include "game/ai_pilots/attack_duty.h"
#include "game/ai_pilots/cruise_duty.h"
#include "game/ai_pilots/docking_duties.h"
#include "game/ai_pilots/duty.h"
#include "game/ai_pilots/mining_duty.h"
#include "game/ai_pilots/reaction_duty.h"
#include "game/ai_pilots/simple_duties.h"
#include "game/interfaces/situation_assessment.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"
#include "game/items/item_load_waits.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/bit_stream.h"

namespace tactic_sets_detail {

// One of the twenty remote methods: its arguments in the duty call's wire
// form, run by the component here or passed on to the authority.
class DutyCallMethod final : public RemoteMethodHandler {
 public:
  // The method is kept because an incoming stream is decoded by it; the owner is a borrowed
  // pointer to the component that made this handler.
  DutyCallMethod(oNetObject* object, DutyMethod method, TacticSets* owner)
      : RemoteMethodHandler(object, 0, kRouteAuthority), method_(method), owner_(owner) {}

  // Letters to the route's machines; true when the call runs here too.
  bool Call(const DutyCall& call) const {
    return Dispatch([&](oBitStream& out) { DutyParameters::WriteCall(call, out); });
  }
  // Goes to one named machine instead of along the route, and never runs the call here. Transfer
  // uses it to hand over existing duties.
  void SendTo(const oNet2::MachineHandle& machine, const DutyCall& call) const {
    SendCall(machine, true, [&](oBitStream& out) { DutyParameters::WriteCall(call, out); });
  }

  // Decodes the whole call before deciding where it runs, so a call that cannot be read is
  // reported and dropped here and is never forwarded.
  void Invoke(ReplicationReader& reader, bool toAny) override {
    DutyCall call;
    if (const char* reason = DutyParameters::ReadCall(method_, static_cast<oBitStream&>(reader), &call)) {
      owner_->ReportDroppedCall(reason);
      return;
    }
    // Tested after decoding, when the reader should stand at the end of the arguments. On failure
    // the call is neither run nor passed on.
    if (!CheckReadEnd(reader)) return;
    if (toAny || RunsLocally()) {
      owner_->RunCall(call);
      return;
    }
    // The stream has been consumed by now, so the forwarded call is written anew from the decoded
    // one.
    Forward(reader, [&](oBitStream& out) { DutyParameters::WriteCall(call, out); });
  }

 private:
  DutyMethod method_;
  TacticSets* owner_;
};

// Relies on the attack containers standing consecutively in the enum: slot 2 gives kAttack0Duties
// + 2. There is no range check here, so callers must keep the slot below kSlots.
TacticSets::Container AttackContainer(uint32_t slot) {
  return static_cast<TacticSets::Container>(TacticSets::kAttack0Duties + slot);
}

// Any offer value other than these two leaves the duty's registration as it stands, so new
// parameters can be handed over without changing whether the duty is offered.
void Offer(Duty* duty, DutyOffer offer) {
  if (offer == DutyOffer::kOffer) duty->Register();
  if (offer == DutyOffer::kWithdraw) duty->Unregister();
}

// The ship's services a member's duties need, found on its object.
template <class D>
void Bind(D* duty, GameObject* ship) {
  // Without a ship the duty stays unbound. Otherwise the branch is chosen at compile time: the
  // four exact types first, then anything derived from StationDuty, then any duty whose BindShip
  // takes a plain DutyShip. A type that fits none of them gets no binding.
  if (ship == nullptr) return;
  if constexpr (std::is_same_v<D, AttackDuty>) {
    duty->BindShip(DutyShipOf(ship), AttackShipOf(ship));
  } else if constexpr (std::is_same_v<D, CruiseDuty>) {
    duty->BindShip(DutyShipOf(ship), CruiseShipOf(ship));
  } else if constexpr (std::is_same_v<D, MiningDuty>) {
    duty->BindShip(DutyShipOf(ship), MiningShipOf(ship));
  } else if constexpr (std::is_same_v<D, ReactionDuty>) {
    ReactionShip reaction;
    // Targeting may sit on the ship or on an object above it, so the search goes upwards. The
    // situation and hull interfaces below are looked up on the ship itself.
    GameObject* holder = GameObject::FindUpwardsWithInterface(ship, InterfaceIdFor<ITargetCalculation>());
    if (holder != nullptr) {
      auto* targeting = static_cast<ITargetCalculation*>(holder->LookupInterface(InterfaceIdFor<ITargetCalculation>()));
      reaction.combat = targeting->GetTargetState(1);
    }
    reaction.situation =
        static_cast<ISituationAssessment*>(ship->LookupInterface(InterfaceIdFor<ISituationAssessment>()));
    reaction.own = ship->Handle();
    // The class value keeps its default when the object is no space ship or its item has no
    // readable AI record.
    if (const auto* hull = static_cast<const ISpaceShip*>(ship->LookupInterface(InterfaceIdFor<ISpaceShip>()))) {
      ShipAIRecord record;
      if (ShipAIRecord::Read(hull->GetShipItem(), &record)) reaction.classValue = record.classValue;
    }
    duty->BindShip(DutyShipOf(ship), reaction);
  } else if constexpr (std::is_base_of_v<StationDuty, D>) {
    duty->BindShip(DutyShipOf(ship), DockingShipOf(ship));
  } else if constexpr (requires { duty->BindShip(DutyShip{}); }) {
    duty->BindShip(DutyShipOf(ship));
  }
}

// FleeDuty's constructor takes a second argument, passed as null here; every other duty type is
// built from the unit alone.
template <class D>
D* Make(IUnitController* unit) {
  if constexpr (std::is_same_v<D, FleeDuty>) {
    return new D(unit, nullptr);
  } else {
    return new D(unit);
  }
}

}  // namespace tactic_sets_detail

namespace tsd = tactic_sets_detail;

// ShipAIRecord -----------------------------------------------------------------

bool ShipAIRecord::Read(const ItemHandle& item, ShipAIRecord* out) {
  // The record is a run of words: class value, name count, that many text references, then up to
  // three optional words. With a count of 2 and 6 words in all, the names are words 2 and 3, the
  // combat style is word 4, the base threat is word 5, and the second rating keeps its default.
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  const uint32_t words = item.GetDefinitionRecordWords(kDefinitionWord);
  if (record == nullptr || words < 2) return false;
  const uint32_t count = record[1];
  // The sum is widened to 64 bits because a count of 4294967295 plus 2 would wrap to 1 in 32 bits
  // and pass the test, sending the loop far beyond the record.
  if (uint64_t{count} + 2u > words) return false;
  const ResourceArena* arena = ResourceArena::Get();
  // Filled as a local and moved out at the end, so the caller's record is untouched when this
  // returns false.
  ShipAIRecord read;
  read.classValue = record[0];
  for (uint32_t i = 0; i < count; ++i) {
    // A zero reference, an absent arena or an unresolved text all end as null, and one such name
    // rejects the whole record rather than shortening the list.
    const char* text = arena != nullptr && record[2 + i] != 0 ? arena->TextAt(record[2 + i]) : nullptr;
    if (text == nullptr) return false;
    read.tacticSets.Append(oStringA(text));
  }
  // The first word after the names. The count check above guarantees it is at most the word count,
  // and each optional word is read only if the record reaches it.
  const uint32_t after = 2 + count;
  if (after < words) read.combatStyle = static_cast<int32_t>(record[after]);
  if (after + 1 < words) read.baseThreat = record[after + 1];
  if (after + 2 < words) read.secondRating = record[after + 2];
  *out = std::move(read);
  return true;
}

// Construction and hooks -------------------------------------------------------

TacticSets::TacticSets(GameObject* owner, const void* data) : ComponentBase(owner, data), parameters_(this) {}

// Duties are destroyed explicitly, flybys included, so that they are gone before the parameters
// are cleared and while the component's other members still exist.
TacticSets::~TacticSets() {
  EmptyContainers(true);
  parameters_.ClearAll();
}

void TacticSets::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITacticSets>(registry, this, clearing);
  RegisterInterface<ITacticCatalogue>(registry, this, clearing);
}

// The dispatcher is kept because later changes are marked through it. If it has no net object, no
// handlers are made; Send and Transfer both test for that case.
void TacticSets::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher_ = &dispatcher;
  if (oNetObject* object = dispatcher.Object()) {
    for (uint32_t i = 0; i < kDutyMethodCount; ++i) {
      // The array index equals the DutyMethod value, which is how Send and Transfer find the
      // handler for a call.
      methods_[i] = new tsd::DutyCallMethod(object, static_cast<DutyMethod>(i), this);
      object->AddRemoteHandler(methods_[i]);
    }
  }
  // Each duty kind replicates as its own variable, so a change to one kind can be marked without
  // the others. GatherChangesAsAuthority finds it again by the address of its map.
  for (uint32_t kind = 0; kind < kDutyKindCount; ++kind) {
    dispatcher.AddVariable(MakeDutyMapVariable(&parameters_, static_cast<DutyKind>(kind)));
  }
}

// Caches the authority flag and the unit that new duties are built with. Without an item database
// it stops early, leaving the shared item and the ship's record unread.
void TacticSets::OnAttached() {
  authority_ = GetOwnerHandle().HasLocalAuthority();
  unit_ = LookupInterface<IUnitController>();
  const IItemDatabase* items = LookupInterface<IItemDatabase>();
  if (items == nullptr) return;
  sharedItem_ = items->FindItem(kSharedItemName);
  // Entry is read only for an item that was found; an unknown shared item leaves sharedData_ as it
  // was, and ReadinessPhase2 then names the item in its waiting reason.
  if (!sharedItem_.IsEmpty()) sharedData_ = ItemDataRef(sharedItem_.Entry()->dataUnit);
  // The ship's item may not be known yet at attachment, so a failed read is remembered and tried
  // again by ReadinessPhase2.
  recordPending_ = !ReadShipRecord(*items);
}

// False means one thing: there is a ship but its item is still empty, so try again later. An
// unreadable record counts as read and falls back to defaults, and with no ship at all the record
// already held is used.
bool TacticSets::ReadShipRecord(const IItemDatabase& items) {
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  if (ship != nullptr && ship->GetShipItem().IsEmpty()) return false;
  if (ship != nullptr && !ShipAIRecord::Read(ship->GetShipItem(), &aiRecord_)) aiRecord_ = ShipAIRecord();
  // Emptied first, so a repeated read replaces the list instead of adding the same items twice.
  listed_.clear();
  for (uint32_t i = 0; i < aiRecord_.tacticSets.Count(); ++i) {
    const char* name = aiRecord_.tacticSets[i].Text();
    const ItemHandle item = items.FindItem(name);
    // A name without an item is logged and skipped. It adds no entry to listed_, so it cannot hold
    // up readiness.
    if (item.IsEmpty()) {
      ObjectLogFormat(0, "TacticSets: no item '%s' for the ship's tactic sets", name);
      continue;
    }
    listed_.push_back({item, ItemDataRef(item.Entry()->dataUnit)});
  }
  // Must happen before any resources are delivered, because the catalogue takes a tactic set only
  // if its name is in this list. Names without an item are passed on too, as a set of that name
  // may arrive from another item.
  catalogue_.SetListedNames(aiRecord_.tacticSets);
  return true;
}

// May be asked repeatedly until it returns true. delivered_ makes later calls return at once, so
// the catalogue never receives the same resources twice from here.
bool TacticSets::ReadinessPhase2(ReadinessReporter& reporter) {
  if (delivered_) return true;
  if (recordPending_) {
    const IItemDatabase* items = LookupInterface<IItemDatabase>();
    // Covers both a missing database and a ship item that is still empty; nothing further is
    // checked until the record has been read, since listed_ depends on it.
    if (items == nullptr || !ReadShipRecord(*items)) return reporter.AddReasonText("Waiting for the ship's item");
    recordPending_ = false;
  }
  // The loop does not stop at the first unloaded item, so one pass reports every wait, including
  // the shared item's below.
  bool ready = true;
  for (const Listed& listed : listed_) {
    if (listed.data.IsLoaded()) continue;
    reporter.AddReason(DescribeItemDataWait(listed.item, listed.data));
    ready = false;
  }
  if (!sharedData_.IsLoaded()) {
    reporter.AddReason(sharedItem_.IsEmpty() ? oStringA::FromFormat("Waiting for ItemData %s", kSharedItemName)
                                             : DescribeItemDataWait(sharedItem_, sharedData_));
    return false;
  }
  if (!ready) return false;
  // Nothing is delivered until everything is loaded. The order matters: the shared item comes
  // last, so its tactic is the one found when a listed item has one of the same name.
  for (const Listed& listed : listed_) listed.data.DeliverResources(&catalogue_);
  sharedData_.DeliverResources(&catalogue_);
  delivered_ = true;
  return true;
}

// Starts the ship with no duties: the unit lets go first, then all containers are emptied, flybys
// included. It never delays readiness.
bool TacticSets::ReadinessPhase4(ReadinessReporter&) {
  ReleaseUnit();
  EmptyContainers(true);
  return true;
}

// The containers were emptied in phase 4, so the authority hands out its held parameters again to
// fill them. Other machines skip this.
void TacticSets::OnActivated() {
  if (authority_) parameters_.Distribute();
}

// Duties are withdrawn but not destroyed; their entries and settings stay in the containers.
void TacticSets::OnDeactivated() {
  for (auto& container : duties_) {
    for (Entry& entry : container) entry.duty->Unregister();
  }
}

// Flush runs even without a dispatcher. Its result has one bit per duty kind, so if the bits of
// two kinds are set, exactly those two map variables are marked as changed.
void TacticSets::GatherChangesAsAuthority() {
  const uint32_t changed = parameters_.Flush();
  if (dispatcher_ == nullptr) return;
  for (uint32_t kind = 0; kind < kDutyKindCount; ++kind) {
    if (changed & DutyChangeBit(static_cast<DutyKind>(kind))) {
      dispatcher_->MarkChanged(parameters_.MapAddress(static_cast<DutyKind>(kind)));
    }
  }
}

void TacticSets::OnAuthorityGained() {
  authority_ = true;
  // Before the object is fully live only the flag is set; OnActivated does the distribution later,
  // on the strength of that flag.
  if (OwnerState() != DutyParameters::kStateFullyLive) return;
  // Existing duties are discarded and rebuilt from the parameters, so none is left from the time
  // before this machine had authority. Flybys are kept.
  ReleaseUnit();
  EmptyContainers(false);
  parameters_.Distribute();
}

// Unlike gaining authority, this clears duties in any object state. Nothing is rebuilt, since the
// authority now flies the ship.
void TacticSets::OnAuthorityLost() {
  authority_ = false;
  ReleaseUnit();
  EmptyContainers(false);
}

// Called before duties are freed in the phase 4, authority and local clear paths, so that the unit
// is not left holding a duty about to be destroyed. Does nothing if the ship has no unit.
void TacticSets::ReleaseUnit() {
  if (unit_ != nullptr) unit_->ReleaseControl(nullptr);
}

void TacticSets::ReportDroppedCall(const char* reason) { parameters_.ReportDropped("duty call", reason); }

// Containers ---------------------------------------------------------------------

Duty* TacticSets::DutyOf(Container container, const GameObjectHandle& member) const {
  // Returns a borrowed pointer, valid until the entry is erased or the container emptied; null for
  // an unknown member or a container out of range.
  if (container >= kContainerCount) return nullptr;
  for (const Entry& entry : duties_[container]) {
    if (entry.member == member) return entry.duty.get();
  }
  return nullptr;
}

// Looks before it adds, which keeps each member to one duty per container. The cast of a held duty
// is unchecked, so every caller must use a container with the same duty type each time.
template <class D>
D* TacticSets::GetOrCreate(Container container, const GameObjectHandle& member) {
  if (Duty* held = DutyOf(container, member)) return static_cast<D*>(held);
  D* duty = tsd::Make<D>(unit_);
  // A duty flies the ship that carries these tactic sets: its references
  // are bound there, whatever the member key (the group's object, or none).
  tsd::Bind(duty, GetOwner());
  // From here the container owns the duty; callers use the returned pointer only to set values.
  duties_[container].push_back({member, std::unique_ptr<Duty>(duty)});
  return duty;
}

// Removes the member's single entry; an unknown member is no error.
void TacticSets::Erase(Container container, const GameObjectHandle& member) {
  auto& entries = duties_[container];
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].member != member) continue;
    // The duty is moved out and its entry removed before it is destroyed, so anything its
    // destructor does that reaches back here finds a list without it.
    std::unique_ptr<Duty> duty = std::move(entries[i].duty);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    duty.reset();
    return;
  }
}

// With all false, flybys survive: they are set directly on this machine, and no parameters exist
// from which to rebuild them. Dummy duties are also set directly but go with the rest.
void TacticSets::EmptyContainers(bool all) {
  for (uint32_t c = 0; c < kContainerCount; ++c) {
    if (!all && c == kFlybyDuties) continue;
    // Swapped into a local before clearing, so the container already reads as empty while the
    // duties are being destroyed.
    std::vector<Entry> entries;
    entries.swap(duties_[c]);
    entries.clear();
  }
}

// DutyParameterHost ----------------------------------------------------------------

int32_t TacticSets::OwnerState() const { return GetOwnerHandle().GetState(); }

void TacticSets::MarkOwnerDirty() {
  // The dispatcher is null until RegisterVariables has run, and a mark before then is simply
  // dropped.
  if (dispatcher_ != nullptr) dispatcher_->MarkDirty();
}

void TacticSets::HandDocking(DutyKind kind, const GameObjectHandle& member,
                             const ParametersForDutiesForGroup_Docking& v, bool disabled) {
  // Any kind other than kDocking is taken as a launch. In both branches the state is set last,
  // after the member, target, weight and parameters it goes with.
  if (kind == DutyKind::kDocking) {
    DockingDuty* duty = GetOrCreate<DockingDuty>(kDockingDuties, member);
    // The callback captures this component. That holds because the container owns the duty and the
    // destructor empties the containers before the component goes.
    duty->SetDirtyMark([this] { MarkOwnerDirty(); });
    duty->SetMember(member, disabled);
    duty->SetDockTarget(v.target, disabled);
    duty->SetWeight(v.weight);
    duty->ApplyParameters(disabled);
    duty->SetDockingState(static_cast<int32_t>(v.stage), disabled);
    return;
  }
  LaunchDuty* duty = GetOrCreate<LaunchDuty>(kLaunchDuties, member);
  duty->SetMember(member, disabled);
  duty->SetLaunchTarget(v.target, disabled);
  duty->SetWeight(v.weight);
  duty->ApplyParameters(disabled);
  duty->SetLaunchState(static_cast<int32_t>(v.stage), disabled);
}

void TacticSets::HandFormation(const GameObjectHandle& member, const ParametersForDutiesForGroup_Formation& v,
                               bool disabled) {
  FormationDuty* duty = GetOrCreate<FormationDuty>(kFormationDuties, member);
  duty->SetReferenceObject(v.referenceObject, disabled);
  duty->offset = v.offset;
  duty->SetWeight(v.weight);
  duty->referenceDistance = v.referenceDistance;
  duty->alignToTarget = v.alignToTarget;
  duty->holdDistance = v.holdDistance;
  // A running duty picks its hold state again, because alignment and hold distance have just
  // changed. It must come after those assignments; a duty that is not running needs no new choice
  // here.
  if (duty->IsRunning()) duty->SelectHoldState();
  duty->speed = v.speed;
  // The speed factor is worked out from the new speed, so the update follows the assignment.
  duty->UpdateSpeedFactor();
}

void TacticSets::HandAttack(const GameObjectHandle& member, uint32_t slot, const GameObjectHandle& target, float weight,
                            bool disabled) {
  // Rejects a bad slot before AttackContainer turns it into an index, which would otherwise name
  // another kind's container or run past the array.
  if (slot >= ParametersForDutiesForGroup_Attack::kSlots) return;
  AttackDuty* duty = GetOrCreate<AttackDuty>(tsd::AttackContainer(slot), member);
  duty->SetTarget(target, disabled);
  duty->SetWeight(weight);
}

void TacticSets::HandWingman(const GameObjectHandle& member, const ParametersForDutiesForGroup_Wingman& v,
                             bool disabled) {
  WingmanDuty* duty = GetOrCreate<WingmanDuty>(kWingmanDuties, member);
  duty->SetLeader(v.leader, disabled);
  duty->SetWeight(v.weight);
}

void TacticSets::HandPatrol(const GameObjectHandle& member, const ParametersForDutiesForGroup_Patrol& v,
                            DutyOffer offer) {
  PatrolDuty* duty = GetOrCreate<PatrolDuty>(kPatrolDuties, member);
  duty->reference = v.referenceObject;
  duty->offset = v.offset;
  duty->radii[0] = v.patrolRadii[0];
  duty->radii[1] = v.patrolRadii[1];
  // The record carries three components; the fourth is filled with zero. The flee direction below
  // is widened the same way.
  duty->patrolVector = oVector4(v.patrolVector[0], v.patrolVector[1], v.patrolVector[2], 0.0f);
  duty->rate = v.patrolRate;
  duty->SetWeight(v.weight);
  tsd::Offer(duty, offer);
  duty->points = v.points;
  // The count is held apart from the array and must be set along with it, or the two would
  // disagree after a shorter list arrives.
  duty->pointCount = v.points.Count();
  duty->phaseDivisor = v.patrolPhaseDivisor;
}

void TacticSets::HandFlee(const GameObjectHandle& member, const ParametersForDutiesForGroup_Flee& v, DutyOffer offer) {
  FleeDuty* duty = GetOrCreate<FleeDuty>(kFleeDuties, member);
  duty->SetWeight(v.weight);
  tsd::Offer(duty, offer);
  duty->away = oVector4(v.away[0], v.away[1], v.away[2], 0.0f);
}

void TacticSets::HandReact(const GameObjectHandle& member, float weight, DutyOffer offer, const float* reaction) {
  ReactionDuty* duty = GetOrCreate<ReactionDuty>(kReactionDuties, member);
  duty->SetWeight(weight);
  tsd::Offer(duty, offer);
  // A null pointer means no new value: the weight and offer still change, but an existing duty
  // keeps its earlier reaction value.
  if (reaction != nullptr) duty->reactionValue = *reaction;
}

void TacticSets::HandMining(const GameObjectHandle& member, const ParametersForDutiesForGroup_Mining& v,
                            DutyOffer offer, bool) {
  // The two mining values travel with the record; the mining duty reads
  // neither.
  MiningDuty* duty = GetOrCreate<MiningDuty>(kMiningDuties, member);
  duty->SetWeight(v.weight);
  tsd::Offer(duty, offer);
}

void TacticSets::HandCruise(const GameObjectHandle& member, const ParametersForDutiesForGroup_Cruise& v,
                            DutyOffer offer) {
  CruiseDuty* duty = GetOrCreate<CruiseDuty>(kCruiseDuties, member);
  duty->SetWeight(v.weight);
  tsd::Offer(duty, offer);
  // The transform's first three rows are the orientation and its fourth row is the position. A
  // fourth row starting 10, 20, 30 becomes the position 10, 20, 30, 0. TransferCalls does the
  // reverse, so the two must change together.
  BodyFrameLocation destination;
  destination.bodyAddress = v.destination.frameKey;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) destination.orientation[r][c] = v.destination.transform.rows[r][c];
    destination.orientation[r][3] = 0.0;
    destination.position[r] = v.destination.transform.rows[3][r];
  }
  destination.position[3] = 0.0;
  duty->destination = destination;
  duty->cruiseDistance = v.cruiseDistance;
  duty->destinationObject = v.target;
  duty->exitFlag = v.cruiseFlag;
}

void TacticSets::HandPlayerControl(const GameObjectHandle& member, float weight, DutyOffer offer) {
  PlayerControlDuty* duty = GetOrCreate<PlayerControlDuty>(kPlayerControlDuties, member);
  duty->SetWeight(weight);
  tsd::Offer(duty, offer);
}

// The slot matters for attacks alone, where one out of range is ignored. Erasing a duty the member
// does not have does nothing, so repeated clears are harmless.
void TacticSets::EraseDuty(DutyKind kind, const GameObjectHandle& member, uint32_t slot) {
  switch (kind) {
    case DutyKind::kDocking:
      return Erase(kDockingDuties, member);
    case DutyKind::kLaunch:
      return Erase(kLaunchDuties, member);
    case DutyKind::kFormation:
      return Erase(kFormationDuties, member);
    case DutyKind::kAttack:
      if (slot < ParametersForDutiesForGroup_Attack::kSlots) Erase(tsd::AttackContainer(slot), member);
      return;
    case DutyKind::kWingman:
      return Erase(kWingmanDuties, member);
    case DutyKind::kPatrol:
      return Erase(kPatrolDuties, member);
    case DutyKind::kFlee:
      return Erase(kFleeDuties, member);
    case DutyKind::kReact:
      return Erase(kReactionDuties, member);
    case DutyKind::kMining:
      return Erase(kMiningDuties, member);
    case DutyKind::kCruise:
      return Erase(kCruiseDuties, member);
  }
}

// Calls ------------------------------------------------------------------------------

void TacticSets::Send(const DutyCall& call) {
  const tsd::DutyCallMethod* method = methods_[static_cast<uint32_t>(call.method)];
  // The handler both sends the call and tells whether it also runs here. Without handlers there is
  // nowhere to send it, so it runs if this machine has authority and is otherwise dropped.
  const bool here = method != nullptr ? method->Call(call) : GetOwnerHandle().HasLocalAuthority();
  if (here) RunCall(call);
}

void TacticSets::RunCall(const DutyCall& call) { parameters_.RunCall(call); }

namespace {

// Fields not set here keep their defaults. A clear call needs no more than the method and the
// member, plus the slot for an attack.
DutyCall MakeCall(DutyMethod method, const GameObjectHandle& member) {
  DutyCall call;
  call.method = method;
  call.member = member;
  return call;
}

// A setter's call: its weight and whether the duty is disabled.
DutyCall MakeSetCall(DutyMethod method, const GameObjectHandle& member, float weight, bool disabled) {
  DutyCall call = MakeCall(method, member);
  call.weight = weight;
  call.disabled = disabled;
  return call;
}

}  // namespace

void TacticSets::SetLaunchParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                                     uint32_t stage, bool disabled) {
  // Only builds and sends the call, like the other setters of this group; no duty changes until
  // the call runs, which may be on another machine.
  DutyCall call = MakeSetCall(DutyMethod::kSetLaunch, member, weight, disabled);
  call.target = target;
  call.stageOrSlot = stage;
  Send(call);
}

void TacticSets::ClearLaunchParameters(const GameObjectHandle& member) {
  Send(MakeCall(DutyMethod::kClearLaunch, member));
}

void TacticSets::SetDockingParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                                      uint32_t stage, bool disabled) {
  DutyCall call = MakeSetCall(DutyMethod::kSetDocking, member, weight, disabled);
  call.target = target;
  call.stageOrSlot = stage;
  Send(call);
}

void TacticSets::ClearDockingParameters(const GameObjectHandle& member) {
  Send(MakeCall(DutyMethod::kClearDocking, member));
}

void TacticSets::SetFormationParameters(float weight, float referenceDistance, float speed,
                                        const GameObjectHandle& member, const GameObjectHandle& referenceObject,
                                        const oMatrix44& offset, bool alignToTarget, bool holdDistance, bool disabled) {
  // The weight goes into both the call and the formation record, and TransferCalls fills both too.
  // The patrol and cruise setters follow the same rule.
  DutyCall call = MakeSetCall(DutyMethod::kSetFormation, member, weight, disabled);
  call.formation.referenceObject = referenceObject;
  call.formation.offset = offset;
  call.formation.weight = weight;
  call.formation.referenceDistance = referenceDistance;
  call.formation.alignToTarget = alignToTarget;
  call.formation.holdDistance = holdDistance;
  call.formation.speed = speed;
  Send(call);
}

void TacticSets::ClearFormationParameters(const GameObjectHandle& member) {
  Send(MakeCall(DutyMethod::kClearFormation, member));
}

void TacticSets::SetAttackParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                                     int32_t attackSlot, bool disabled) {
  DutyCall call = MakeSetCall(DutyMethod::kSetAttack, member, weight, disabled);
  call.target = target;
  // A negative slot becomes a very large number: -1 turns into 4294967295, which is outside the
  // range HandAttack accepts.
  call.stageOrSlot = static_cast<uint32_t>(attackSlot);
  Send(call);
}

void TacticSets::ClearAttackSlot(const GameObjectHandle& member, uint32_t slot) {
  DutyCall call = MakeCall(DutyMethod::kClearAttackSlot, member);
  call.stageOrSlot = slot;
  Send(call);
}

void TacticSets::SetWingmanParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& leader,
                                      bool disabled) {
  DutyCall call = MakeSetCall(DutyMethod::kSetWingman, member, weight, disabled);
  call.target = leader;
  Send(call);
}

void TacticSets::ClearWingmanParameters(const GameObjectHandle& member) {
  Send(MakeCall(DutyMethod::kClearWingman, member));
}

void TacticSets::SetPatrolParameters(const float radii[2], oVector4 patrolVector, float rate,
                                     const GameObjectHandle& member, const GameObjectHandle& referenceObject,
                                     const oMatrix44& offset, float weight, const PatrolPoint* points,
                                     uint32_t pointCount, float phaseDivisor, bool disabled) {
  // The caller must supply two radii. The vector's fourth component is not sent, and HandPatrol
  // puts zero in its place.
  DutyCall call = MakeSetCall(DutyMethod::kSetPatrol, member, weight, disabled);
  ParametersForDutiesForGroup_Patrol& p = call.patrol;
  p.referenceObject = referenceObject;
  p.offset = offset;
  p.patrolRadii[0] = radii[0];
  p.patrolRadii[1] = radii[1];
  p.patrolVector[0] = patrolVector.x();
  p.patrolVector[1] = patrolVector.y();
  p.patrolVector[2] = patrolVector.z();
  p.patrolRate = rate;
  p.weight = weight;
  // The points are copied into the call, so the caller's array need not outlive this function. A
  // null array gives an empty list whatever the count says.
  for (uint32_t i = 0; points != nullptr && i < pointCount; ++i) p.points.Append(points[i]);
  p.patrolPhaseDivisor = phaseDivisor;
  Send(call);
}

void TacticSets::ClearPatrolParameters(const GameObjectHandle& member) {
  Send(MakeCall(DutyMethod::kClearPatrol, member));
}

void TacticSets::SetFleeParameters(float weight, const float away[3], const GameObjectHandle& member, bool disabled) {
  DutyCall call = MakeSetCall(DutyMethod::kSetFlee, member, weight, disabled);
  // The size is taken from the call's array, because the parameter is really a pointer and its own
  // size would be wrong. The caller must supply three floats.
  std::memcpy(call.away, away, sizeof call.away);
  Send(call);
}

void TacticSets::ClearFleeParameters(const GameObjectHandle& member) { Send(MakeCall(DutyMethod::kClearFlee, member)); }

void TacticSets::SetReactParameters(float weight, float reaction, const GameObjectHandle& member, bool disabled) {
  DutyCall call = MakeSetCall(DutyMethod::kSetReact, member, weight, disabled);
  call.reaction = reaction;
  Send(call);
}

void TacticSets::ClearReactParameters(const GameObjectHandle& member) {
  Send(MakeCall(DutyMethod::kClearReact, member));
}

void TacticSets::SetMiningParameters(float weight, float valueA, float valueB, const GameObjectHandle& member,
                                     bool disabled) {
  DutyCall call = MakeSetCall(DutyMethod::kSetMining, member, weight, disabled);
  call.miningValueA = valueA;
  call.miningValueB = valueB;
  Send(call);
}

void TacticSets::ClearMiningParameters(const GameObjectHandle& member) {
  Send(MakeCall(DutyMethod::kClearMining, member));
}

void TacticSets::SetCruiseParameters(float weight, const GameObjectHandle& member, uint64_t frameKey,
                                     const double destination[4][4], double cruiseDistance,
                                     const GameObjectHandle& target, bool cruiseFlag, bool disabled) {
  DutyCall call = MakeSetCall(DutyMethod::kSetCruise, member, weight, disabled);
  ParametersForDutiesForGroup_Cruise& c = call.cruise;
  c.weight = weight;
  c.cruiseDistance = cruiseDistance;
  c.destination.frameKey = frameKey;
  // All sixteen values are copied into the record, though HandCruise later reads only the first
  // three columns.
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) c.destination.transform.rows[r][k] = destination[r][k];
  }
  c.target = target;
  c.cruiseFlag = cruiseFlag;
  Send(call);
}

void TacticSets::ClearCruiseParameters(const GameObjectHandle& member) {
  Send(MakeCall(DutyMethod::kClearCruise, member));
}

// Local operations ----------------------------------------------------------------------

void TacticSets::SetPlayerControlWeight(float weight, const GameObjectHandle& member) {
  // No call is sent: the weight goes straight to this machine's parameters.
  parameters_.SetPlayerControlWeight(weight, member);
}

void TacticSets::ClearPlayerControl(const GameObjectHandle& member) {
  // Does nothing while the object is not replicated. Otherwise the unit lets go before the duty is
  // erased, whether or not this member has one.
  if (OwnerState() == DutyParameters::kStateNotReplicated) return;
  ReleaseUnit();
  Erase(kPlayerControlDuties, member);
}

void TacticSets::SetDummyWeight(float weight, const GameObjectHandle& member) {
  DummyDuty* duty = GetOrCreate<DummyDuty>(kDummyDuties, member);
  duty->SetWeight(weight);
  // A positive weight offers the duty; zero, a negative weight or not-a-number withdraws it. A
  // withdrawn duty stays in its container until ClearDummy or a general emptying removes it.
  tsd::Offer(duty, weight > 0.0f ? DutyOffer::kOffer : DutyOffer::kWithdraw);
}

void TacticSets::ClearDummy(const GameObjectHandle& member) {
  ReleaseUnit();
  Erase(kDummyDuties, member);
}

void TacticSets::SetFlybyParameters(float throttleFactor, const GameObjectHandle& member, const oMatrix44& path,
                                    const PatrolPoint* points, uint32_t pointCount) {
  // Acts on this machine alone and keeps no parameters, so the duty object is the sole record of
  // the flyby. Authority changes therefore leave it in place.
  FlybyDuty* duty = GetOrCreate<FlybyDuty>(kFlybyDuties, member);
  duty->path = path;
  duty->throttle = throttleFactor;
  duty->Register();
  // Cleared first so that a second call for the same member replaces the points rather than
  // extending them. A null array leaves the list empty.
  duty->points.Clear();
  for (uint32_t i = 0; points != nullptr && i < pointCount; ++i) duty->points.Append(points[i]);
}

bool TacticSets::IsAttacking(const GameObjectHandle& member) const { return parameters_.IsAttacking(member); }

// State transfer -------------------------------------------------------------------------

std::vector<DutyCall> TacticSets::TransferCalls() const {
  // Builds from each duty the setter call that would recreate it, so the receiver needs no special
  // path. Player control, dummy and flyby duties have no such call and are left out.
  std::vector<DutyCall> calls;
  auto notOffered = [](const Duty& duty) { return !duty.IsRegistered(); };  // the flag: not offered now
  // Docking and launch share everything but the type that holds their state, so the container
  // decides which cast is used. It is correct only while each container holds its own duty type.
  const auto station = [&](Container container, DutyMethod method) {
    for (const Entry& e : duties_[container]) {
      const auto& duty = static_cast<const StationDuty&>(*e.duty);
      DutyCall call = MakeCall(method, e.member);
      call.target = duty.TargetHandle();
      call.weight = duty.Weight();
      call.stageOrSlot =
          static_cast<uint32_t>(container == kDockingDuties ? static_cast<const DockingDuty&>(duty).GetState()
                                                            : static_cast<const LaunchDuty&>(duty).GetState());
      call.disabled = notOffered(duty);
      calls.push_back(call);
    }
  };
  station(kDockingDuties, DutyMethod::kSetDocking);
  station(kLaunchDuties, DutyMethod::kSetLaunch);
  for (uint32_t slot = 0; slot < ParametersForDutiesForGroup_Attack::kSlots; ++slot) {
    for (const Entry& e : duties_[tsd::AttackContainer(slot)]) {
      const auto& duty = static_cast<const AttackDuty&>(*e.duty);
      DutyCall call = MakeCall(DutyMethod::kSetAttack, e.member);
      call.target = duty.Target();
      call.weight = e.duty->Weight();
      // The slot is not stored in the duty; it is known only from the container the duty was found
      // in.
      call.stageOrSlot = slot;
      call.disabled = notOffered(duty);
      calls.push_back(call);
    }
  }
  for (const Entry& e : duties_[kFormationDuties]) {
    const auto& duty = static_cast<const FormationDuty&>(*e.duty);
    DutyCall call = MakeCall(DutyMethod::kSetFormation, e.member);
    call.formation.referenceObject = duty.reference;
    call.formation.offset = duty.offset;
    call.formation.weight = duty.Weight();
    call.formation.referenceDistance = duty.referenceDistance;
    call.formation.alignToTarget = duty.alignToTarget;
    call.formation.holdDistance = duty.holdDistance;
    call.formation.speed = duty.speed;
    call.weight = duty.Weight();
    call.disabled = notOffered(duty);
    calls.push_back(call);
  }
  for (const Entry& e : duties_[kWingmanDuties]) {
    const auto& duty = static_cast<const WingmanDuty&>(*e.duty);
    DutyCall call = MakeCall(DutyMethod::kSetWingman, e.member);
    call.target = duty.Leader();
    call.weight = duty.Weight();
    call.disabled = notOffered(duty);
    calls.push_back(call);
  }
  for (const Entry& e : duties_[kPatrolDuties]) {
    const auto& duty = static_cast<const PatrolDuty&>(*e.duty);
    DutyCall call = MakeCall(DutyMethod::kSetPatrol, e.member);
    ParametersForDutiesForGroup_Patrol& p = call.patrol;
    p.referenceObject = duty.reference;
    p.offset = duty.offset;
    p.patrolRadii[0] = duty.radii[0];
    p.patrolRadii[1] = duty.radii[1];
    p.patrolVector[0] = duty.patrolVector.x();
    p.patrolVector[1] = duty.patrolVector.y();
    p.patrolVector[2] = duty.patrolVector.z();
    p.patrolRate = duty.rate;
    p.weight = duty.Weight();
    p.points = duty.points;
    p.patrolPhaseDivisor = duty.phaseDivisor;
    call.weight = duty.Weight();
    call.disabled = notOffered(duty);
    calls.push_back(call);
  }
  for (const Entry& e : duties_[kFleeDuties]) {
    const auto& duty = static_cast<const FleeDuty&>(*e.duty);
    DutyCall call = MakeCall(DutyMethod::kSetFlee, e.member);
    call.weight = duty.Weight();
    call.away[0] = duty.away.x();
    call.away[1] = duty.away.y();
    call.away[2] = duty.away.z();
    call.disabled = notOffered(duty);
    calls.push_back(call);
  }
  for (const Entry& e : duties_[kReactionDuties]) {
    DutyCall call = MakeCall(DutyMethod::kSetReact, e.member);
    call.weight = e.duty->Weight();
    // The duty's own reaction value is not sent: every transferred react call carries this
    // constant, and the receiver gets it in place of the value held here.
    call.reaction = kTransferredReaction;
    call.disabled = notOffered(*e.duty);
    calls.push_back(call);
  }
  // The duty does not keep the two mining values, so they travel as the call's defaults.
  for (const Entry& e : duties_[kMiningDuties]) {
    DutyCall call = MakeCall(DutyMethod::kSetMining, e.member);
    call.weight = e.duty->Weight();
    call.disabled = notOffered(*e.duty);
    calls.push_back(call);
  }
  for (const Entry& e : duties_[kCruiseDuties]) {
    const auto& duty = static_cast<const CruiseDuty&>(*e.duty);
    DutyCall call = MakeCall(DutyMethod::kSetCruise, e.member);
    ParametersForDutiesForGroup_Cruise& c = call.cruise;
    c.weight = duty.Weight();
    c.cruiseDistance = duty.cruiseDistance;
    c.destination.frameKey = duty.destination.bodyAddress;
    // Writes the three orientation rows and puts the position in the fourth row, the reverse of
    // HandCruise. The fourth column is not set, and HandCruise does not read it.
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) c.destination.transform.rows[r][k] = duty.destination.orientation[r][k];
      c.destination.transform.rows[3][r] = duty.destination.position[r];
    }
    c.target = duty.destinationObject;
    c.cruiseFlag = duty.exitFlag;
    call.weight = duty.Weight();
    call.disabled = notOffered(duty);
    calls.push_back(call);
  }
  return calls;
}

// Sends every rebuilt call straight to the given machine without running it here. Calls whose
// method has no handler are skipped, so without a net object nothing is sent.
void TacticSets::Transfer(const oNet2::MachineHandle& machine) const {
  for (const DutyCall& call : TransferCalls()) {
    if (const tsd::DutyCallMethod* method = methods_[static_cast<uint32_t>(call.method)]) method->SendTo(machine, call);
  }
}
