/*
 * Moves machines and objects into and out of a session, driven by letters from other machines and
 * by timers. An outgoing request takes a member from Idle to Requesting, a request or member list
 * from the other side makes it Joining, and the joined letter makes it Joined and names the
 * objects to wait for. Those objects pass from expected_ to arriving_ as they are built, and
 * IsSettling tells when the join has calmed down. The local machine has to be a member first, or
 * the handlers of join requests and member lists answer that it has left. Work that can release
 * the last reference runs under a SessionHandle.
 */
#include "engine/replication/session.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>

#include "engine/net/machine.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"

using oNet2::MachineHandle;

namespace {
// Raised by the session constructor and lowered by the destructor. Relaxed order is enough because
// the number guards no other data.
std::atomic<uint32_t> gLiveSessions{0};
}  // namespace

uint32_t oNetObjectContext::LiveSessions() { return gLiveSessions.load(std::memory_order_relaxed); }

// --- SessionMember ----------------------------------------------------------------

SessionMember::SessionMember(Session* session) : AdvancingObject(session->Context()), session_(session) {}

SessionMember::~SessionMember() { SetAdvancingLink(false); }

// The session owns its entries and deletes them in its destructor, so a reference to an entry is
// counted on the session and keeps both alive.
void SessionMember::AddReference() { session_->AddReference(); }
void SessionMember::ReleaseReference() { session_->ReleaseReference(); }

void SessionMember::DropJoinLetter() { joinLetter_.Reset(); }

void SessionMember::Join(const MachineHandle& machine) {
  machine_ = machine;
  // The request is answered, so its letter goes and HasPendingRequest stops counting this entry.
  // An entry that is already Joined keeps its state.
  joinLetter_.Reset();
  if (state_ == kIdle || state_ == kRequesting) state_ = kJoining;
}

void SessionMember::SetJoined() {
  joinLetter_.Reset();
  state_ = kJoined;
}

void SessionMember::RequestJoin(const MachineHandle& machine) {
  // A second request while one is running changes nothing: it sends no new letter and does not
  // restart the 30 seconds.
  if (state_ != kIdle || context_ == nullptr) return;
  machine.EnsureContact();
  machine.MarkWanted();
  machine_ = machine;
  joinLetter_ = context_->SendSessionRequest(machine, session_);
  elapsed_ = 0.0f;
  state_ = kRequesting;
  SetAdvancingLink(true);
}

void SessionMember::Abandon() {
  SetAdvancingLink(false);
  state_ = kIdle;
  joinLetter_.Reset();
  machine_.Release();
  elapsed_ = 0.0f;
}

void SessionMember::Advance(float seconds) {
  if (context_ == nullptr) return;
  if (state_ == kRequesting) {
    elapsed_ += seconds;
    // A missing connection counts as lost only after one was seen, since a new request may start
    // before the machine is connected. A machine that never connects gets the full 30 seconds; one
    // that connected and then dropped after 5 is abandoned at the next advance.
    const bool lost = seenConnected_ && machine_.IsNullOrDisconnected();
    if (elapsed_ > 30.0f || lost) {
      context_->TransportLog(0, oStringA::FromFormat("FailToJoinSession1: 0x%016" PRIx64 ": at %4.1fs : %s",
                                                     session_->Id(), static_cast<double>(elapsed_),
                                                     machine_.GetName().Text()));
      Abandon();
      return;
    }
    if (!machine_.IsNullOrDisconnected()) seenConnected_ = true;
    return;
  }
  if (state_ == kJoining) {
    // Measures the silence of the machine, not the time spent joining: a slow join goes on as long
    // as something was received within the last 15 seconds.
    if (machine_ && machine_.GetTimeSinceReceive() > 15.0f) {
      context_->TransportLog(
          0, oStringA::FromFormat("FailToJoinSession2: 0x%016" PRIx64 ": %s", session_->Id(), machine_.GetName().Text()));
      // A copy is needed because RemoveMachine abandons this entry, which releases machine_, and
      // still uses its argument afterwards.
      const MachineHandle machine = machine_;
      // Removing the machine may release the last other reference to the session, whose destructor
      // deletes this entry. The hold delays that to the end of the block, after which no member
      // may be touched.
      SessionHandle hold(session_);
      session_->RemoveMachine(machine, 4);
    }
    return;
  }
  // Idle and Joined entries have no timer. SetJoined does not unlink the entry, so it leaves the
  // advance list here, one advance later.
  SetAdvancingLink(false);
}

