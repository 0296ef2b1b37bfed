/*
 * Carries one networked object through its life on this machine, from a record without an object
 * to live and dying, and tracks which machine has authority over it and which machines hold a
 * copy. A record with a parent leaves authority and claim state to that parent. Advance is the
 * per-frame engine: it retries going live, runs delayed and pending claims, collects finished
 * announcements and repeats acknowledgements, and it keeps the record on the context's advance
 * list while such work remains. Authority moves either at once, through SetAuthorityMachine, or as
 * a claim that waits for the target's acknowledgement and then for the authority letter. Several
 * methods hold a handle to their own record, because leaving a session or changing authority may
 * drop the last one.
 */
#include "engine/replication/net_object_record.h"

#include <algorithm>
#include <cinttypes>

#include "engine/net/machine.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/replication_hash.h"
#include "engine/replication/session.h"
#include "engine/replication/traffic_stats.h"
#include "src/core/platform/scoped_lock.h"

using oNet2::MachineHandle;

// An entry still on the list takes itself off, since the context links entries by plain pointer
// and would otherwise advance freed memory. With a null context there is no list left to leave.
AdvancingObject::~AdvancingObject() {
  if (inList_ && context_ != nullptr) context_->LinkAdvancing(this, false);
}

void AdvancingObject::SetAdvancingLink(bool advancing) {
  if (context_ != nullptr) context_->LinkAdvancing(this, advancing);
}

// Only records derive from CountedRecord.
void CountedRecord::FreeLoose() { delete static_cast<NetObjectRecord*>(this); }

NetObjectRecord::NetObjectRecord(oNetObjectContext* context, ObjectId id) : AdvancingObject(context) { id_ = id; }

NetObjectRecord::~NetObjectRecord() {
  // Sessions, relatives and the advance list let go of the record while its members still exist.
  // The short id is forgotten last. A record that outlived its context skips that step.
  ResetForReuse();
  SetAdvancingLink(false);
  if (context_ != nullptr) context_->ShortIds().ForgetObject(id_);
}

// Takes a single step up instead of looping. SetParent supports this: when the chosen parent has a
// parent itself, it links to that one.
NetObjectRecord* NetObjectRecord::TopLevel() { return parent_.IsSet() ? parent_.Record() : this; }
const NetObjectRecord* NetObjectRecord::TopLevel() const { return parent_.IsSet() ? parent_.Record() : this; }

// A record without a context calls no machine local, and IsRemote likewise calls none remote, so
// callers must not read one answer as the opposite of the other.
bool NetObjectRecord::IsLocal(const MachineHandle& machine) const {
  return context_ != nullptr && context_->IsLocal(machine);
}

bool NetObjectRecord::IsRemote(const MachineHandle& machine) const {
  return context_ != nullptr && context_->IsRemote(machine);
}

// --- Machines ------------------------------------------------------------------

MachineHandle NetObjectRecord::GetAuthorityMachine() const {
  // The local-only test comes first: such an id means this machine, whatever the parent or the
  // field says. With a parent, the field here was released by SetParent and the parent has to
  // answer. GetClaimTarget and GetThirdMachine ask in the same order.
  if (context_ != nullptr && IsLocalOnlyId(id_)) return context_->LocalMachine();
  if (parent_.IsSet()) return parent_.Record()->GetAuthorityMachine();
  return authority_;
}

MachineHandle NetObjectRecord::GetClaimTarget() const {
  if (context_ != nullptr && IsLocalOnlyId(id_)) return context_->LocalMachine();
  if (parent_.IsSet()) return parent_.Record()->GetClaimTarget();
  return claimTarget_;
}

MachineHandle NetObjectRecord::GetThirdMachine() const {
  if (context_ != nullptr && IsLocalOnlyId(id_)) return context_->LocalMachine();
  if (parent_.IsSet()) return parent_.Record()->GetThirdMachine();
  return third_;
}

void NetObjectRecord::InitLocalAuthority() {
  // Sets the three fields directly: no letter is sent and the object is not told, unlike the local
  // branch of SetAuthority.
  if (context_ == nullptr) return;
  const MachineHandle local = context_->LocalMachine();
  authority_ = local;
  claimTarget_ = local;
  third_ = local;
}

bool NetObjectRecord::HasLocalAuthority() const {
  if (context_ == nullptr) return false;
  return context_->IsLocal(GetAuthorityMachine());
}

bool NetObjectRecord::IsThirdMachineLocal() const {
  if (context_ == nullptr) return false;
  return context_->IsLocal(GetThirdMachine());
}

int32_t NetObjectRecord::GetRole() const {
  // The first match wins, from authority over claim target to third machine. After
  // InitLocalAuthority all three are local, for example, and the answer is kRoleAuthority. The
  // last two answers come from this record's own fields, even when a parent names the machines.
  if (context_ == nullptr) return kRoleNoCopy;
  if (IsLocal(GetAuthorityMachine())) return kRoleAuthority;
  if (IsLocal(GetClaimTarget())) return kRoleClaimTarget;
  if (IsLocal(GetThirdMachine())) return roleThird_;
  return roleOther_;
}

int32_t NetObjectRecord::GetRoleOf(const MachineHandle& machine) const {
  if (context_ == nullptr) return kRoleNoCopy;
  if (GetAuthorityMachine() == machine) return kRoleAuthority;
  if (GetClaimTarget() == machine) return kRoleClaimTarget;
  if (GetThirdMachine() == machine) return roleThird_;
  return roleOther_;
}

int32_t NetObjectRecord::GetRoleMask() const {
  // Roles add up here, where GetRole picks one: a local machine that is both authority and third
  // machine gets the authority bit and roleThird_ together. The kRoleNoCopy bit is part of every
  // result.
  if (parent_.IsSet()) return parent_.Record()->GetRoleMask();
  if (context_ == nullptr) return kRoleNoCopy;
  int32_t mask = kRoleNoCopy;
  if (IsLocal(authority_)) {
    mask = kRoleNoCopy | kRoleAuthority;
  } else if (IsLocal(claimTarget_)) {
    mask = kRoleNoCopy | kRoleClaimTarget;
  }
  const bool authorityLocal = IsLocal(authority_);
  const bool claimLocal = IsLocal(claimTarget_);
  const bool thirdLocal = IsLocal(third_);
  if (thirdLocal) mask |= roleThird_;
  if (!authorityLocal && !claimLocal && !thirdLocal) mask |= roleOther_;
  return mask;
}

bool NetObjectRecord::ShouldSendStateTo(const MachineHandle& machine) const {
  if (IsLocalOnlyId(id_) || context_ == nullptr) return false;
  if (lifeState_ < kAwaitingReadyToGoLive || lifeState_ > kLive) return false;
  // While the authority letter is under way no state goes out for the whole family. The target had
  // acknowledged the state before that letter was sent, and the hand-over rests on that.
  if (TopLevel()->claimState_ == kTxAuthWaitTargetPrimed) return false;
  // State flows two ways. The authority sends to a machine that holds the top or single record and
  // has asked for the full state; a local third machine that is not the authority sends to the
  // authority alone.
  if (HasLocalAuthority()) {
    if (!machine || !Holds(machine) || object_ == nullptr) return false;
    const ReplicationMachineState* state = object_->FindMachineState(machine.GetIndex());
    return state != nullptr && state->fullStateAsked;
  }
  return IsThirdMachineLocal() && machine && machine == GetAuthorityMachine();
}

