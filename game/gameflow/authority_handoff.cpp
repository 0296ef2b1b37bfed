/*
 * Decides which machine should hold authority over a replicated object and moves it there.
 * MainUpdate claims authority from a silent machine, hands the object to the machine chosen for
 * its position, and now and then sheds load. MigrationUpdate covers an island migration, and
 * OnSessionChange the switch from an old session to a new one. They act on localAuthority_, a
 * cached answer kept up to date by the authority hooks and CheckAuthority. SessionMachineList
 * separately records machines and their silence for unowned ships.
 */
#include "game/gameflow/authority_handoff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/net/transport.h"
#include "engine/objects/game_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/session.h"
#include "engine/replication/traffic_stats.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow/island_migration.h"
#include "game/gameflow/location.h"
#include "game/gameflow/location_directory.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_services.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<AuthorityHandoff, &AuthorityHandoff::mainSlot_, float, &AuthorityHandoff::MainUpdate> kHandoffPass;
const UpdatePass<AuthorityHandoff, &AuthorityHandoff::recheckSlot_, float, &AuthorityHandoff::RecheckUpdate>
    kRecheckPass;
const UpdatePass<AuthorityHandoff, &AuthorityHandoff::migrationSlot_, float, &AuthorityHandoff::MigrationUpdate>
    kMigrationPass;
const UpdatePass<AuthorityHandoff, &AuthorityHandoff::sessionChangeSlot_, SessionChange*,
                 &AuthorityHandoff::OnSessionChange>
    kSessionChangePass;
const UpdatePass<SessionMachineList, &SessionMachineList::updateSlot_, float, &SessionMachineList::Update>
    kMachineListPass;

}  // namespace

AuthorityHandoff::AuthorityHandoff(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

AuthorityHandoff::~AuthorityHandoff() { OnDeactivated(); }

void AuthorityHandoff::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAuthorityHandoff>(registry, this, clearing);
  RegisterInterface<IAuthorityScore>(registry, this, clearing);
  RegisterInterface<IReplicationFate>(registry, this, clearing);
}

void AuthorityHandoff::RegisterVariables(MessageDispatcher& dispatcher) {
  // Runs when another machine asks through requestHandOff_->Call, routed to the authority. The
  // handler captures this, so it must not run once the component is gone.
  requestHandOff_ = dispatcher.AddRemoteHandler<SessionHandle, SessionHandle, oNet2::MachineHandle>(
      1, kRouteAuthority,
      std::function<void(const SessionHandle&, const SessionHandle&, const oNet2::MachineHandle&)>(
          [this](const SessionHandle& next, const SessionHandle& old, const oNet2::MachineHandle& machine) {
            RequestHandOff(next, old, machine);
          }));
}

void AuthorityHandoff::OnAttached() {
  if (Data() != nullptr && DataBytes() >= sizeof(AuthorityHandoffParameters)) {
    std::memcpy(&params_, Data(), sizeof(params_));
  }
  // A tolerance that is not a number would make the silence test in MainUpdate false for good, and
  // an infinite one could not be exceeded.
  if (!std::isfinite(params_.silenceTolerance))
    params_.silenceTolerance = AuthorityHandoffParameters().silenceTolerance;
  if (!std::isfinite(params_.scoreScale)) params_.scoreScale = AuthorityHandoffParameters().scoreScale;
  localAuthority_ = GetOwnerHandle().HasLocalAuthority();
  ResetTimer(false);
}

void AuthorityHandoff::OnActivated() {
  // A ship without an owner gets just the re-check below. MainUpdate tests for one again, since
  // this test is made at activation.
  if (!IsUnownedShip() && !subscribed_) {
    subscribed_ = SubscriberSlot::SubscribeFrameUpdate(mainSlot_, kHandoffPass) != nullptr;
    migrationSubscribed_ = SubscriberSlot::SubscribeHub(migrationSlot_, gIslandMigrationHub, kMigrationPass) != nullptr;
    auto* directory = LookupInterface<ILocationDirectory>();
    SubscriberHub* hub =
        directory != nullptr && params_.followSessionChanges != 0 ? directory->GetSessionChangeHub() : nullptr;
    if (hub != nullptr && SubscriberSlot::SubscribeHub(sessionChangeSlot_, *hub, kSessionChangePass) != nullptr) {
      // Kept so that OnDeactivated leaves the very hub that was joined, without asking the
      // directory again.
      sessionChanges_ = hub;
    }
  }
  if (!recheckSubscribed_) {
    recheckSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(recheckSlot_, kRecheckPass) != nullptr;
  }
  CheckAuthority();
}