// --- Session ------------------------------------------------------------------------

Session::Session(oNetObjectContext* context, uint64_t id, const oStringA& name)
    : AdvancingObject(context), id_(id), name_(name) {
  gLiveSessions.fetch_add(1, std::memory_order_relaxed);
  SetAdvancingLink(true);
}

Session::~Session() {
  SetAdvancingLink(false);
  // Called while the member entries still exist, so the context deals with a whole session.
  if (context_ != nullptr) context_->ForgetSession(this);
  for (SessionMember* member : members_table_) delete member;
  delete localMember_;
  gLiveSessions.fetch_sub(1, std::memory_order_relaxed);
}

void Session::ReleaseReference() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference. A
  // new session starts at 0 and needs a handle to own it.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

SessionMember* Session::FindMember(const MachineHandle& machine) const {
  // A null machine stands for the local entry of an offline context. The result is null when the
  // machine has no entry yet.
  if (!machine) return localMember_;
  const uint32_t index = machine.GetIndex();
  return index < members_table_.size() ? members_table_[index] : nullptr;
}

SessionMember& Session::MemberFor(const MachineHandle& machine) {
  if (!machine) {
    if (localMember_ == nullptr) localMember_ = new SessionMember(this);
    return *localMember_;
  }
  const uint32_t index = machine.GetIndex();
  // Grows to fit the index and leaves gaps: index 5 in a table of 2 gives 6 places, with null in
  // the unused ones, so loops over the table must test for null. The entries are separate
  // allocations, so references to them survive the growth.
  if (index >= members_table_.size()) members_table_.resize(index + 1, nullptr);
  if (members_table_[index] == nullptr) members_table_[index] = new SessionMember(this);
  return *members_table_[index];
}

SessionMember::State Session::MemberState(const MachineHandle& machine) const {
  const SessionMember* member = FindMember(machine);
  // A machine without an entry reads as Idle, and asking does not create one.
  return member != nullptr ? member->GetState() : SessionMember::kIdle;
}

void Session::JoinMachine(const MachineHandle& machine) {
  if (context_ == nullptr) return;
  SessionMember& member = MemberFor(machine);
  if (member.GetState() == SessionMember::kJoined) return;
  member.Join(machine);
  // The local machine has nobody to wait for and is Joined at once. A remote one stays Joining
  // under the silence check until its joined letter reaches HandleJoined.
  if (context_->IsLocal(machine)) {
    member.SetJoined();
    context_->TransportLog(0, oStringA::FromFormat("IJoinSession:%s: 0x%016" PRIx64 ": %s", name_.Text(), id_,
                                                   machine.GetName().Text()));
  } else {
    member.StartTimers();
  }
  context_->AddSessionToMachine(machine, this);
  if (machine.IsServer()) hasServerMember_ = true;
}

void Session::AddMachine(const MachineHandle& machine) {
  if (!machine || context_ == nullptr) return;
  const SessionMember::State state = MemberState(machine);
  // A Requesting machine gets past this test, but RequestJoin ignores it because it is not Idle.
  if (state == SessionMember::kJoining || state == SessionMember::kJoined) return;
  if (context_->IsLocal(machine)) {
    JoinMachine(machine);
    return;
  }
  MemberFor(machine).RequestJoin(machine);
}