uint64_t NetObjectRecord::AuthorityScore(const MachineHandle& machine) const {
  // The score is worked out from the machine value and the id alone, so two machines that know the
  // same machine values rank the claimants alike without asking each other. Without a context the
  // value is 0.
  const uint64_t value = context_ != nullptr ? context_->MachineValue(machine) : 0;
  const uint64_t score = AuthorityScoreValue(value, id_);
  if (ObjectLogEnabled(2)) {
    ObjectLogFormat(2, "AuthorityScore(%s,%s) = %016" PRIx64, GetIdText().Text(), machine.GetName().Text(), score);
  }
  return score;
}

void NetObjectRecord::ReportAuthority(const MachineHandle& claimed, const MachineHandle& source) {
  if (parent_.IsSet() || context_ == nullptr || claimed == authority_) return;
  // First news of the object: nothing known here contradicts it, so the claimed machine is
  // accepted and the source becomes the third machine. The state moves to Constructing before any
  // object is attached. Subsidiaries that are already assigning variables or further now answer to
  // this authority, so they ask it for their full state.
  if (lifeState_ == kNoObject) {
    authority_ = claimed;
    claimTarget_ = claimed;
    third_ = source;
    lifeState_ = kConstructing;
    if (!IsLocal(claimed)) {
      for (const GameObjectHandle& sub : CollectSubsidiaries()) {
        NetObjectRecord* record = sub.Record();
        if (!IsLocalOnlyId(record->id_) && record->lifeState_ >= kAssigningVariables) record->RequestFullUpdate();
      }
    }
    return;
  }
  if (!HasLocalAuthority()) return;
  const uint64_t local = AuthorityScore(context_->LocalMachine());
  const uint64_t other = AuthorityScore(claimed);
  // Two machines believe they are the authority. A tie stays here: with 50 against 50 the claimant
  // is told that this machine has authority, while with 50 against 51 this machine gives in
  // through OnAuthorityClaimed.
  if (local >= other) {
    context_->SendAuthority(claimed, this, context_->LocalMachine());
  } else {
    OnAuthorityClaimed(claimed, claimed);
  }
}

uint16_t NetObjectRecord::GetLayoutSignature() const {
  // Without an object the hash of three zeros stands in. The signature covers just these three
  // numbers, so two layouts that agree in them count as the same.
  if (object_ == nullptr) return LayoutHashOf(0, 0, 0);
  return LayoutHashOf(object_->MethodCount(), object_->FixedBits(), object_->VariableSizeCount());
}

bool NetObjectRecord::IsReadyToClaim() const {
  if (IsLocalOnlyId(id_)) return true;
  if (lifeState_ < kAwaitingReadyToGoLive) return false;
  // Every networked subsidiary must have reached AwaitingReadyToGoLive too. Dying and NoObject
  // sort below that state, so a subsidiary in either holds the claim back. Local-only subsidiaries
  // are passed over because they are not replicated.
  oScopedLock<oSpinLock> guard(subsidiaryLock_);
  for (const GameObjectHandle& sub : subsidiaries_) {
    const NetObjectRecord* record = sub.Record();
    if (!IsLocalOnlyId(record->id_) && record->lifeState_ < kAwaitingReadyToGoLive) return false;
  }
  return true;
}

void NetObjectRecord::AddAuthorityCandidate(const MachineHandle& machine) {
  // Rival machines are gathered at the top level, where ResolveAuthorityConflict weighs them
  // later. Empty machines and repeats are ignored, so each rival is scored once.
  NetObjectRecord* top = TopLevel();
  if (!machine) return;
  for (const MachineHandle& candidate : top->candidates_) {
    if (candidate == machine) return;
  }
  top->candidates_.push_back(machine);
}

bool NetObjectRecord::HasSubsidiaries() const {
  oScopedLock<oSpinLock> guard(subsidiaryLock_);
  return !subsidiaries_.empty();
}

std::vector<GameObjectHandle> NetObjectRecord::CollectSubsidiaries() const {
  // Hands out a copy so that callers can loop with the lock free. What they call may change the
  // set or take this lock again, and the copied handles keep the records alive meanwhile.
  oScopedLock<oSpinLock> guard(subsidiaryLock_);
  return subsidiaries_;
}

// --- Advance -----------------------------------------------------------------

void NetObjectRecord::Advance(float seconds) {
  // Collects whether any step needs another frame. The link call at the end puts the record on the
  // list or takes it off accordingly, so a new step that has to continue must set this.
  bool more = false;
  // Only a top-level record retries here. A waiting subsidiary needs no retry of its own, because
  // its parent's TryGoLive takes it along.
  if (!parent_.IsSet() && lifeState_ == kReadyToGoLive) {
    TryGoLive();
    more = lifeState_ == kReadyToGoLive;
  }
  if (claimDelay_ > 0.0f) {
    // Clamped at zero, so 0.05 s left in a 0.1 s frame ends the delay in this frame. If the record
    // is not ready to claim at that moment, no claim is made and the delay is not started again
    // here.
    claimDelay_ = std::max(0.0f, claimDelay_ - seconds);
    if (claimDelay_ > 0.0f) {
      more = true;
    } else if (IsReadyToClaim() && context_ != nullptr) {
      ObjectLogFormat(1, "Claim authority of %s delayed after death notification", GetDebugName().Text());
      SetAuthority(context_->LocalMachine(), false);
    }
  }
  for (size_t i = 0; i < pendingAnnouncements_.size();) {
    // The request has ended in some way, so the machine may be announced to again. The proxy is
    // cleared before the entry is overwritten, because `machine` refers into that entry. The last
    // entry then takes the free place and `i` stays, so that the moved entry is looked at as well.
    if (pendingAnnouncements_[i].request.GetState() != oNet2::kLetterPending) {
      const MachineHandle& machine = pendingAnnouncements_[i].machine;
      if (machine) {
        if (Proxy* proxy = FindProxy(machine.GetIndex())) proxy->inFlight = false;
      }
      pendingAnnouncements_[i] = std::move(pendingAnnouncements_.back());
      pendingAnnouncements_.pop_back();
    } else {
      ++i;
    }
  }
  more = more || !pendingAnnouncements_.empty();
  if (lifeState_ == kAssigningVariables) {
    UpdateAssigningVariables(seconds);
    more = true;
  }
  // The update stands left of `||` so that it runs even when an earlier step has already asked for
  // another frame. The other order would skip it. The claim updates below follow the same pattern.
  if (lifeState_ == kLive) more = UpdateLive(seconds) || more;
  if (claimState_ == kTxAuthEnsureTarget) {
    more = UpdateClaimEnsureTarget(seconds) || more;
  } else if (claimState_ == kTxAuthWaitTargetPrimed) {
    more = UpdateClaimWaitTarget() || more;
  }
  SetAdvancingLink(more);
}

