/*
 * Tracks which faction a ship belongs to and who is hostile to it. A name or a replicated id is
 * resolved into a weakly held faction record, retried from the frame update while it is
 * unresolved, and standings are read from the hostile lists, that record or the pilot's
 * reputation. Hostile acts and declarations are sent through remote methods, or handled locally
 * when the call says so, and end in the hostile lists, whose dirty flags drive the next send.
 * Pruning and decay run on the machine that has authority over the ship.
 */
#include "game/factions/faction_member_component.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/message_dispatcher.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/random_event_services.h"
#include "game/interfaces/reputation.h"

const UpdatePass<FactionMemberComponent, &FactionMemberComponent::slot_, float, &FactionMemberComponent::Update>
    FactionMemberComponent::kPass;

namespace {

// The remote method carries uint32_t arguments, so a float travels as its bit pattern: 1.0f goes
// as 0x3F800000 and BitsFloat restores it exactly. A plain cast would drop the fraction.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

FactionMemberComponent::FactionMemberComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Covers a component destroyed without OnDeactivated; the update hub must not keep a slot inside a
// dead object.
FactionMemberComponent::~FactionMemberComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void FactionMemberComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IFactionMember>(registry, this, clearing);
  RegisterInterface<IFactionRelations>(registry, this, clearing);
}

void FactionMemberComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // Keep this order of variables, which is the replicated order given in the class comment.
  dispatcher.AddVariable(MakeFactionIdVariable(&factionId_));
  dispatcher.AddVariable(MakeFactionIdArrayVariable(&hostileFactions_));
  dispatcher.AddVariable(&neutral_);
  dispatcher.AddVariable(MakeFactionHandleSetVariable(&hostileObjects_));
  // The receiver calls LocalDeclareHostile, not DeclareHostile, which would send the call out
  // again.
  declareHostile_ = dispatcher.AddRemoteHandler<GameObjectHandle, uint64_t>(
      0, kRouteAuthority,
      std::function<void(const GameObjectHandle&, const uint64_t&)>(
          [this](const GameObjectHandle& object, const uint64_t& faction) { LocalDeclareHostile(object, faction); }));
  hostileAct_ = dispatcher.AddRemoteHandler<GameObjectHandle, uint32_t, uint32_t>(
      0, kRouteAuthority,
      std::function<void(const GameObjectHandle&, const uint32_t&, const uint32_t&)>(
          [this](const GameObjectHandle& attacker, const uint32_t& amount, const uint32_t& direct) {
            if (attacker.IsLive()) OnHostileAct(attacker, BitsFloat(amount), direct != 0);
          }));
  addHostileObjects_ = dispatcher.AddRemoteHandler<FactionHandleSet>(
      0, kRouteAuthority, std::function<void(const FactionHandleSet&)>([this](const FactionHandleSet& objects) {
        AddHostileObjects(objects);
      }));
}

void FactionMemberComponent::OnAttached() {
  // Both floats are read only when the block reaches byte 16, the end of the second one. With a
  // shorter block both stay 0: the second counted friendly hit is then past the tolerance, and the
  // next decay step drops every count.
  if (Data() != nullptr && DataBytes() >= 16) {
    std::memcpy(&tolerance_, static_cast<const uint8_t*>(Data()) + 8, 4);
    std::memcpy(&decay_, static_cast<const uint8_t*>(Data()) + 12, 4);
  }
}

// Answers ready even when the faction is unresolved, so a registry that is still loading does not
// hold the ship back; Update keeps trying.
bool FactionMemberComponent::ReadinessPhase1(ReadinessReporter&) {
  ResolveFaction();
  return true;
}

void FactionMemberComponent::OnActivated() {
  // The pilot is taken once, at activation. RelationToRecord uses its reputation while the ship
  // has no resolved faction.
  if (const IShipControl* control = OwnControl()) pilot_ = control->pilot;
  ResolveFaction();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void FactionMemberComponent::OnDeactivated() {
  if (const FactionRecordRef own = Own()) own->ForgetObject(GetOwnerHandle());
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

void FactionMemberComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  // Returning before the flags are cleared keeps pending list changes for a later gather.
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&factionId_);
  dispatcher->MarkChanged(&neutral_);
  if (hostileFactionsDirty_) dispatcher->MarkChanged(&hostileFactions_);
  if (hostileObjectsDirty_) dispatcher->MarkChanged(&hostileObjects_);
  hostileFactionsDirty_ = false;
  hostileObjectsDirty_ = false;
}