void Session::RemoveMachine(const MachineHandle& machine, int32_t reason) {
  if (context_ == nullptr) return;
  // Keeps the session alive to the end, even if a call below releases the last other reference.
  SessionHandle hold(this);
  context_->RemoveSessionFromMachine(machine, this);
  // Abandon releases the entry's own machine handle, so callers must pass a copy and not the
  // entry's Machine(): the argument is used again below.
  if (SessionMember* member = FindMember(machine)) member->Abandon();
  const bool local = context_->IsLocal(machine);
  context_->TransportLog(0, oStringA::FromFormat("%cLeftSession(%d): 0x%016" PRIx64 ": %s", local ? 'I' : ' ',
                                                 static_cast<int>(reason), id_, machine.GetName().Text()));
  context_->OnMachineLeftSession(machine, reason);
  if (!local) return;
  // When the local machine leaves, the remote members go too. Their handles are copied first,
  // because removing a member clears the handle in its entry.
  std::vector<MachineHandle> others;
  for (SessionMember* member : members_table_) {
    if (member != nullptr && member->GetState() != SessionMember::kIdle && member->Machine() &&
        !context_->IsLocal(member->Machine())) {
      others.push_back(member->Machine());
    }
  }
  for (const MachineHandle& other : others) {
    context_->SendSessionLeft(other, id_);
    // This goes one level deep, since a remote machine returns at the test for local above.
    // Leaving with three remote members makes four removals in all.
    RemoveMachine(other, 6);
  }
}

std::vector<MachineHandle> Session::GetMembers() const {
  std::vector<MachineHandle> members;
  auto take = [&](const SessionMember* member) {
    if (member == nullptr) return;
    // Requesting machines are left out, as they have not answered. The result holds copies, so a
    // caller may change the session while walking it.
    if (member->GetState() == SessionMember::kJoining || member->GetState() == SessionMember::kJoined) {
      members.push_back(member->Machine());
    }
  };
  take(localMember_);
  for (const SessionMember* member : members_table_) take(member);
  return members;
}

uint32_t Session::CountConnectedMembers() const {
  uint32_t count = 0;
  for (const MachineHandle& machine : GetMembers()) count += machine.IsConnected() ? 1 : 0;
  return count;
}

bool Session::HasPendingRequest() const {
  // A letter is held from RequestJoin until the entry joins, is abandoned or drops it, so this
  // finds requests that are still open.
  if (localMember_ != nullptr && localMember_->HasJoinLetter()) return true;
  for (const SessionMember* member : members_table_) {
    if (member != nullptr && member->HasJoinLetter()) return true;
  }
  return false;
}

bool Session::HasMember(const MachineHandle& machine) const {
  const SessionMember::State state = MemberState(machine);
  return state == SessionMember::kJoining || state == SessionMember::kJoined;
}

bool Session::IsMemberSettled(const MachineHandle& machine) const {
  const SessionMember::State state = MemberState(machine);
  // Settled means that no join is under way, not that the machine is a member: an unknown machine
  // is settled, a Joining one is not.
  return state == SessionMember::kIdle || state == SessionMember::kJoined;
}

float Session::AverageMemberQuality() const {
  float sum = 0.0f;
  uint32_t count = 0;
  auto take = [&](const SessionMember* member) {
    if (member == nullptr) return;
    if (member->GetState() != SessionMember::kJoining && member->GetState() != SessionMember::kJoined) return;
    const MachineHandle& machine = member->Machine();
    // The local machine counts as 100, and a remote one without a connection is skipped rather
    // than counted as 0. Local 100 and remote 60 give 80, and a third, disconnected member leaves
    // it at 80.
    if (context_->IsLocal(machine)) {
      sum += 100.0f;
      ++count;
    } else if (machine.IsConnected()) {
      sum += machine.GetLinkQuality(nullptr);
      ++count;
    }
  };
  take(localMember_);
  for (const SessionMember* member : members_table_) take(member);
  return count == 0 ? 100.0f : sum / static_cast<float>(count);
}