void NetObjectRecord::SendRepAckToAuthority() {
  const MachineHandle authority = GetAuthorityMachine();
  if (object_ != nullptr && IsRemote(authority)) object_->RequestRepAck(authority);
}

void NetObjectRecord::UpdateAssigningVariables(float seconds) {
  stateTimer_ += seconds;
  // The timer restarts when a request is sent. While the authority is not remote it keeps growing,
  // so the first update after the authority turns remote sends at once.
  if (stateTimer_ > kRepAckSeconds && IsRemote(GetAuthorityMachine())) {
    stateTimer_ = 0.0f;
    SendRepAckToAuthority();
  }
}

bool NetObjectRecord::UpdateLive(float seconds) {
  // Any of these ends the repeated acknowledgements: no object, updates still buffered in the
  // object, or authority on this machine. Returning false lets Advance take the record off the
  // list unless another step needs it.
  if (object_ == nullptr || object_->HasBufferedUpdates() || HasLocalAuthority()) return false;
  stateTimer_ += seconds;
  if (stateTimer_ > kRepAckSeconds && IsRemote(GetAuthorityMachine())) {
    stateTimer_ = 0.0f;
    SendRepAckToAuthority();
  }
  return true;
}

// --- Life ----------------------------------------------------------------------

void NetObjectRecord::AttachObject(oNetObject* object) {
  // The incarnation steps here and again when ResetForReuse drops the object, so a remembered
  // number no longer matches once the object has changed. ReportAuthority may have moved the
  // record to Constructing already, hence the test on the state below.
  incarnation_ = NextIncarnation(incarnation_);
  object_ = object;
  if (lifeState_ == kNoObject) lifeState_ = kConstructing;
}

void NetObjectRecord::SetConstructingWithoutObject() {
  if (lifeState_ == kNoObject) lifeState_ = kConstructing;
}

void NetObjectRecord::SetAssigningVariables() {
  if (lifeState_ != kConstructing) return;
  // A different layout raises the warning and nothing more; the record carries on to the next
  // state.
  if (layoutCheck_ != 0 && object_ != nullptr && layoutSignature_ != GetLayoutSignature()) {
    oNetObjectContext::WarnIncompatibleBuild();
  }
  // The state must change before the request, because RequestFullUpdate does nothing for a record
  // below AssigningVariables.
  lifeState_ = kAssigningVariables;
  if (!HasLocalAuthority()) RequestFullUpdate();
}

void NetObjectRecord::SetFinaliseVariablesState() {
  if (lifeState_ == kAssigningVariables) lifeState_ = kFinaliseVariables;
}

void NetObjectRecord::SetAwaitingReadyToGoLive() {
  if (lifeState_ < kConstructing || lifeState_ >= kAwaitingReadyToGoLive) return;
  lifeState_ = kAwaitingReadyToGoLive;
  // The parent counts the subsidiaries still short of this state, and AnnounceAwaiting stays
  // silent until that count is 0, so it drops first. With two subsidiaries the first brings it
  // from 2 to 1 and announces nothing; the second brings it to 0 and the announcement can go out.
  if (parent_.IsSet()) {
    NetObjectRecord* parent = parent_.Record();
    oScopedLock<oSpinLock> guard(parent->subsidiaryLock_);
    if (parent->subsidiariesNotAwaiting_ > 0) --parent->subsidiariesNotAwaiting_;
  }
  AnnounceAwaiting();
}

void NetObjectRecord::ReportReady() {
  if (lifeState_ != kAwaitingReadyToGoLive) return;
  lifeState_ = kReadyToGoLive;
  TryGoLive();
  // Going live can fail because of a missing flag or an unready subsidiary. A top-level record
  // then joins the advance list and tries again each frame.
  if (!parent_.IsSet() && lifeState_ == kReadyToGoLive) SetAdvancingLink(true);
}

void NetObjectRecord::ReportLive() {
  if (lifeState_ != kGoingLive) return;
  lifeState_ = kLive;
  // The record leaves the list before AnnounceLive runs, since that call may put it back for its
  // acknowledgements. The other order would undo this.
  SetAdvancingLink(false);
  AnnounceLive();
}

void NetObjectRecord::SetGoLiveFlag(bool value) {
  // Once set, the flag can be changed through this method only in Constructing or
  // AssigningVariables. Later calls are ignored, so a late false cannot hold back an object that
  // was cleared to go live.
  if (goLiveFlag_ != 0 && lifeState_ != kConstructing && lifeState_ != kAssigningVariables) return;
  goLiveFlag_ = value ? 1 : 0;
  if (value) TryGoLive();
}

void NetObjectRecord::ApplyGoLiveBit(bool value) {
  if (goLiveFlag_ == 0 || lifeState_ == kConstructing || lifeState_ == kAssigningVariables) SetGoLiveFlag(value);
}

namespace {
void GoLiveOne(oNetObject* object) {
  if (object != nullptr) object->GoLiveNow();
}
}  // namespace

void NetObjectRecord::TryGoLive() {
  // Can start from any relative and decides for the family. A subsidiary goes live alone when its
  // parent is already past ReadyToGoLive; otherwise the loop starts over with the parent. Say the
  // parent and one subsidiary are ready and another is still at FinaliseVariables: nothing
  // changes. When the last one reports ready, the walk goes from it to the parent and all three go
  // live.
  NetObjectRecord* record = this;
  for (;;) {
    if (record->goLiveFlag_ == 0 || record->lifeState_ != kReadyToGoLive) return;
    if (record->parent_.IsSet()) {
      NetObjectRecord* parent = record->parent_.Record();
      if (parent->lifeState_ > kReadyToGoLive) {
        record->lifeState_ = kGoingLive;
        GoLiveOne(record->object_);
        return;
      }
      record = parent;
      continue;
    }
    // Top level: every subsidiary must be ready with its flag.
    std::vector<GameObjectHandle> subsidiaries = record->CollectSubsidiaries();
    for (const GameObjectHandle& handle : subsidiaries) {
      const NetObjectRecord* sub = handle.Record();
      // Subsidiaries already going live or live do not hold the family back. One below
      // ReadyToGoLive does, and so does a ready one without its flag.
      if (sub->lifeState_ < kReadyToGoLive || (sub->lifeState_ == kReadyToGoLive && sub->goLiveFlag_ == 0)) return;
    }
    // The states change before any object's go-live runs, so that the
    // relatives go live in one step.
    std::vector<NetObjectRecord*> going;
    for (const GameObjectHandle& handle : subsidiaries) {
      NetObjectRecord* sub = handle.Record();
      if (sub->lifeState_ == kReadyToGoLive) {
        sub->lifeState_ = kGoingLive;
        going.push_back(sub);
      }
    }
    record->lifeState_ = kGoingLive;
    // The subsidiaries' objects go live before the parent's. The plain pointers in `going` stay
    // valid because `subsidiaries` still holds a handle to each record.
    for (NetObjectRecord* sub : going) GoLiveOne(sub->object_);
    GoLiveOne(record->object_);
    return;
  }
}