void FactionMemberComponent::OnVariablesReceived() {
  // A replica follows the authority's id.
  const FactionRecordRef own = Own();
  // ResolveFaction does nothing while the old record is alive, so a changed id has to drop it
  // first.
  if (own != nullptr && own->id != factionId_) faction_.reset();
  // The name is tried before the id, so a stale name would bring the old faction back; emptying it
  // lets the replicated id decide.
  if (own == nullptr || own->id != factionId_) factionName_ = oStringA();
  ResolveFaction();
}

void FactionMemberComponent::MarkAllDirty() {
  hostileFactionsDirty_ = true;
  hostileObjectsDirty_ = true;
}

void FactionMemberComponent::SendHostileObjectsTo(const oNet2::MachineHandle& machine) const {
  if (addHostileObjects_ != nullptr) addHostileObjects_->SendToAny(machine, hostileObjects_);
}

void FactionMemberComponent::AddHostileObjects(const FactionHandleSet& objects) {
  bool added = false;
  for (const GameObjectHandle& handle : objects.handles) {
    // The limit is tested before each insert, so a large incoming set fills the free places and
    // the rest is ignored.
    if (hostileObjects_.handles.size() >= kFactionMemberMaxEntries) break;
    // Insert stands on the left of the or so that it runs for every handle; the other way round,
    // the first success would skip the remaining inserts.
    added = hostileObjects_.Insert(handle) || added;
  }
  if (!added) return;
  hostileObjectsDirty_ = true;
  MarkOwner();
}

// Fills in whichever of name and id is missing, with the name taking precedence. It leaves a live
// record alone, so callers that want another faction must replace or reset faction_ first. When
// nothing is found the state is unchanged and the call can be repeated.
void FactionMemberComponent::ResolveFaction() {
  if (registry_ == nullptr) registry_ = LookupInterface<IFactionRegistry>();
  if (registry_ == nullptr || !faction_.expired()) return;
  if (!factionName_.IsEmpty()) {
    if (const FactionRecordRef record = registry_->FindByName(factionName_.Text()).lock()) {
      faction_ = record;
      factionId_ = record->id;
      return;
    }
  }
  if (IsValidFactionId(factionId_)) {
    if (const FactionRecordRef record = registry_->FindById(factionId_).lock()) {
      faction_ = record;
      factionName_ = record->name;
    }
  }
}

const IShipControl* FactionMemberComponent::OwnControl() const { return LookupInterface<IShipControl>(); }

void FactionMemberComponent::MarkOwner() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

void FactionMemberComponent::ReEvaluateContacts() {
  if (auto* contacts = LookupInterface<IRadarContacts>()) contacts->ReEvaluateContacts();
}

// Before the owner is live only the name is stored, and ResolveFaction looks it up later. A live
// owner switches at once.
void FactionMemberComponent::SetFactionByName(const char* name) {
  factionName_ = oStringA(name);
  if (GetOwnerHandle().IsLive()) {
    if (registry_ == nullptr) registry_ = LookupInterface<IFactionRegistry>();
    const FactionRecordRef record = registry_ != nullptr ? registry_->FindByName(name).lock() : nullptr;
    faction_ = record;
    if (record != nullptr) factionId_ = record->id;
  }
  // Any faction change ends the current offer, so ChooseFaction accepts nothing until new choices
  // are set. This comes last because name may point into choices_.
  choices_.clear();
}

// Accepts a name only if it is among the offered choices and its faction is not hostile to the
// ship. A name the registry does not know reads as neutral, so the offered list is what rejects
// it.
void FactionMemberComponent::ChooseFaction(const char* name) {
  if (name == nullptr || RelationToFactionText(name).IsHostile()) return;
  // The pick comes back from the panel as a new text: matched by its
  // characters, not by where they are.
  const bool offered = std::any_of(choices_.begin(), choices_.end(),
                                   [name](const oStringA& choice) { return choice.EqualsCString(name); });
  if (offered) SetFactionByName(name);
}