void Session::ResetMember(uint32_t machineIndex) {
  if (machineIndex < members_table_.size() && members_table_[machineIndex] != nullptr) {
    // Unlike RemoveMachine, this tells no other machine and leaves the context's own list of
    // sessions alone. The entry stays in the table for the next join.
    members_table_[machineIndex]->Abandon();
  }
}

// --- Objects --------------------------------------------------------------------------

void Session::AddObject(const GameObjectHandle& object) {
  // Refusing an object that is already a member also ends the recursion below when subsidiaries
  // lead back to an object already added.
  if (!object.IsSet() || context_ == nullptr || members_.count(object) != 0) return;
  SessionHandle hold(this);
  members_.insert(object);
  NetObjectRecord* record = object.Record();
  const int32_t state = record->LifeState();
  // An object still being built, whose authority has not finished joining, is part of the join. It
  // moves from expected_ to arriving_, so it is not waited for twice.
  if (state > NetObjectRecord::kNoObject && state < NetObjectRecord::kAwaitingReadyToGoLive &&
      MemberState(record->GetAuthorityMachine()) != SessionMember::kJoined) {
    arriving_.insert(object);
    expected_.erase(object);
  }
  record->InsertSession(this);
  // Only the machine with authority sends anything, and only once the object is built far enough.
  // Otherwise the membership alone is recorded, and the subsidiaries are not visited.
  if (!record->HasLocalAuthority() || state < NetObjectRecord::kAwaitingReadyToGoLive) return;
  oNet2::Transport* transport = context_->GetTransport();
  if (transport == nullptr) return;
  // Machines that hold a copy already need just the new session list; members without one are sent
  // the object in the next loop.
  for (const MachineHandle& machine : transport->GetMachines(true)) {
    if (context_->IsRemote(machine) && record->Holds(machine)) context_->SendObjectSessions(machine, record);
  }
  oNetObject* netObject = record->Object();
  for (const MachineHandle& machine : GetMembers()) {
    if (!context_->IsRemote(machine) || record->Holds(machine)) continue;
    if (record->GetRoleOf(machine) == kRoleNoCopy) continue;
    // Written as a negated comparison so that a NaN weight is turned away along with zero and
    // negative ones.
    if (netObject == nullptr || !(netObject->GetMachineWeight(machine) > 0.0f)) continue;
    record->SendToMachine(machine);
  }
  for (const GameObjectHandle& sub : record->CollectSubsidiaries()) {
    if (!IsLocalOnlyId(sub.GetId())) AddObject(sub);
  }
}

void Session::DropObject(NetObjectRecord* record) {
  // The record's session set may hold the last reference to this session, and EraseSession gives
  // it up.
  SessionHandle hold(this);
  GameObjectHandle object(record);
  arriving_.erase(object);
  expected_.erase(object);
  members_.erase(object);
  record->EraseSession(this);
}