void AuthorityHandoff::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(mainSlot_, kHandoffPass);
  subscribed_ = false;
  if (recheckSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(recheckSlot_, kRecheckPass);
  recheckSubscribed_ = false;
  if (migrationSubscribed_) SubscriberSlot::UnsubscribeHub(migrationSlot_, gIslandMigrationHub, kMigrationPass);
  migrationSubscribed_ = false;
  if (sessionChanges_ != nullptr) {
    SubscriberSlot::UnsubscribeHub(sessionChangeSlot_, *sessionChanges_, kSessionChangePass);
  }
  sessionChanges_ = nullptr;
}

void AuthorityHandoff::OnAuthorityGained() {
  localAuthority_ = true;
  ResetTimer(true);
}

// The record still names this machine while the hook runs: reading it
// again here would undo the loss, so the re-check comes with the next
// activation or period.
void AuthorityHandoff::OnAuthorityLost() { localAuthority_ = false; }

// Compares the record with the cached answer and acts on a difference alone, so that a steady
// authority does not restart its timer or raise its count.
void AuthorityHandoff::CheckAuthority() {
  const bool local = GetOwnerHandle().HasLocalAuthority();
  if (local == localAuthority_) return;
  if (local) {
    OnAuthorityGained();
  } else {
    localAuthority_ = false;
  }
}

bool AuthorityHandoff::RecheckUpdate(float dt) {
  // The re-check serves to notice a loss; a gain arrives through OnAuthorityGained or the check at
  // activation.
  if (!localAuthority_) return false;
  recheckTimer_ -= dt;
  if (recheckTimer_ < 0.0f) {
    recheckTimer_ = kRecheckPeriod;
    CheckAuthority();
  }
  return false;
}

// With the count at 1 after a gain, the wait is 15 to 30 plus 30 plus 5, so 50 to 65; at 3 it is
// 60 to 75, or 30 to 45 for a reset without counting. An object that keeps changing hands thus
// stays longer.
void AuthorityHandoff::ResetTimer(bool counting) {
  handoffTimer_ = RandomFloatRange(15.0f, 30.0f);
  if (counting) {
    handoffTimer_ += 30.0f;
    ++handoffCount_;
  }
  handoffTimer_ += 5.0f * static_cast<float>(handoffCount_);
}

bool AuthorityHandoff::IsUnownedShip() const {
  const auto* control = static_cast<const IShipControl*>(GetOwner()->LookupInterface(InterfaceIdFor<IShipControl>()));
  return control != nullptr && !control->IsOwned();
}