// Answers from the resolved record, not from factionId_: a replica that has received an id but not
// yet found its record still reports none.
FactionID FactionMemberComponent::GetFactionId() const {
  const FactionRecordRef own = Own();
  return own != nullptr ? own->id : kFactionIdNone;
}

FactionID FactionMemberComponent::GetMajorFactionId() const {
  const FactionRecordRef own = Own();
  return own != nullptr ? own->majorFaction : kFactionIdNone;
}

oStringA FactionMemberComponent::GetFactionName() const {
  const FactionRecordRef own = Own();
  // A name that was set but not resolved yet is still reported, unlike the ids.
  return own != nullptr ? own->name : factionName_;
}

void FactionMemberComponent::SetNeutral(bool neutral) { neutral_ = neutral ? 1u : 0u; }

FactionRelation FactionMemberComponent::RelationToFactionName(const oStringA& name) const {
  return RelationToFactionText(name.Text());
}

FactionRelation FactionMemberComponent::RelationToFactionText(const char* name) const {
  // A const method cannot store the registry it finds, so the lookup is repeated until a non-const
  // method has cached it.
  const IFactionRegistry* registry = registry_ != nullptr ? registry_ : LookupInterface<IFactionRegistry>();
  if (registry == nullptr) return FactionRelation(FactionRelation::kNeutral);
  const FactionRecordRef record = registry->FindByName(name).lock();
  if (record == nullptr) return FactionRelation(FactionRelation::kNeutral);
  return RelationToRecord(record.get());
}

// The first source that applies decides: a declared hostile faction, then the own faction's
// standing, then the pilot's reputation, then neutral. A declaration therefore overrides even a
// friendly standing between the two factions.
FactionRelation FactionMemberComponent::RelationToRecord(const FactionRecord* record) const {
  if (record == nullptr) return FactionRelation(FactionRelation::kNeutral);
  if (std::find(hostileFactions_.begin(), hostileFactions_.end(), record->id) != hostileFactions_.end()) {
    return FactionRelation(FactionRelation::kHostileValue);
  }
  if (const FactionRecordRef own = Own()) return own->RelationToFaction(record->name);
  if (const auto* reputation = pilot_.GetLiveInterface<IReputation>()) {
    return FactionRelation(reputation->GetStanding(record->id, record->majorFaction));
  }
  return FactionRelation(FactionRelation::kNeutral);
}

FactionRelation FactionMemberComponent::RelationToObject(const GameObjectHandle& object) const {
  // Tested before the neutral flag, so a neutral ship still treats its declared enemies as
  // hostile. The flag does hide hostile factions and remembered aggressors.
  if (hostileObjects_.Contains(object)) return FactionRelation(FactionRelation::kHostileValue);
  if (neutral_ != 0) return FactionRelation(FactionRelation::kNeutral);
  if (const auto* member = object.GetInterface<IFactionMember>()) {
    if (const FactionRecordRef theirs = member->GetFaction().lock()) {
      // A remembered aggressor of its own faction.
      if (theirs->RelationToObject(object).IsHostile()) return FactionRelation(FactionRelation::kHostileValue);
      return RelationToRecord(theirs.get());
    }
  }
  return FactionRelation(FactionRelation::kNeutral);
}

// Changes this machine's lists without any remote call. An invalid id, such as kFactionIdNone,
// makes only the object hostile and leaves its faction alone.
void FactionMemberComponent::LocalDeclareHostile(const GameObjectHandle& object, FactionID faction) {
  if (IsValidFactionId(faction) && hostileFactions_.size() < kFactionMemberMaxEntries) {
    hostileFactions_.push_back(faction);
    hostileFactionsDirty_ = true;
    if (registry_ == nullptr) registry_ = LookupInterface<IFactionRegistry>();
    const oStringA name = registry_ != nullptr ? registry_->NameById(faction) : oStringA();
    if (!name.IsEmpty()) {
      // A faction that has just become hostile must not stay on offer to the player.
      std::erase_if(choices_, [&name](const oStringA& choice) { return oStringA::Equals(choice, name); });
    }
  }
  if (hostileObjects_.handles.size() < kFactionMemberMaxEntries) hostileObjects_.Insert(object);
  hostileObjectsDirty_ = true;
  MarkOwner();
}