void Session::RemoveObject(const GameObjectHandle& object, int32_t deathCode, bool quiet) {
  if (!object.IsSet() || context_ == nullptr || members_.count(object) == 0) return;
  SessionHandle hold(this);
  GameObjectHandle keep = object;
  NetObjectRecord* record = object.Record();
  // Dropped before the tests below, so that SharesSessionWith no longer counts this session.
  DropObject(record);
  const int32_t state = record->LifeState();
  if (record->HasLocalAuthority()) {
    if (state != NetObjectRecord::kDying && state != NetObjectRecord::kLive) return;
    for (const GameObjectHandle& sub : record->CollectSubsidiaries()) {
      if (!IsLocalOnlyId(sub.GetId())) RemoveObject(sub, deathCode, quiet);
    }
    oNet2::Transport* transport = context_->GetTransport();
    if (transport == nullptr) return;
    for (const MachineHandle& machine : transport->GetMachines(true)) {
      if (!context_->IsRemote(machine) || !record->Holds(machine)) continue;
      // With the object in two sessions and the machine in both, leaving one still shares the
      // other, so the machine keeps its copy and gets the shorter list.
      if (record->SharesSessionWith(context_->SessionsOf(machine))) {
        context_->SendObjectSessions(machine, record);
        continue;
      }
      // A quiet removal skips the death report, but the machine is still forgotten as a holder.
      if (!quiet) context_->ReportDeath(machine, object, static_cast<uint8_t>(deathCode));
      record->ForgetMachine(machine);
    }
    return;
  }
  // From here on the authority is elsewhere and only the local copy is at stake. It stays while
  // another session of the local machine covers it.
  if (record->SharesSessionWith(context_->SessionsOf(context_->LocalMachine()))) return;
  if (!record->IsReadyToClaim()) {
    record->KillObject(deathCode);
    return;
  }
  oNetObject* netObject = record->Object();
  SessionList chosen;
  // Without an object to ask, the fate is 1 and the record is killed. Fate 2 takes the object over
  // into the chosen sessions, 3 keeps it on this machine only, and other values leave it as it is.
  const int32_t fate = netObject != nullptr ? netObject->ChooseFate(3, chosen) : 1;
  if (fate == 0 || fate == 1) {
    record->KillObject(deathCode);
  } else if (fate == 2) {
    // The sessions are added before authority is taken, so AddObject stops at its authority test
    // and sends nothing.
    for (const SessionHandle& session : chosen) session.AddObject(object);
    record->SetAuthority(context_->LocalMachine(), false);
  } else if (fate == 3) {
    record->MakeLocalOnly();
  }
}

void Session::Expect(const GameObjectHandle& object, float seconds) {
  // A repeated announcement does not restart the wait: an object announced with 90 seconds and
  // again after 40 still has 50 left.
  if (!object.IsSet() || arriving_.count(object) != 0 || expected_.count(object) != 0) return;
  expected_.emplace(object, seconds);
}

void Session::Advance(float seconds) {
  elapsed_ += seconds;
  for (auto it = expected_.begin(); it != expected_.end();) {
    it->second -= seconds;
    const int32_t state = it->first.GetState();
    // Time left and a state above kDying keep the object waiting, until it reaches
    // kAssigningVariables and counts as arriving.
    if (it->second > 0.0f && state > NetObjectRecord::kDying) {
      if (state >= NetObjectRecord::kAssigningVariables) {
        arriving_.insert(it->first);
        it = expected_.erase(it);
      } else {
        ++it;
      }
      continue;
    }
    // Out of time or dying: an object that got far enough is still followed in arriving_, another
    // is given up so that it cannot hold up IsSettling.
    if (state >= NetObjectRecord::kAssigningVariables) arriving_.insert(it->first);
    it = expected_.erase(it);
  }
}

bool Session::IsSettling() {
  // Finished and dead objects are cleared out when the question is asked, as Advance does not do
  // it; this is why the method is not const.
  for (auto it = arriving_.begin(); it != arriving_.end();) {
    const int32_t state = it->GetState();
    if (!it->IsSet() || state == NetObjectRecord::kDying || state == NetObjectRecord::kNoObject ||
        state == NetObjectRecord::kLive) {
      it = arriving_.erase(it);
    } else {
      ++it;
    }
  }
  if (HasPendingRequest() || !expected_.empty()) return true;
  for (const GameObjectHandle& object : arriving_) {
    const int32_t state = object.GetState();
    // Objects past kFinaliseVariables but not yet live stay in arriving_ without holding up the
    // answer.
    if (state >= NetObjectRecord::kConstructing && state <= NetObjectRecord::kFinaliseVariables) return true;
  }
  return false;
}

// --- Letters ------------------------------------------------------------------------------