void NetObjectRecord::KillObject(int32_t reason) {
  if (lifeState_ == kDying || lifeState_ == kNoObject) return;
  ObjectLogWrite(2, oStringA("KillObject ") + Describe());
  GameObjectHandle keep(this);
  // Detaching has to come before the state change. DetachSubsidiaries lowers the parent's count
  // for a record below AwaitingReadyToGoLive, and Dying sorts below it, so a live subsidiary
  // marked first would be counted down a second time. The record's own subsidiaries are released
  // with its authority and are not killed.
  DetachSubsidiaries();
  lifeState_ = kDying;
  LeaveAllSessions(reason);
  // With an object, the object's own Kill carries on from here and the record stays in Dying.
  // Without one nothing is left to wait for, and the record is emptied at once.
  if (object_ != nullptr) {
    object_->Kill(reason);
  } else {
    ResetForReuse();
  }
}

uint32_t NetObjectRecord::ResetForReuse() {
  // Kept for the return value, because incarnation_ steps on below when an object was attached.
  const uint32_t old = incarnation_;
  pendingAnnouncements_.clear();
  SetAdvancingLink(false);
  roleThird_ = 1;
  roleOther_ = 1;
  lifeState_ = kNoObject;
  claimState_ = kAuthStatic;
  stateTimer_ = 0.0f;
  claimDelay_ = 0.0f;
  claimLetter_.Reset();
  authority_.Release();
  claimTarget_.Release();
  third_.Release();
  candidates_.clear();
  authorityLocked_ = false;
  // The sessions let the record go without telling anyone.
  while (!sessions_.empty()) sessions_.back()->DropObject(this);
  goLiveFlag_ = 0;
  DetachSubsidiaries();
  if (object_ != nullptr) {
    object_ = nullptr;
    incarnation_ = NextIncarnation(incarnation_);
  }
  return old;
}

void NetObjectRecord::SetParent(const GameObjectHandle& handle) {
  if (!handle.IsSet() || handle == parent_) return;
  NetObjectRecord* parent = handle.Record();
  // Climbs to the parent's parent, so that the new link leads to the record that answers for
  // authority.
  if (parent->parent_.IsSet()) parent = parent->parent_.Record();
  // Records whose context has ended take no parent: nothing would ever
  // break the link, and the two would hold each other forever.
  if (parent == this || parent->context_ != context_ || context_ == nullptr) {
    ObjectLogFormat(0, "SetParent of %s refused: %s", GetDebugName().Text(),
                    parent == this                 ? "a record cannot be its own parent"
                    : parent->context_ != context_ ? "the parent belongs to another context"
                                                   : "the context has ended");
    return;
  }
  // Tested again after the climb: naming a sibling leads to the shared parent, which may be the
  // present one, and then nothing has to change.
  if (parent_.Record() == parent) return;
  // A record moving from one parent to another leaves the first one's set.
  if (parent_.IsSet()) DetachSubsidiaries();
  parent_ = GameObjectHandle(parent);
  // From here on the parent answers for these, so the record's own values are dropped.
  // DetachSubsidiaries fills them in again when the link ends.
  authority_.Release();
  claimTarget_.Release();
  third_.Release();
  candidates_.clear();
  {
    oScopedLock<oSpinLock> guard(parent->subsidiaryLock_);
    GameObjectHandle self(this);
    // Insertion keeps the set in handle order. The count of subsidiaries not yet awaiting changes
    // under the same lock, so the two stay in step.
    auto at = std::lower_bound(parent->subsidiaries_.begin(), parent->subsidiaries_.end(), self);
    parent->subsidiaries_.insert(at, self);
    if (lifeState_ < kAwaitingReadyToGoLive) ++parent->subsidiariesNotAwaiting_;
  }
  // The record was already past its own loading and now answers to another machine, so it asks
  // that machine for its full state.
  if (IsRemote(parent->authority_) && !IsLocalOnlyId(id_) && lifeState_ >= kAwaitingReadyToGoLive) {
    RequestFullUpdate();
  }
}

void NetObjectRecord::DetachSubsidiaries() {
  // Works in both directions: a top-level record releases its subsidiaries, while a subsidiary
  // releases itself from its parent.
  if (!parent_.IsSet()) {
    std::vector<GameObjectHandle> detached;
    {
      oScopedLock<oSpinLock> guard(subsidiaryLock_);
      // The set is emptied under the lock and the links are undone outside it. Each subsidiary
      // receives the authority, claim target and third machine, since its own were emptied when it
      // was attached and it must answer for itself now.
      detached.swap(subsidiaries_);
      subsidiariesNotAwaiting_ = 0;
    }
    for (GameObjectHandle& handle : detached) {
      NetObjectRecord* sub = handle.Record();
      sub->authority_ = authority_;
      sub->claimTarget_ = claimTarget_;
      sub->third_ = third_;
      sub->parent_.Release();
    }
    return;
  }
  NetObjectRecord* parent = parent_.Record();
  authority_ = parent->authority_;
  claimTarget_ = parent->claimTarget_;
  third_ = parent->third_;
  // Holds the parent past the release of parent_ below, because it is still used afterwards.
  GameObjectHandle keep = parent_;
  {
    oScopedLock<oSpinLock> guard(parent->subsidiaryLock_);
    auto& set = parent->subsidiaries_;
    for (auto it = set.begin(); it != set.end(); ++it) {
      if (it->Record() == this) {
        set.erase(it);
        break;
      }
    }
    if (lifeState_ < kAwaitingReadyToGoLive && parent->subsidiariesNotAwaiting_ > 0) {
      --parent->subsidiariesNotAwaiting_;
    }
  }
  parent_.Release();
  // The record that just left may have been the one that kept the family from going live.
  parent->TryGoLive();
}

// --- Claims -----------------------------------------------------------------------

void NetObjectRecord::TellAuthorityChanging(const MachineHandle& machine, int32_t reason, bool includeSubsidiaries) {
  if (object_ != nullptr) object_->OnAuthorityChanging(machine, reason);
  if (!includeSubsidiaries) return;
  for (const GameObjectHandle& sub : CollectSubsidiaries()) {
    NetObjectRecord* record = sub.Record();
    // Subsidiaries that are still loading are not told of the change.
    if (record->lifeState_ >= kAwaitingReadyToGoLive && record->object_ != nullptr) {
      record->object_->OnAuthorityChanging(machine, reason);
    }
  }
}