void FactionMemberComponent::DeclareHostile(const GameObjectHandle& object, FactionID faction) {
  // A true result from Call means the work has to be done on this machine; without a registered
  // method it is done here as well.
  const bool here = declareHostile_ == nullptr || declareHostile_->Call(object, faction);
  if (here) LocalDeclareHostile(object, faction);
}

void FactionMemberComponent::ReportHostileAct(const GameObjectHandle& attacker, float amount, bool direct) {
  const bool here = hostileAct_ == nullptr || hostileAct_->Call(attacker, FloatBits(amount), direct ? 1u : 0u);
  if (here) OnHostileAct(attacker, amount, direct);
}

// Sorts a hit into friendly fire, which is counted and tolerated for a while, or real hostility,
// which marks both ships at once. The amount plays no part: each hit counts as one.
void FactionMemberComponent::OnHostileAct(const GameObjectHandle& attacker, float amount, bool direct) {
  (void)amount;
  if (!attacker.IsLive()) return;
  const IShipControl* ownControl = OwnControl();
  // The byte after the owned flag: hostile acts against the ship are
  // ignored while it is set.
  if (ownControl != nullptr && ownControl->identityFlag) return;
  auto* theirMember = attacker.GetInterface<IFactionMember>();
  if (theirMember == nullptr) return;
  const GameObjectHandle self = GetOwnerHandle();
  const FactionRecordRef own = Own();
  const FactionRecordRef theirs = theirMember->GetFaction().lock();
  const auto* law = LookupInterface<ICrimeAndLaw>();
  // With no bounty reported for this ship's faction, the attacker is made hostile to the whole
  // faction; otherwise only to this ship.
  const bool clean = !IsValidFactionId(factionId_) || law == nullptr || law->GetBountyForFaction(factionId_) == 0;
  const auto* attackerControl = attacker.GetInterface<IShipControl>();
  const bool attackerIsPlayer = attackerControl != nullptr && attackerControl->owned;

  // The standing is the attacker's faction's view of ours. A value of exactly kFriendly is not
  // above the limit and goes on to the hostility path below.
  if (own != nullptr && theirs != nullptr &&
      theirs->RelationToFaction(own->name).Value() > FactionRelation::kFriendly) {
    // Friendly hits by a player are dropped without being counted.
    if (attackerIsPlayer) return;
    auto it = std::find_if(friendlyFire_.begin(), friendlyFire_.end(),
                           [&attacker](const auto& entry) { return entry.first == attacker; });
    if (it == friendlyFire_.end()) {
      // The first hit is recorded and forgiven whatever the tolerance is. With a tolerance of 3
      // and no decay in between, hits two and three are forgiven too, and the fourth makes the
      // count 4 and the attacker an aggressor.
      friendlyFire_.emplace_back(attacker, 1.0f);
      return;
    }
    it->second += 1.0f;
    if (it->second <= tolerance_) return;
    own->AddAggressor(attacker, self);
    std::vector<GameObjectHandle> contacts;
    if (const auto* radar = LookupInterface<IRadarContacts>()) radar->ListContacts(contacts);
    for (const GameObjectHandle& contact : contacts) {
      if (contact == attacker || !contact.IsLive()) continue;
      const auto* member = contact.GetInterface<IFactionMember>();
      const FactionRecordRef record = member != nullptr ? member->GetFaction().lock() : nullptr;
      // Each nearby ship whose faction is friendly to ours reports the attacker to its own
      // faction, naming itself as the ship concerned.
      if (record != nullptr && record->RelationToFaction(own->name).Value() > FactionRelation::kFriendly) {
        record->AddAggressor(attacker, contact);
      }
    }
    return;
  }
  if (!direct && attackerIsPlayer) {
    // A player's indirect hit counts only against its target.
    if (const auto* awareness = attacker.GetInterface<ICombatAwareness>()) {
      // An indirect hit from a player targeting something else is ignored. If the attacker has no
      // ICombatAwareness, the hit counts.
      if (awareness->GetTarget() != self) return;
    }
  }
  // Repeated hits from a known enemy stop here, so they do not declare hostility again or add the
  // same faction id over and over.
  if (hostileObjects_.Contains(attacker)) return;
  // The attacker's faction is left out here, so one hostile ship does not turn this one against
  // its whole faction.
  LocalDeclareHostile(attacker, kFactionIdNone);
  theirMember->DeclareHostile(self, clean ? factionId_ : kFactionIdNone);
}