void Session::HandleJoinRequest(const MachineHandle& machine) {
  if (context_ == nullptr) return;
  SessionHandle hold(this);
  const SessionMember::State local = MemberState(context_->LocalMachine());
  if (local != SessionMember::kJoining && local != SessionMember::kJoined) {
    context_->SendSessionLeft(machine, id_);
    return;
  }
  const SessionMember::State state = MemberState(machine);
  // Requesting is accepted too, as both machines may have asked each other at the same time.
  if (state == SessionMember::kIdle || state == SessionMember::kRequesting) {
    // Joining comes before the sending, since a machine receives objects only while it shares a
    // session with them.
    JoinMachine(machine);
    context_->SendSessionMembers(machine, this);
    context_->SendSessionObjects(machine);
    context_->SendSessionJoined(machine, this);
    return;
  }
  ObjectLogFormat(0,
                  "SESJOIN message completely out of context - to send SESJOIN the machine must have disconnected "
                  "first and so cleared to Idle\nMachine %s was in state %d when SESJOIN arrived",
                  machine.GetName().Text(), static_cast<int>(state));
}

void Session::HandleMemberList(const MachineHandle& machine, const std::vector<MachineHandle>& members) {
  if (context_ == nullptr) return;
  SessionHandle hold(this);
  const SessionMember::State local = MemberState(context_->LocalMachine());
  if (local != SessionMember::kJoining && local != SessionMember::kJoined) {
    context_->SendSessionLeft(machine, id_);
    return;
  }
  // The member list also answers this machine's own request. An entry that went back to Idle
  // meanwhile, for example after the 30 seconds, ignores the late list below.
  if (MemberState(machine) == SessionMember::kRequesting) JoinMachine(machine);
  const SessionMember::State state = MemberState(machine);
  if (state != SessionMember::kJoining && state != SessionMember::kJoined) return;
  context_->SendSessionObjects(machine);
  context_->SendSessionJoined(machine, this);
  // Spreads the join to the rest of the group. If the list names this machine, the sender and a
  // third one, just the third is sent a request, as the other two are Joining or Joined already.
  for (const MachineHandle& member : members) AddMachine(member);
}

void Session::HandleJoined(const MachineHandle& machine, const std::vector<GameObjectHandle>& objects) {
  if (context_ == nullptr) return;
  SessionHandle hold(this);
  SessionMember* member = FindMember(machine);
  const SessionMember::State before = member != nullptr ? member->GetState() : SessionMember::kIdle;
  if (before == SessionMember::kJoining) {
    member->SetJoined();
    context_->TransportLog(0, oStringA::FromFormat(" JoinSession:%s: 0x%016" PRIx64 ": %s", name_.Text(), id_,
                                                   machine.GetName().Text()));
  }
  // Tests the state from before the letter, so the one that completes the join goes on to its
  // objects and a repeated one stops here.
  if (before == SessionMember::kJoined) return;
  for (const GameObjectHandle& object : objects) Expect(object, kExpectSeconds);
  // The session must be in the advance list for the waits in expected_ to run down.
  SetAdvancingLink(true);
}

oStringA Session::Describe() const {
  uint32_t counts[4] = {};
  auto take = [&](const SessionMember* member) {
    // The mask keeps the index within the four counters. Idle entries are counted but not printed:
    // one Requesting, none Joining and five Joined show as 1:0:5.
    if (member != nullptr) ++counts[member->GetState() & 3];
  };
  take(localMember_);
  for (const SessionMember* member : members_table_) take(member);
  return oStringA::FromFormat("Session 0x%016" PRIx64 " { x%u } '%s' %u:%u:%u members", id_, RefCount(), name_.Text(),
                              counts[1], counts[2], counts[3]);
}

// --- SessionHandle ---------------------------------------------------------------------------

void SessionHandle::JoinLocalMachine() const {
  if (session_ != nullptr && session_->Context() != nullptr) session_->JoinMachine(session_->Context()->LocalMachine());
}

void SessionHandle::LeaveLocalMachine() const {
  if (session_ != nullptr && session_->Context() != nullptr) {
    // Leaving locally also takes the remote members out of the session and tells them, as
    // RemoveMachine does for the local machine.
    session_->RemoveMachine(session_->Context()->LocalMachine(), 3);
  }
}