void NetObjectRecord::SetAuthority(const MachineHandle& machine, bool forced) {
  // A subsidiary cannot be given an authority of its own. For the rest there are three ways:
  // forced changes at once and tells the holders, a local machine takes over directly, and any
  // other machine goes through the two-step claim that Advance drives.
  if (parent_.IsSet() || context_ == nullptr) return;
  // Cleared even when the authority stays the same, so an explicit decision cancels a delayed
  // claim.
  claimDelay_ = 0.0f;
  if (machine == authority_) return;
  GameObjectHandle keep(this);
  claimTarget_ = machine;
  if (forced) {
    if (context_->GetTransport() != nullptr) {
      // The other machines that hold the object are told who has authority now. The new authority
      // is skipped in this loop.
      for (const MachineHandle& holder : context_->GetTransport()->GetMachines(true)) {
        if (!holder || holder == machine || !Holds(holder)) continue;
        context_->SendAuthority(holder, this, machine);
      }
    }
    SetAuthorityMachine(machine);
    return;
  }
  if (IsLocal(machine)) {
    const MachineHandle local = context_->LocalMachine();
    if (object_ != nullptr) {
      // What was received from the old authority and what was noted per machine no longer applies
      // once this machine decides the state.
      object_->OnAboutToTakeAuthority();
      object_->ClearReceivedStates();
      object_->ResetAllMachineStates();
    }
    // A third machine that was the authority moves along with it. The comparison must come before
    // authority_ is overwritten; SetAuthorityMachine keeps the same order.
    if (third_ == authority_) third_ = local;
    authority_ = local;
    claimTarget_ = local;
    claimState_ = kAuthStatic;
    if (object_ != nullptr) object_->OnBecameAuthority(LowWordOf(id_));
    for (const GameObjectHandle& sub : CollectSubsidiaries()) {
      NetObjectRecord* record = sub.Record();
      if (!IsLocalOnlyId(record->id_) && record->lifeState_ >= kFinaliseVariables && record->object_ != nullptr) {
        record->object_->OnBecameAuthority(LowWordOf(record->id_));
      }
    }
    // The object leaves the sessions this machine is not in. They are gathered first because
    // RemoveObject may change sessions_, which would upset a loop over it.
    const std::vector<Session*>& localSessions = context_->SessionsOf(local);
    std::vector<Session*> outside;
    for (Session* session : sessions_) {
      if (std::find(localSessions.begin(), localSessions.end(), session) == localSessions.end()) {
        outside.push_back(session);
      }
    }
    for (Session* session : outside) {
      SessionHandle hold(session);
      session->RemoveObject(GameObjectHandle(this), 5, false);
    }
    AnnounceToSessionMachines();
    // The new authority sets the flag itself, so a record in ReadyToGoLive is not left waiting for
    // another machine to clear it.
    if (goLiveFlag_ == 0) {
      goLiveFlag_ = 1;
      TryGoLive();
    }
    return;
  }
  // Handing over to another machine begins with making sure that it has the object. Authority
  // stays where it is until the claim completes, and a machine without a copy is sent one first.
  claimState_ = kTxAuthEnsureTarget;
  if (!Holds(machine)) {
    SendToMachine(machine);
    stateTimer_ = 0.0f;
  }
  SetAdvancingLink(true);
}

bool NetObjectRecord::UpdateClaimEnsureTarget(float seconds) {
  bool primed = static_cast<bool>(claimTarget_) && object_ != nullptr;
  if (primed) {
    const ReplicationMachineState* state = object_->FindMachineState(claimTarget_.GetIndex());
    primed = state != nullptr && state->acknowledged;
  }
  if (primed) {
    // The target must also have acknowledged each networked subsidiary that has reached
    // AwaitingReadyToGoLive. Less advanced and local-only ones do not delay the claim.
    oScopedLock<oSpinLock> guard(subsidiaryLock_);
    for (const GameObjectHandle& sub : subsidiaries_) {
      const NetObjectRecord* record = sub.Record();
      if (record->lifeState_ < kAwaitingReadyToGoLive || IsLocalOnlyId(record->id_)) continue;
      const ReplicationMachineState* state =
          record->object_ != nullptr ? record->object_->FindMachineState(claimTarget_.GetIndex()) : nullptr;
      if (state == nullptr || !state->acknowledged) {
        primed = false;
        break;
      }
    }
  }
  if (primed) {
    // The objects hear of the change before the letter goes out. The empty handle makes the letter
    // name its receiver as the new authority. The letter's state is then looked at in the same
    // frame.
    TellAuthorityChanging(claimTarget_, 0, true);
    claimLetter_ = context_->SendAuthority(claimTarget_, this, MachineHandle());
    claimState_ = kTxAuthWaitTargetPrimed;
    return UpdateClaimWaitTarget();
  }
  stateTimer_ += seconds;
  // Waiting has no fixed limit: it goes on while the target is connected and was heard from within
  // kClaimSilenceSeconds. Otherwise the claim is given up, the target falls back to the present
  // authority, and rivals gathered meanwhile are weighed.
  if (claimTarget_.IsConnected() && claimTarget_.GetTimeSinceReceive() <= kClaimSilenceSeconds) return true;
  claimState_ = kAuthStatic;
  claimTarget_ = authority_;
  claimLetter_.Reset();
  if (lifeState_ >= kAwaitingReadyToGoLive) ResolveAuthorityConflict();
  return false;
}

bool NetObjectRecord::UpdateClaimWaitTarget() {
  const uint32_t state = claimLetter_.GetState();
  // Authority changes here only once the letter is done. A cancelled or failed letter puts the
  // claim target back, so the object is not left without an authority.
  if (state == oNet2::kLetterDone) {
    claimLetter_.Reset();
    const MachineHandle target = claimTarget_;
    claimState_ = kAuthStatic;
    SetAuthorityMachine(target);
    return false;
  }
  if (state == oNet2::kLetterCancelled || state == oNet2::kLetterFailed) {
    RevertClaim();
    return false;
  }
  return true;
}

void NetObjectRecord::RevertClaim() {
  claimState_ = kAuthStatic;
  claimTarget_ = authority_;
  claimLetter_.Reset();
  if (lifeState_ >= kAwaitingReadyToGoLive) ResolveAuthorityConflict();
}

void NetObjectRecord::StartClaimDelay() {
  // A delay already running is not extended by a second call. Advance counts it down and then
  // claims for this machine.
  if (claimDelay_ != 0.0f) return;
  claimDelay_ = kClaimDelaySeconds;
  SetAdvancingLink(true);
}

void NetObjectRecord::SetAuthorityMachine(const MachineHandle& machine) {
  if (context_ == nullptr || machine == GetAuthorityMachine()) return;
  GameObjectHandle keep(this);
  // When another machine takes over, settling rival claims is no longer this machine's task.
  if (!IsLocal(machine)) candidates_.clear();
  std::vector<GameObjectHandle> subsidiaries = CollectSubsidiaries();
  if (object_ != nullptr) {
    object_->ClearReceivedStates();
    object_->ResetAllMachineStates();
  }
  for (const GameObjectHandle& sub : subsidiaries) {
    if (oNetObject* object = sub.Record()->object_) {
      object->ClearReceivedStates();
      object->ResetAllMachineStates();
    }
  }
  // Asked before authority_ is overwritten, since the answer is about the old authority. Objects
  // between AssigningVariables and Live stop their state letters, learn of the loss and go on the
  // advance list.
  if (HasLocalAuthority()) {
    auto restart = [](NetObjectRecord* record) {
      if (IsLocalOnlyId(record->id_) || record->lifeState_ < kAssigningVariables || record->lifeState_ > kLive) return;
      if (record->object_ != nullptr) {
        record->object_->CancelStateLetters();
        record->object_->OnLostAuthority();
      }
      record->stateTimer_ = 0.6f;
      record->SetAdvancingLink(true);
    };
    restart(this);
    for (const GameObjectHandle& sub : subsidiaries) restart(sub.Record());
  }
  if (third_ == authority_) third_ = machine;
  authority_ = machine;
  claimTarget_ = machine;
  if (IsLocal(machine)) {
    if (lifeState_ >= kFinaliseVariables && lifeState_ <= kLive && object_ != nullptr) {
      object_->OnBecameAuthority(LowWordOf(id_));
    }
    for (const GameObjectHandle& sub : subsidiaries) {
      NetObjectRecord* record = sub.Record();
      if (!IsLocalOnlyId(record->id_) && record->lifeState_ >= kFinaliseVariables && record->lifeState_ <= kLive &&
          record->object_ != nullptr) {
        record->object_->OnBecameAuthority(LowWordOf(record->id_));
      }
    }
  } else {
    // The request reads the authority through the getter, so it has to follow the assignments
    // above. Subsidiaries find the same machine through their parent.
    RequestFullUpdate();
    for (const GameObjectHandle& sub : subsidiaries) {
      if (!IsLocalOnlyId(sub.GetId())) sub.Record()->RequestFullUpdate();
    }
  }
}