void FactionMemberComponent::ForgiveObject(const GameObjectHandle& object) {
  if (hostileObjects_.Erase(object)) {
    hostileObjectsDirty_ = true;
    MarkOwner();
  }
  if (const auto* member = object.GetInterface<IFactionMember>()) {
    const FactionID id = member->GetFactionId();
    // The object's faction is forgiven with it, even if the object itself was not in the set. The
    // erase removes every copy, since declarations may have added the id more than once.
    if (std::erase(hostileFactions_, id) != 0) hostileFactionsDirty_ = true;
  }
  ReEvaluateContacts();
}

void FactionMemberComponent::ForgiveAll() {
  const GameObjectHandle self = GetOwnerHandle();
  // Works on a copy, so the loop does not depend on what the calls to other members do to the set.
  const std::vector<GameObjectHandle> hostile = hostileObjects_.handles;
  for (const GameObjectHandle& object : hostile) {
    if (!object.IsLive()) continue;
    auto* member = object.GetInterface<IFactionMember>();
    if (member == nullptr) continue;
    // Peace is made on both sides: each live enemy also forgets this ship and its faction. Enemies
    // that are no longer live are just dropped from the set, and their factions stay listed unless
    // a live enemy shares them.
    member->ForgiveObject(self);
    if (std::erase(hostileFactions_, member->GetFactionId()) != 0) hostileFactionsDirty_ = true;
  }
  hostileObjects_.handles.clear();
  hostileObjectsDirty_ = true;
  MarkOwner();
  friendlyFire_.clear();
  ReEvaluateContacts();
}

float FactionMemberComponent::FriendlyFireCount(const GameObjectHandle& attacker) const {
  for (const auto& entry : friendlyFire_) {
    if (entry.first == attacker) return entry.second;
  }
  return 0.0f;
}

bool FactionMemberComponent::Update(float seconds) {
  // Runs on replicas too, before the authority test, because they also need the record for their
  // standings.
  if (faction_.expired() && (!factionName_.IsEmpty() || IsValidFactionId(factionId_))) ResolveFaction();
  if (GetOwnerHandle().HasLocalAuthority()) Tick(seconds);
  return false;
}

void FactionMemberComponent::Tick(float seconds) {
  pruneTimer_ -= seconds;
  if (pruneTimer_ <= 0.0f) {
    // Adding the period instead of resetting the timer carries the overshoot forward: a timer at
    // -0.25 restarts at 0.75, so the average rate holds.
    pruneTimer_ += kPrunePeriod;
    if (std::erase_if(hostileObjects_.handles, [](const GameObjectHandle& h) { return !h.IsGoingLiveOrLater(); }) !=
        0) {
      hostileObjectsDirty_ = true;
      MarkOwner();
    }
  }
  decayTimer_ -= seconds;
  if (decayTimer_ <= 0.0f) {
    decayTimer_ += kDecayPeriod;
    // With a factor of 0.5 a single hit goes 1, 0.5, 0.25, 0.125 and is dropped at 0.0625, below
    // the floor of 0.1. Without the floor, tiny counts would linger for as long as the attacker
    // lives.
    for (auto& entry : friendlyFire_) entry.second *= decay_;
    std::erase_if(friendlyFire_,
                  [](const auto& entry) { return !entry.first.IsLive() || entry.second < kFriendlyFireFloor; });
  }
}