// Without a rig the range factor stays 1 and the minimum 0. False means there is no location or a
// coordinate is not finite, and the position must then not be used.
bool AuthorityHandoff::Placement(float* factor, float* minimum, oVector3d* position) const {
  *factor = 1.0f;
  *minimum = 0.0f;
  if (const auto* rig = LookupInterface<IKinematicRigRange>()) {
    *factor = rig->GetRangeFactor().x();
    *minimum = rig->GetRangeMinimum().x();
  }
  const auto* location = static_cast<const ILocation*>(GetOwner()->LookupInterface(InterfaceIdFor<ILocation>()));
  if (location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  *position = oVector3d{transform.translation.x(), transform.translation.y(), transform.translation.z()};
  return std::isfinite(position->x) && std::isfinite(position->y) && std::isfinite(position->z);
}

void AuthorityHandoff::HandTo(const oNet2::MachineHandle& machine) const {
  const GameObjectHandle handle = GetOwnerHandle();
  // A claim starts over when asked again, so one that is under way is left
  // to finish: asked every frame, it never would.
  if (handle.IsClaimRunning()) return;
  if (handle.CanHandOffTo(machine)) handle.ClaimAuthority(machine);
}

// The silence tolerance plus a margin of 5, so 10 gives 15; no hold for an unowned ship or a
// handle whose high word is zero.
float AuthorityHandoff::HoldTime() const {
  const GameObjectHandle handle = GetOwnerHandle();
  if (handle.HasZeroHighWord() || IsUnownedShip()) return 0.0f;
  return params_.silenceTolerance + 5.0f;
}

// Rates a machine from 0 to 1 by how near the object is to that machine's locations, measured
// against their range. Without a position, rig, directory or locations to judge by, the answer is
// the full 1.
float AuthorityHandoff::ScoreMachine(const oNet2::MachineHandle& machine) const {
  if (!localAuthority_) return 0.0f;
  float factor = 1.0f;
  float minimum = 0.0f;
  oVector3d position;
  const bool placed = Placement(&factor, &minimum, &position);
  const auto* directory = LookupInterface<ILocationDirectory>();
  if (!placed || LookupInterface<IKinematicRigRange>() == nullptr || directory == nullptr) return 1.0f;
  const std::vector<Location*>& locations = directory->LocationsOfMachine(machine);
  if (locations.empty()) return 1.0f;
  if (const auto* combat = LookupInterface<IShipCombat>()) {
    if (combat->GetTrackedObject().GetAuthorityMachine() == machine) return 1.0f;
  }
  if (LookupInterface<ISupercruise>() != nullptr) return 1.0f;
  float best = 0.0f;
  for (const Location* location : locations) {
    const oVector3d at = location->GetPosition();
    const double dx = at.x - position.x;
    const double dy = at.y - position.y;
    const double dz = at.z - position.z;
    // The floor of 1 avoids a division by zero at a location's centre.
    const double d = std::max(1.0, std::sqrt(dx * dx + dy * dy + dz * dz));
    const double reach =
        std::max(static_cast<double>(factor) * location->GetRadius().x(), static_cast<double>(minimum));
    // Factor 2, radius 1000 and minimum 500 give a reach of 2000; at distance 4000 that is 0.5.
    // The best ratio among the machine's locations counts.
    best = std::max(best, static_cast<float>(reach / d));
    const GameObjectHandle player = location->GetPlayer();
    if (player.IsLive()) {
      if (const auto* character = player.GetInterfacePlain<IPlayerCharacter>()) {
        const GameObjectHandle ship = character->GetCurrentShip();
        // The player there has this very object as current ship, so distance no longer matters.
        if (ship.IsLive() && ship == GetOwnerHandle()) return 1.0f;
      }
    }
  }
  return std::clamp(params_.scoreScale * best, 0.0f, 1.0f);
}

// Appends sessions without clearing the list and answers 0 or 2. Reasons outside 2 to 10 give 0.
// Reason 6 looks at next primary sessions alone and needs one to be added for a 2; the others give
// 2 even with nothing appended.
int32_t AuthorityHandoff::ChooseFate(int32_t reason, SessionList& sessions) {
  constexpr int32_t kFirstKind = 2;
  constexpr int32_t kLastKind = 10;
  constexpr int32_t kNextSessionKind = 6;
  if (reason < kFirstKind || reason > kLastKind) return 0;
  if (!GetOwnerHandle().HasZeroHighWord() && IsUnownedShip()) return 0;
  auto* directory = LookupInterface<ILocationDirectory>();
  oNetObjectContext* context = GetOwner()->GetContext();
  const std::vector<IHostedLocation*> locations =
      directory != nullptr ? directory->ListLocations() : std::vector<IHostedLocation*>();
  if (reason == kNextSessionKind) {
    const oNet2::MachineHandle local = context != nullptr ? context->LocalMachine() : oNet2::MachineHandle();
    bool added = false;
    for (const IHostedLocation* location : locations) {
      if (!location->HasLocalAuthority()) continue;
      const SessionHandle next = location->GetNextPrimarySession();
      if (next.IsSet() && local && next.HasMember(local)) {
        sessions.push_back(next);
        added = true;
      }
    }
    return added ? 2 : 0;
  }
  for (const IHostedLocation* location : locations) {
    if (!location->HasLocalAuthority()) continue;
    for (const SessionHandle& session : {location->GetPrimarySession(), location->GetNextPrimarySession()}) {
      if (session.IsSet()) sessions.push_back(session);
    }
  }
  return 2;
}

namespace {

bool IsAttachedObject(const GameObjectHandle& handle) {
  const GameObject* object = GameObject::FromHandle(handle);
  return object != nullptr && object->Parent() != nullptr;
}

// A locked authority moves with its linked objects: it waits while one of
// them is not yet going live or hangs under a parent.
bool LinkedObjectsHoldBack(const GameObjectHandle& handle) {
  for (const GameObjectHandle& linked : handle.CollectSubsidiaries()) {
    if (!linked.IsGoingLiveOrLater() || IsAttachedObject(linked)) return true;
  }
  return false;
}

// While the island migrates, a locked authority stays while one of its
// linked objects hangs under a parent or has its authority elsewhere.
bool LinkedObjectsBlockMigration(const GameObjectHandle& handle) {
  for (const GameObjectHandle& linked : handle.CollectSubsidiaries()) {
    if (IsAttachedObject(linked) || !linked.HasLocalAuthority()) return true;
  }
  return false;
}

}  // namespace

// Without authority it watches for a silent authority and claims the object. With authority it
// settles position first and then, once the timer has run out, load. The answer is false
// throughout, which keeps the subscription.
bool AuthorityHandoff::MainUpdate(float dt) {
  const GameObjectHandle handle = GetOwnerHandle();
  auto* directory = LookupInterface<ILocationDirectory>();
  if (GetOwner()->Parent() != nullptr || directory == nullptr || directory->LocationCount() == 0 ||
      !handle.IsGoingLiveOrLater()) {
    return false;
  }
  if (handle.IsAuthorityLocked() && LinkedObjectsHoldBack(handle)) return false;
  oNetObjectContext* context = GetOwner()->GetContext();
  if (context == nullptr) return false;
  const oNet2::MachineHandle local = context->LocalMachine();
  oNet2::Transport* transport = context->GetTransport();
  const bool unowned = IsUnownedShip();

  if (!localAuthority_) {
    if (unowned) return false;
    // A silent authority: the longer the datagram layer is busy, the longer
    // the wait.
    const float use = transport != nullptr ? transport->GetUploadUse() : 0.0f;
    const oNet2::MachineHandle authority = handle.GetAuthorityMachine();
    // With upload use 0 the factor is 1; at 0.5 it is about 4.5, so a tolerance of 10 becomes 45;
    // at 1 it is about 20. An object with no known authority is not claimed here.
    if (authority && authority.GetTimeSinceReceive() > std::exp(3.0f * use) * params_.silenceTolerance) HandTo(local);
    return false;
  }
  // Placed after the silence test, so a pinned object can still be taken over from a silent
  // machine, though it is not given away.
  if (pinned || LookupInterface<ISupercruise>() != nullptr) return false;

  float factor = 1.0f;
  float minimum = 0.0f;
  oVector3d position;
  // Must come before the choice: with an unusable position no machine might be chosen, and the
  // object would be killed.
  if (!Placement(&factor, &minimum, &position)) return false;
  const oNet2::MachineHandle chosen = directory->ChooseMachineAt(factor, minimum, handle, position, false);
  if (!chosen) {
    handle.KillObject(kKillReason);
    return false;
  }
  if (chosen != local) {
    HandTo(chosen);
    return false;
  }
  if (unowned || directory->LocationCount() <= 1) return false;
  handoffTimer_ -= dt;
  if (handoffTimer_ >= 0.0f) return false;
  // Reset before the traffic tests, so an object that fails them waits a full period before they
  // are made again.
  ResetTimer(false);
  const uint64_t total = transport != nullptr ? transport->SentTotals().AverageLast(kTrafficSamples, 0) : 0;
  const NetObjectRecord* record = handle.Record();
  const TrafficStats* traffic = record != nullptr ? record->GetTrafficStatistics() : nullptr;
  const uint64_t own = traffic != nullptr ? traffic->written.AverageLast(kTrafficSamples, 0) : 0;
  // Whole percent, rounded down: 30 of 200 gives 15. Objects above the limit stay, as they do
  // while no traffic has been measured, which also avoids dividing by zero.
  if (total == 0 || own * 100 / total > kLoadShare) return false;
  const oNet2::MachineHandle lighter = directory->ChooseLeastLoadedMachine(factor, minimum, handle, position, false);
  if (lighter && lighter != local) HandTo(lighter);
  return false;
}

// Pairs the answer true, which ends the subscription, with clearing the flag, so OnDeactivated
// does not unsubscribe a slot that has already left.
bool AuthorityHandoff::LeaveMigrationHub() {
  migrationSubscribed_ = false;
  return true;
}

// Answers false to wait for a condition and leaves the hub when there is nothing more to do.
// Machine roles, parent and locked links must be settled before the object is killed or handed
// over.
bool AuthorityHandoff::MigrationUpdate(float dt) {
  if (!localAuthority_) return LeaveMigrationHub();
  migrationTimer_ -= dt;
  // Puts a limit on the waiting: conditions that don't come true in time end the attempt.
  if (migrationTimer_ < 0.0f) return LeaveMigrationHub();
  const GameObjectHandle handle = GetOwnerHandle();
  const bool authority = handle.HasLocalAuthority();
  const bool owner = handle.IsThirdMachineLocal();
  // Neither here: nothing to move, unless the record is bound to a parent
  // whose move brings it along. Only one of them here: the other follows
  // first.
  if (!authority && !owner) return handle.HasParentBinding() ? false : LeaveMigrationHub();
  if (authority != owner) return false;
  if (GetOwner()->Parent() != nullptr) return false;
  if (handle.IsAuthorityLocked() && LinkedObjectsBlockMigration(handle)) return false;
  if (killOnMigration) {
    handle.KillObject(kKillReason);
    return LeaveMigrationHub();
  }
  auto* directory = LookupInterface<ILocationDirectory>();
  float factor = 1.0f;
  float minimum = 0.0f;
  oVector3d position;
  const bool placed = Placement(&factor, &minimum, &position);
  const oNet2::MachineHandle chosen = directory != nullptr && placed
                                          ? directory->ChooseMachineAt(factor, minimum, handle, position, true)
                                          : oNet2::MachineHandle();
  // No directory, no position and no suitable machine end alike: this pass lets go of the object
  // without moving it, where MainUpdate would kill one that no machine is chosen for.
  if (!chosen) return LeaveMigrationHub();
  HandTo(chosen);
  // MainUpdate makes its own choice and could send the object elsewhere while this hand-off is
  // under way, so its pass stops here.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(mainSlot_, kHandoffPass);
  subscribed_ = false;
  return false;
}

// --- Session changes ---------------------------------------------------------------------

namespace {

bool IsOneOf(Session* session, const SessionHandle& a, const SessionHandle& b) {
  return session == a.Get() || session == b.Get();
}

// Whether the machine holds a copy of the object and of every linked object
// that is replicated.
bool KnownTo(const GameObjectHandle& handle, const oNet2::MachineHandle& machine) {
  const NetObjectRecord* record = handle.Record();
  if (record == nullptr || !record->Holds(machine)) return false;
  for (const GameObjectHandle& linked : handle.CollectSubsidiaries()) {
    if (linked.IsNullOrLocalOnly()) continue;
    if (!linked.Record()->Holds(machine)) return false;
  }
  return true;
}

bool SharesSessionWith(const GameObjectHandle& handle, const oNet2::MachineHandle& machine) {
  const NetObjectRecord* record = handle.Record();
  oNetObjectContext* context = record != nullptr ? record->Context() : nullptr;
  return context != nullptr && record->SharesSessionWith(context->SessionsOf(machine));
}

}  // namespace

bool AuthorityHandoff::OnSessionChange(SessionChange* change) {
  if (change == nullptr || !change->oldSession.IsSet()) return false;
  const GameObjectHandle handle = GetOwnerHandle();
  bool member = false;
  // The object must be in the old session, and that must not also be the new one. The loop just
  // notes the find, because the handlers can change the session list being walked.
  for (auto it = handle.BeginLinked(); it != handle.EndLinked(); ++it) {
    if (*it != change->newSession.Get() && *it == change->oldSession.Get()) member = true;
  }
  if (!member) return false;
  if (localAuthority_) {
    SessionChangeWithAuthority(handle, *change);
  } else {
    SessionChangeWithoutAuthority(handle, *change);
  }
  return false;
}

// Moves the object when nobody in the old session depends on it, and otherwise forks it to a
// machine that would be left behind. Raising change.pending marks the object as not finished.
void AuthorityHandoff::SessionChangeWithAuthority(const GameObjectHandle& handle, SessionChange& change) {
  oNetObjectContext* context = GetOwner()->GetContext();
  if (context == nullptr) return;
  // Who is in the new session is known once this machine's join there has
  // settled; until then the switch waits. Machines already in the new
  // session (the location has put the object there) keep the object
  // through it, so only those left behind in the old one are candidates:
  // forking to a machine that is leaving the old session too would leave
  // its copy to die there.
  const bool following = change.newSession.IsSet() && change.newSession->HasObject(handle);
  if (following && change.newSession.IsSettling()) {
    ++change.pending;
    return;
  }
  std::vector<oNet2::MachineHandle> candidates;
  for (const oNet2::MachineHandle& machine : change.oldSession->GetMembers()) {
    // The local machine is no candidate, nor is one that lacks the object or a linked one, since
    // its copy would be incomplete.
    if (!machine || context->IsLocal(machine) || !KnownTo(handle, machine)) continue;
    bool elsewhere = following && change.newSession->HasMember(machine);
    for (auto it = handle.BeginLinked(); it != handle.EndLinked() && !elsewhere; ++it) {
      elsewhere = *it != nullptr && !IsOneOf(*it, change.oldSession, change.newSession) && (*it)->HasMember(machine);
    }
    // Say the old session has this machine, B, C and D, all with copies. If the new session
    // already holds the object and B, and C is in a third session of the object, D is the one
    // candidate.
    if (!elsewhere) candidates.push_back(machine);
  }
  if (candidates.empty()) {
    // Nobody would be stranded, so the object can leave the old session. With no new session set,
    // it just leaves.
    handle.RemoveFromSession(change.oldSession, kLeaveReason);
    if (change.newSession.IsSet()) change.newSession->AddObject(handle);
    return;
  }
  ++change.pending;
  // The object counts as pending even while the change isn't being carried out; the fork itself
  // waits for changing.
  if (!change.changing) return;
  ObjectLogFormat(1, "Select target to hand off authority for %s", handle.GetDebugName().Text());
  oNet2::MachineHandle chosen;
  uint64_t best = 0;
  for (const oNet2::MachineHandle& machine : candidates) {
    const uint64_t score = handle.GetAuthorityScore(machine);
    // Strictly greater, from 0: a machine scoring 0 is not chosen, and of equal scores the first
    // wins.
    if (score > best) {
      best = score;
      chosen = machine;
    }
  }
  ObjectLogFormat(1, "Selected: %s", chosen ? chosen.GetName().Text() : "");
  // With nobody chosen, or no session in common, nothing is forked and the object remains pending.
  if (chosen && SharesSessionWith(handle, chosen)) handle.ForkToMachine(change.newSession, change.oldSession, chosen);
}

// Lets a copy ask for the object when this machine is the one chosen to run it in the new session.
// A machine that isn't chosen drops out without counting as pending.
void AuthorityHandoff::SessionChangeWithoutAuthority(const GameObjectHandle& handle, SessionChange& change) {
  oNetObjectContext* context = GetOwner()->GetContext();
  auto* directory = LookupInterface<ILocationDirectory>();
  if (context == nullptr || directory == nullptr) return;
  const oNet2::MachineHandle local = context->LocalMachine();
  // Membership in another session of the object keeps this copy going, so the loss of the old one
  // needs no action.
  for (auto it = handle.BeginLinked(); it != handle.EndLinked(); ++it) {
    if (*it != nullptr && *it != change.oldSession.Get() && (*it)->HasMember(local)) return;
  }
  float factor = 1.0f;
  float minimum = 0.0f;
  oVector3d position;
  if (!Placement(&factor, &minimum, &position)) return;
  const oNet2::MachineHandle chosen =
      directory->ChooseMachineInSession(factor, minimum, handle, position, false, change.newSession);
  if (!chosen || !context->IsLocal(chosen)) return;
  ++change.pending;
  // An authority that moves into the new session as well takes the object
  // there itself, and this copy follows by its word: asking it for the
  // object too would fork it, and the two copies would meet in the new
  // session each with an authority of its own. Who is in the new session
  // is known once this machine's join there has settled; until then the
  // switch waits.
  if (!change.newSession.IsSet() || change.newSession.IsSettling()) return;
  const oNet2::MachineHandle authority = handle.GetAuthorityMachine();
  if (authority && change.newSession->HasMember(authority)) return;
  if (!change.changing) return;
  // chosen is the local machine here, so a direct run of RequestHandOff stops at its IsLocal test;
  // the fork is made where the call arrives.
  const bool here = requestHandOff_ == nullptr || requestHandOff_->Call(change.newSession, change.oldSession, chosen);
  if (here) RequestHandOff(change.newSession, change.oldSession, chosen);
}

// Here machine is the one that asked, and it becomes the target of the fork. A request that names
// no machine, or this one, is ignored.
void AuthorityHandoff::RequestHandOff(const SessionHandle& newSession, const SessionHandle& oldSession,
                                      const oNet2::MachineHandle& machine) {
  const GameObjectHandle handle = GetOwnerHandle();
  oNetObjectContext* context = GetOwner()->GetContext();
  if (context == nullptr || !machine || context->IsLocal(machine)) return;
  // This machine follows the change itself (its location has put the
  // object into the new session, or it is a member there): the object
  // moves with its one authority, and the asking machine's copy follows.
  // A fork now would leave an authority on each side of it, and both
  // would end in the new session.
  if (newSession.IsSet() && (newSession.HasObject(handle) || newSession.HasMember(context->LocalMachine()))) return;
  if (SharesSessionWith(handle, machine)) handle.ForkToMachine(newSession, oldSession, machine);
}

// Pins the object for any value but 0, after which MainUpdate stops giving it away. Bytes past the
// first four are ignored, and memcpy copes with an unaligned record. False means that nothing was
// set.
bool ApplyPinnedSetter(const GameObjectHandle& handle, const void* record, uint32_t bytes) {
  if (record == nullptr || bytes < sizeof(uint32_t)) return false;
  auto* handoff = handle.GetInterfacePlain<IAuthorityHandoff>();
  if (handoff == nullptr) return false;
  uint32_t value = 0;
  std::memcpy(&value, record, sizeof value);
  handoff->pinned = value != 0;
  return true;
}

SessionMachineList::~SessionMachineList() { OnDeactivated(); }

void SessionMachineList::OnActivated() {
  const auto* control = static_cast<const IShipControl*>(GetOwner()->LookupInterface(InterfaceIdFor<IShipControl>()));
  // The reverse of the test in AuthorityHandoff::OnActivated: ships without an owner get this
  // list. The last test avoids subscribing twice.
  if (control == nullptr || control->IsOwned() || subscribed_) return;
  subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kMachineListPass) != nullptr;
}

void SessionMachineList::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kMachineListPass);
  subscribed_ = false;
}

bool SessionMachineList::Update(float) {
  const GameObjectHandle handle = GetOwnerHandle();
  // Without authority the lists keep what was last gathered, so they can be out of date.
  if (!handle.HasLocalAuthority()) return false;
  machines_.Clear();
  silences_.Clear();
  for (auto it = handle.BeginLinked(); it != handle.EndLinked(); ++it) {
    if (*it == nullptr) continue;
    for (const oNet2::MachineHandle& machine : (*it)->GetMembers()) machines_.Append(machine);
  }
  for (const oNet2::MachineHandle& machine : machines_) {
    silences_.Append(std::make_pair(machine, machine.GetTimeSinceReceive()));
  }
  return false;
}