void NetObjectRecord::OnAuthorityClaimed(const MachineHandle& reporting, const MachineHandle& claimed) {
  if (parent_.IsSet() || context_ == nullptr) return;
  if (!claimed || claimed == GetAuthorityMachine()) return;
  GameObjectHandle keep(this);
  claimDelay_ = 0.0f;
  // A copy, because adding a machine to a session may change this record's own list. Both the
  // reporting and the claimed machine are brought into the object's sessions before anything is
  // decided.
  const std::vector<Session*> sessions = sessions_;
  for (Session* session : sessions) {
    if (IsRemote(reporting)) session->AddMachine(reporting);
    if (IsRemote(claimed)) session->AddMachine(claimed);
  }
  // During a claim the news is compared with the target. Hearing that the target has authority
  // agrees with the running claim, so that claim is left to finish.
  if (claimed == (claimState_ != kAuthStatic ? claimTarget_ : authority_)) return;
  if (HasLocalAuthority() && claimed != claimTarget_) {
    const uint64_t current = AuthorityScore(authority_);
    const uint64_t other = AuthorityScore(claimed);
    // A higher score keeps the authority and announces the object again, so that the other side
    // learns of it. With 60 here, a claim at 40 is turned down and one at 75 goes through.
    if (current > other) {
      AnnounceToSessionMachines();
      return;
    }
  }
  switch (lifeState_) {
    case kConstructing:
    case kAssigningVariables:
      // This machine does not have the object's full state yet, so it cannot take authority over
      // it.
      if (IsLocal(claimed)) return;
      break;
    case kFinaliseVariables:
    case kAwaitingReadyToGoLive:
    case kReadyToGoLive:
    case kGoingLive:
    case kLive:
      if (HasLocalAuthority()) TellAuthorityChanging(claimed, 2, true);
      if (IsLocal(claimed)) AnnounceToSessionMachines();
      // The claim under way aimed at a different machine and is overtaken by this one, so its
      // letter and the gathered rivals are dropped.
      if (claimState_ != kAuthStatic) {
        claimState_ = kAuthStatic;
        claimLetter_.Reset();
        candidates_.clear();
      }
      break;
    default:
      return;
  }
  SetAuthorityMachine(claimed);
}

void NetObjectRecord::ResolveAuthorityConflict() {
  // A subsidiary passes the question to its parent, but only when no claim is running there and
  // this machine has authority to give away.
  if (parent_.IsSet()) {
    NetObjectRecord* top = parent_.Record();
    if (top->claimState_ == kAuthStatic && top->HasLocalAuthority() && lifeState_ >= kAwaitingReadyToGoLive) {
      top->ResolveAuthorityConflict();
    }
    return;
  }
  if (candidates_.empty() || context_ == nullptr) return;
  GameObjectHandle keep(this);
  if (IsReadyToClaim()) {
    // The present authority starts as the best and a rival needs a strictly higher score. With 50
    // here and rivals at 50 and 70, the one at 70 wins; without it the authority stays. Rivals
    // that share no session with the object are skipped.
    MachineHandle best = authority_;
    uint64_t bestScore = AuthorityScore(authority_);
    for (const MachineHandle& candidate : candidates_) {
      if (!SharesSessionWith(context_->SessionsOf(candidate))) continue;
      const uint64_t score = AuthorityScore(candidate);
      if (score > bestScore) {
        best = candidate;
        bestScore = score;
      }
    }
    candidates_.clear();
    if (best == authority_) {
      AnnounceToSessionMachines();
    } else {
      claimTarget_ = best;
      TellAuthorityChanging(best, 2, true);
      SetAuthority(best, true);
    }
    return;
  }
  // Not ready yet: the rivals are kept for a later attempt, and the log shows how many
  // subsidiaries are in each of the nine life states, from Dying to Live.
  uint32_t counts[9] = {};
  for (const GameObjectHandle& sub : CollectSubsidiaries()) {
    const int32_t state = sub.Record()->lifeState_;
    if (state >= 0 && state <= 8) ++counts[state];
  }
  oStringA text =
      oStringA("Object ") + Describe() + oStringA(" has authority conflict, but not ready to take authority: ");
  for (uint32_t count : counts) text += oStringA::FromFormat("%u; ", count);
  ObjectLogWrite(0, text);
}

void NetObjectRecord::AnnounceToSessionMachines() {
  if (context_ == nullptr) return;
  // Machines are gathered before anything is sent, so one that is in two of the object's sessions
  // is announced to once.
  std::vector<MachineHandle> machines;
  for (Session* session : sessions_) {
    for (const MachineHandle& member : session->GetMembers()) {
      if (!member || context_->IsLocal(member)) continue;
      if (std::find(machines.begin(), machines.end(), member) == machines.end()) machines.push_back(member);
    }
  }
  for (const MachineHandle& machine : machines) {
    if (GetRoleOf(machine) != kRoleNoCopy) SendToMachine(machine);
  }
}

void NetObjectRecord::AnnounceAwaiting() {
  if (context_ == nullptr) return;
  if (!parent_.IsSet()) {
    // The announcement waits until this machine has authority with no claim to another, the object
    // is in a session and no subsidiary is short of AwaitingReadyToGoLive.
    if (IsLocal(authority_) && IsLocal(claimTarget_) && !sessions_.empty() && !(roleThird_ == 1 && roleOther_ == 1) &&
        subsidiariesNotAwaiting_ == 0) {
      AnnounceToSessionMachines();
    }
    return;
  }
  NetObjectRecord* parent = parent_.Record();
  if (!parent->IsLocal(parent->authority_) || parent->authority_ != parent->claimTarget_ || parent->sessions_.empty() ||
      (parent->roleThird_ == 1 && parent->roleOther_ == 1) || parent->lifeState_ < kAwaitingReadyToGoLive ||
      parent->subsidiariesNotAwaiting_ != 0) {
    return;
  }
  for (const MachineHandle& machine : context_->MachinesSharing(parent->sessions_)) {
    if (parent->GetRoleOf(machine) == kRoleNoCopy) continue;
    // A machine that lacks the parent is sent the parent in place of this record, because a
    // subsidiary depends on it. One that holds the parent gets the subsidiary itself.
    if (!parent->Holds(machine)) {
      parent->SendToMachine(machine);
    } else if (!IsLocalOnlyId(id_)) {
      SendToMachine(machine);
    }
  }
}

void NetObjectRecord::AnnounceLive() {
  if (context_ == nullptr) return;
  if (HasLocalAuthority()) {
    if (TopLevel()->claimState_ == kAuthStatic) ResolveAuthorityConflict();
    if (IsLocal(GetClaimTarget()) && !sessions_.empty() && !(roleThird_ == 1 && roleOther_ == 1)) {
      for (const MachineHandle& machine : context_->MachinesSharing(sessions_)) {
        if (GetRoleOf(machine) != kRoleNoCopy) context_->SendObjectLive(machine, this);
      }
    }
    return;
  }
  // Without authority, going live starts the acknowledgements that UpdateLive repeats. Buffered
  // updates hold this back.
  if (object_ != nullptr && !object_->HasBufferedUpdates() && IsRemote(GetAuthorityMachine())) {
    SendRepAckToAuthority();
    stateTimer_ = 0.0f;
    SetAdvancingLink(true);
  }
}

void NetObjectRecord::ForkToSession(Session* session) {
  if (context_ == nullptr || session == nullptr) return;
  GameObjectHandle self(this);
  SessionHandle hold(session);
  // Authority is taken first, and the new session is joined before the others are left, so the
  // object is not without a session in between.
  SetAuthorityMachine(context_->LocalMachine());
  session->AddObject(self);
  std::vector<Session*> others;
  for (Session* other : sessions_) {
    if (other != session) others.push_back(other);
  }
  for (Session* other : others) {
    SessionHandle holdOther(other);
    other->RemoveObject(self, 0, true);
  }
}

// --- Machines holding the object ---------------------------------------------

NetObjectRecord::Proxy* NetObjectRecord::FindProxy(uint32_t index) {
  // The table is indexed by machine index and grows on demand, so an index past its end means that
  // nothing is known about that machine.
  return index < proxies_.size() ? &proxies_[index] : nullptr;
}

const NetObjectRecord::Proxy* NetObjectRecord::FindProxy(uint32_t index) const {
  return index < proxies_.size() ? &proxies_[index] : nullptr;
}

NetObjectRecord::Proxy& NetObjectRecord::ProxyFor(uint32_t index) {
  // Index 5 on an empty table makes six entries, five of them at their defaults. Growing can move
  // the entries, so a returned reference must not be kept across a later call.
  if (index >= proxies_.size()) proxies_.resize(index + 1);
  return proxies_[index];
}

bool NetObjectRecord::Holds(const MachineHandle& machine) const {
  if (!machine) return false;
  const Proxy* proxy = FindProxy(machine.GetIndex());
  return proxy != nullptr && proxy->holds;
}

bool NetObjectRecord::IsStateAcknowledgedByHolders() const {
  // True here means that there is nothing to wait for. Below, the holders come from the top-level
  // record while the acknowledgement is read from this object, so parent and subsidiary can give
  // different answers.
  if (IsLocalOnlyId(id_) || context_ == nullptr || object_ == nullptr || !HasLocalAuthority()) return true;
  const NetObjectRecord* top = TopLevel();
  for (const MachineHandle& machine : context_->MachinesSharing(top->sessions_)) {
    if (!IsRemote(machine) || !top->Holds(machine) || top->GetRoleOf(machine) == kRoleNoCopy) continue;
    const ReplicationMachineState* state = object_->FindMachineState(machine.GetIndex());
    if (state == nullptr || !state->acknowledged) return false;
  }
  return true;
}

void NetObjectRecord::SetHolds(const MachineHandle& machine, bool holds) {
  if (machine) ProxyFor(machine.GetIndex()).holds = holds;
}

float NetObjectRecord::MachineWeight(const MachineHandle& machine) const {
  const NetObjectRecord* top = TopLevel();
  if (!machine) return 0.42f;
  // Weights are read from the top level; a machine without an entry there counts as 0.42.
  const Proxy* proxy = top->FindProxy(machine.GetIndex());
  return proxy != nullptr ? proxy->weight : 0.42f;
}

void NetObjectRecord::SetMachineWeight(const MachineHandle& machine, float weight) {
  if (machine) ProxyFor(machine.GetIndex()).weight = weight;
}

void NetObjectRecord::ResetProxy(uint32_t machineIndex, bool gone) {
  Proxy* proxy = FindProxy(machineIndex);
  if (proxy == nullptr) return;
  // A machine that is gone loses its whole entry, weight included. After a disconnect the weight
  // stays and just the copy and the announcement under way are forgotten.
  if (gone) {
    *proxy = Proxy();
  } else {
    proxy->holds = false;
    proxy->inFlight = false;
  }
  for (size_t i = 0; i < pendingAnnouncements_.size();) {
    if (pendingAnnouncements_[i].machine.GetIndex() == machineIndex) {
      pendingAnnouncements_[i] = std::move(pendingAnnouncements_.back());
      pendingAnnouncements_.pop_back();
    } else {
      ++i;
    }
  }
}

void NetObjectRecord::SendToMachine(const MachineHandle& machine) {
  if (context_ == nullptr || !IsRemote(machine) || IsLocalOnlyId(id_)) return;
  Proxy& proxy = ProxyFor(machine.GetIndex());
  // One announcement per machine is under way at a time. A failed send leaves the mark clear, so a
  // later call can try again. The record then stays on the advance list, where Advance notices the
  // end of the request and clears the mark.
  if (proxy.inFlight) return;
  oNet2::LetterRequestHandle request = context_->SendNewObject(machine, this);
  if (!request) return;
  pendingAnnouncements_.push_back(PendingAnnouncement{machine, request});
  proxy.inFlight = true;
  SetAdvancingLink(true);
}

void NetObjectRecord::ForgetMachine(const MachineHandle& machine) {
  if (!machine) return;
  const uint32_t index = machine.GetIndex();
  // Subsidiaries are cleared too, so that a machine coming back is treated as having none of the
  // family.
  if (Proxy* proxy = FindProxy(index)) proxy->holds = false;
  if (object_ != nullptr) object_->ResetMachineState(index, false);
  for (const GameObjectHandle& sub : CollectSubsidiaries()) {
    NetObjectRecord* record = sub.Record();
    if (Proxy* proxy = record->FindProxy(index)) proxy->holds = false;
    if (record->object_ != nullptr) record->object_->ResetMachineState(index, false);
  }
}

void NetObjectRecord::RequestFullUpdate() {
  const MachineHandle authority = GetAuthorityMachine();
  // Below AssigningVariables there are no variables to fill, so the request is dropped;
  // SetAssigningVariables makes it later. Restarting the timer keeps the regular acknowledgement
  // from following straight after.
  if (!IsRemote(authority) || lifeState_ < kAssigningVariables || object_ == nullptr) return;
  object_->RequestRepAck(authority);
  stateTimer_ = 0.0f;
  SetAdvancingLink(true);
}

// --- Sessions -------------------------------------------------------------------

bool NetObjectRecord::InSession(const Session* session) const {
  return std::find(sessions_.begin(), sessions_.end(), session) != sessions_.end();
}

void NetObjectRecord::InsertSession(Session* session) {
  // Each entry stands for one reference on the session. Ignoring a repeat keeps this in balance
  // with the single release in EraseSession.
  if (InSession(session)) return;
  session->AddReference();
  sessions_.push_back(session);
}

void NetObjectRecord::EraseSession(Session* session) {
  auto found = std::find(sessions_.begin(), sessions_.end(), session);
  if (found == sessions_.end()) return;
  // The entry goes before the reference, because the release may be the session's last.
  sessions_.erase(found);
  session->ReleaseReference();
}

bool NetObjectRecord::SharesSessionWith(const std::vector<Session*>& sessions) const {
  for (Session* session : sessions_) {
    if (std::find(sessions.begin(), sessions.end(), session) != sessions.end()) return true;
  }
  return false;
}

void NetObjectRecord::LeaveAllSessions(int32_t deathCode) {
  GameObjectHandle self(this);
  while (!sessions_.empty()) {
    Session* session = sessions_.back();
    SessionHandle hold(session);
    session->RemoveObject(self, deathCode, false);
    // Does nothing when RemoveObject has already erased the entry. If it has not, this makes sure
    // that the loop ends, and `hold` keeps the session alive until then.
    EraseSession(session);
  }
}

void NetObjectRecord::RemoveSubsidiariesFromSession(Session* session, int32_t deathCode, bool quiet) {
  for (const GameObjectHandle& sub : CollectSubsidiaries()) {
    if (!IsLocalOnlyId(sub.GetId())) session->RemoveObject(sub, deathCode, quiet);
  }
}

void NetObjectRecord::MakeLocalOnly() {
  if (context_ == nullptr) return;
  GameObjectHandle self(this);
  // Both values are read before the change. After it the record is local under a new id, and
  // neither could be recovered.
  const bool wasLocal = HasLocalAuthority();
  const ObjectId oldId = id_;
  if (object_ != nullptr) {
    object_->ClearReceivedStates();
    object_->ResetAllMachineStates();
  }
  const MachineHandle local = context_->LocalMachine();
  authority_ = local;
  claimTarget_ = local;
  third_ = local;
  claimState_ = kAuthStatic;
  // The sessions are left under the old id, the one the other machines know. Only then does the
  // record take its new local id.
  LeaveAllSessions(1);
  context_->ShortIds().ForgetObject(oldId);
  context_->Rekey(this, context_->GetIdProvider().NextLocalId());
  if (wasLocal) return;
  // The object is told with the old id, since id_ has already changed by now. If this machine had
  // authority before, nothing is new and these calls are skipped.
  if (object_ != nullptr) object_->OnBecameAuthority(LowWordOf(oldId));
  for (const GameObjectHandle& sub : CollectSubsidiaries()) {
    NetObjectRecord* record = sub.Record();
    if (!IsLocalOnlyId(record->id_) && record->lifeState_ > kAssigningVariables && record->object_ != nullptr) {
      record->object_->OnBecameAuthority(LowWordOf(record->id_));
    }
  }
}

// --- Traffic --------------------------------------------------------------------

void NetObjectRecord::CountSent(uint32_t bits) {
  // The counters are created with the first counted message, so a record without traffic carries
  // none.
  if (traffic_ == nullptr) traffic_ = std::make_unique<TrafficStats>(context_ ? context_->GetTransport() : nullptr);
  // Bits are rounded up to whole bytes: 9 bits count as 2 bytes and 16 bits also as 2.
  traffic_->written.Add((bits + 7) / 8, 1);
  traffic_->writtenBytes += (bits + 7) / 8;
}

void NetObjectRecord::CountApplied(uint32_t bits) {
  if (traffic_ == nullptr) traffic_ = std::make_unique<TrafficStats>(context_ ? context_->GetTransport() : nullptr);
  traffic_->applied.Add((bits + 7) / 8, 1);
  traffic_->appliedBytes += (bits + 7) / 8;
}

// --- Names ------------------------------------------------------------------------

const char* NetObjectRecord::LifeStateName(int32_t state) {
  // The order must follow the state values. A new state has to be added here, to the range check
  // below and to the counters in ResolveAuthorityConflict.
  static const char* const kNames[] = {
      "Dying",         "NoObject",  "Constructing", "AssigningVariables", "FinaliseVariables", "AwaitingReadyToGoLive",
      "ReadyToGoLive", "GoingLive", "Live"};
  return state >= 0 && state <= 8 ? kNames[state] : "unknown state";
}

const char* NetObjectRecord::ClaimStateName(int32_t state) {
  static const char* const kNames[] = {"AuthStatic", "TxAuthEnsureTarget", "TxAuthWaitTargetPrimed"};
  return state >= 0 && state <= 2 ? kNames[state] : "unknown claim state";
}

oStringA NetObjectRecord::GetDebugName() const {
  if (object_ != nullptr && object_->GetFactory() != nullptr) {
    return oStringA::FromFormat("%s_0x%016" PRIx64, object_->GetFactory()->TypeName().Text(), id_);
  }
  return oStringA::FromFormat("NoObject_0x%08x%08x", HighWordOf(id_), LowWordOf(id_));
}

oStringA NetObjectRecord::Describe() const {
  const char* kind = "unknown state";
  oStringA typeName;
  if (lifeState_ == kNoObject) {
    kind = "[no object]";
  } else if (lifeState_ == kConstructing) {
    kind = "[type known by caller]";
  } else if (lifeState_ >= kAssigningVariables && lifeState_ <= kLive) {
    typeName = object_ != nullptr && object_->GetFactory() != nullptr ? object_->GetFactory()->TypeName()
                                                                      : oStringA("unknown state");
    // Points into `typeName`, which is declared outside the branches so that the text is still
    // there when the line is formatted. A dying record keeps the \"unknown state\" text.
    kind = typeName.Text();
  }
  return oStringA::FromFormat("%s 0x%016" PRIx64 " State=%s", kind, id_, GetStateText().Text());
}

oStringA NetObjectRecord::GetStateText() const {
  oStringA text(LifeStateName(lifeState_));
  // The claim state comes from the top level and the rivals from this record. A live object being
  // handed over with two rivals reads Live(TxAuthEnsureTarget)[2 authority clashes].
  const NetObjectRecord* top = TopLevel();
  if (top->claimState_ != kAuthStatic) {
    text.AppendChar('(');
    text.AppendCString(ClaimStateName(top->claimState_));
    text.AppendChar(')');
  }
  if (!candidates_.empty()) {
    text += oStringA::FromFormat("[%u authority clashes]", static_cast<uint32_t>(candidates_.size()));
  }
  return text;
}

oStringA NetObjectRecord::GetIdText() const {
  return oStringA::FromFormat("%08x%08x", HighWordOf(id_), LowWordOf(id_));
}
