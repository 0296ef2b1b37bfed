// The network half of GameObjectHandle: machines, roles and sessions of a
// handle's record, and the stream forms of handles, sessions and machine
// lists.
#include <algorithm>

#include "engine/net/machine.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/replication/replication_stream.h"
#include "engine/replication/session.h"
#include "src/core/serialisation/type_id.h"

using oNet2::MachineHandle;

namespace {
// BeginLinked and EndLinked both hand out iterators into this one vector for an empty handle, so
// such a loop runs zero times. Iterators from two separate temporaries could not be compared.
const std::vector<Session*> kHandleNoSessions;
}  // namespace

MachineHandle GameObjectHandle::GetAuthorityMachine() const {
  return record_ != nullptr ? Record()->GetAuthorityMachine() : MachineHandle();
}

void GameObjectHandle::ClaimAuthority(const MachineHandle& machine) const {
  if (record_ != nullptr) Record()->SetAuthority(machine, false);
}

int32_t GameObjectHandle::GetRole() const { return record_ != nullptr ? Record()->GetRole() : kRoleNoCopy; }

int32_t GameObjectHandle::GetRoleMask() const { return record_ != nullptr ? Record()->GetRoleMask() : kRoleNoCopy; }

bool GameObjectHandle::IsThirdMachineLocal() const { return record_ != nullptr && Record()->IsThirdMachineLocal(); }

// A record cut loose from its context, a machine without a role on the object and a machine
// sharing no session with it all answer false. A remote machine that passes these tests is
// accepted at once; the local one must also find the record ready to claim.
bool GameObjectHandle::CanHandOffTo(const MachineHandle& machine) const {
  if (record_ == nullptr) return false;
  NetObjectRecord* record = Record();
  oNetObjectContext* context = record->Context();
  if (context == nullptr || record->GetRoleOf(machine) == kRoleNoCopy) return false;
  if (!record->SharesSessionWith(context->SessionsOf(machine))) return false;
  return context->IsRemote(machine) || record->IsReadyToClaim();
}

// The claim state is read from the top-level record, so a subsidiary answers with the state of the
// object it hangs under. HasAuthorityCandidates does the same.
bool GameObjectHandle::IsClaimRunning() const {
  return record_ != nullptr && Record()->TopLevel()->GetClaimState() != NetObjectRecord::kAuthStatic;
}

// The record takes both role values together, so the one not being changed is read back and passed
// in again.
void GameObjectHandle::SetRoleValueForThirdMachine(int32_t value) const {
  if (record_ != nullptr) Record()->SetRoleValues(value, Record()->RoleOtherwise());
}

void GameObjectHandle::SetRoleValueOtherwise(int32_t value) const {
  if (record_ != nullptr) Record()->SetRoleValues(Record()->RoleForThird(), value);
}

void GameObjectHandle::SetThirdMachine(const MachineHandle& machine) const {
  if (record_ != nullptr) Record()->SetThirdMachine(machine);
}

uint64_t GameObjectHandle::GetAuthorityScore(const MachineHandle& machine) const {
  if (record_ == nullptr || !machine) return 0;
  return Record()->AuthorityScore(machine);
}

void GameObjectHandle::ReportAuthority(const MachineHandle& claimed, const MachineHandle& source) const {
  if (record_ != nullptr) Record()->ReportAuthority(claimed, source);
}

bool GameObjectHandle::HasAuthorityCandidates() const {
  return record_ != nullptr && Record()->TopLevel()->HasAuthorityCandidates();
}

bool GameObjectHandle::IsAuthorityLocked() const { return record_ != nullptr && Record()->IsAuthorityLocked(); }

void GameObjectHandle::SetAuthorityLocked(bool locked) const {
  if (record_ != nullptr) Record()->SetAuthorityLocked(locked);
}

bool GameObjectHandle::HasParentBinding() const { return record_ != nullptr && Record()->IsSubsidiary(); }

// This points at the record's list and is no copy. Copy it before removing the object from
// sessions in a loop, as ForkToMachine does.
const std::vector<Session*>* GameObjectHandle::GetEntryMember() const {
  return record_ != nullptr ? &Record()->Sessions() : nullptr;
}

std::vector<Session*>::const_iterator GameObjectHandle::BeginLinked() const {
  return record_ != nullptr ? Record()->Sessions().begin() : kHandleNoSessions.begin();
}

std::vector<Session*>::const_iterator GameObjectHandle::EndLinked() const {
  return record_ != nullptr ? Record()->Sessions().end() : kHandleNoSessions.end();
}

void GameObjectHandle::RemoveFromSession(const SessionHandle& session, int32_t deathCode) const {
  if (record_ != nullptr && session.IsSet()) session->RemoveObject(*this, deathCode, false);
}

// The session changes depend on `keep`. With the object in A and B, keep A and fork B leaves only
// B; keep C joins C, then leaves A and B whatever `fork` is. An empty `keep` changes no session.
// In each case the objects are notified and the fork is sent, provided the record still has a
// context.
void GameObjectHandle::ForkToMachine(const SessionHandle& keep, const SessionHandle& fork,
                                     const MachineHandle& target) const {
  if (record_ == nullptr) return;
  NetObjectRecord* record = Record();
  oNetObjectContext* context = record->Context();
  if (context == nullptr) return;
  // The copy holds a count of its own, so the record stays valid through the removals below even
  // if the handle this was called on is released meanwhile.
  const GameObjectHandle self = *this;
  const std::vector<GameObjectHandle> subsidiaries = record->CollectSubsidiaries();
  if (keep.IsSet() && keep.HasObject(self)) {
    if (fork.IsSet()) {
      fork->RemoveObject(self, 0, true);
      for (const GameObjectHandle& sub : subsidiaries) {
        // Subsidiaries with a local-only id are passed over in each session step here, both
        // joining and leaving.
        if (!IsLocalOnlyId(sub.GetId())) fork->RemoveObject(sub, 0, true);
      }
    }
  } else if (keep.IsSet()) {
    // Joining comes before leaving, so the object is not without a session in between.
    keep.AddObject(self);
    for (const GameObjectHandle& sub : subsidiaries) {
      if (!IsLocalOnlyId(sub.GetId())) keep.AddObject(sub);
    }
    auto leaveOthers = [&](const GameObjectHandle& object) {
      // The list is copied because RemoveObject may change the record's own list during the loop.
      const std::vector<Session*> sessions = object.Record()->Sessions();
      for (Session* session : sessions) {
        if (session == keep.Get()) continue;
        // Keeps a reference to the session for the length of the call, in case the removal drops
        // another one.
        SessionHandle hold(session);
        session->RemoveObject(object, 0, true);
      }
    };
    leaveOthers(self);
    for (const GameObjectHandle& sub : subsidiaries) {
      if (!IsLocalOnlyId(sub.GetId())) leaveOthers(sub);
    }
  }
  if (oNetObject* object = record->Object()) object->OnAuthorityChanging(target, 1);
  for (const GameObjectHandle& sub : subsidiaries) {
    // Subsidiaries that have not yet reached this state, or have no object attached, are not
    // notified. The main object above is checked only for being attached.
    if (sub.GetState() >= NetObjectRecord::kAwaitingReadyToGoLive && sub.GetObject() != nullptr) {
      sub.GetObject()->OnAuthorityChanging(target, 1);
    }
  }
  context->SendFork(target, record, fork.Get());
}

// --- Stream forms -----------------------------------------------------------------------

void WriteObjectHandle(oBitStream& stream, const GameObjectHandle& handle) { WriteObjectId(stream, handle.GetId()); }

// The id is read before anything is checked, so the stream stands behind it even when the result
// is an empty handle, and the fields that follow are still read from the right place.
void ReadObjectHandle(oBitStream& stream, GameObjectHandle& handle) {
  const ObjectId id = ReadObjectId(stream);
  ReplicationStreamInfo* info = FindReplicationInfo(stream);
  if (id == 0 || info == nullptr || info->context == nullptr) {
    handle.Release();
    return;
  }
  handle = info->context->FindOrCreateRecord(id, false);
}

oBitStream& WriteObjectHandleOp(oBitStream& stream, const GameObjectHandle& handle) {
  WriteObjectHandle(stream, handle);
  return stream;
}

oBitStream& ReadObjectHandleOp(oBitStream& stream, GameObjectHandle& handle) {
  ReadObjectHandle(stream, handle);
  return stream;
}

void OptionalObjectRef::Read(oBitStream& stream) {
  if (!stream.ReadBool()) {
    handle.Release();
    return;
  }
  ReadObjectHandle(stream, handle);
}

// The presence bit follows the handle, not the id. A set handle whose record id was cleared writes
// a 1 bit and then id 0, which Read turns into an empty handle.
void OptionalObjectRef::Write(oBitStream& stream) const {
  stream.WriteBool(handle.IsSet());
  if (handle.IsSet()) WriteObjectHandle(stream, handle);
}

void WriteSessionHandle(oBitStream& stream, const SessionHandle& session) { WriteObjectId(stream, session.GetId()); }

// As with object handles, the id is consumed first; an id 0 or a stream without a context releases
// whatever session the argument held.
void ReadSessionHandle(oBitStream& stream, SessionHandle& session) {
  const uint64_t id = ReadObjectId(stream);
  ReplicationStreamInfo* info = FindReplicationInfo(stream);
  if (id == 0 || info == nullptr || info->context == nullptr) {
    session.Release();
    return;
  }
  session = info->context->FindOrCreateSession(id, oStringA("ReadSession"));
}

// ReadSessionSet must set the same width and compact flag before it reads the count, or the two
// sides disagree on where the first session starts.
void WriteSessionSet(oBitStream& stream, const std::vector<SessionHandle>& sessions) {
  stream.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  stream.WriteUInt32(static_cast<uint32_t>(sessions.size()));
  for (const SessionHandle& session : sessions) WriteSessionHandle(stream, session);
}

void ReadSessionSet(oBitStream& stream, std::vector<SessionHandle>& sessions) {
  sessions.clear();
  stream.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  const uint32_t count = stream.ReadUInt32();
  // The bound reckons with 16 bits per session: with 160 bits left a count of 10 passes and 11 is
  // refused. This keeps a corrupt count from driving a huge loop.
  if (count > stream.BitsLeft() / 16) {
    if (auto* sink = static_cast<IStreamErrorSink*>(stream.FindInterface(InterfaceIdOf<IStreamErrorSink>()))) {
      sink->ReportError(oStringA::FromFormat("A session set of %u sessions cannot fit in the %u bits left", count,
                                             stream.BitsLeft()));
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SessionHandle session;
    ReadSessionHandle(stream, session);
    // Empty handles and repeats are dropped, so the set can be smaller than the count: A, empty, A
    // gives just A. The order of first appearance is kept.
    if (session.IsSet() && std::find(sessions.begin(), sessions.end(), session) == sessions.end()) {
      sessions.push_back(session);
    }
  }
}

// Unlike the reading of a session set, nothing is filtered here: the count matches the entries
// written, repeats and unset machines included.
void WriteMachineList(oBitStream& stream, const std::vector<MachineHandle>& machines) {
  stream.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  stream.WriteUInt32(static_cast<uint32_t>(machines.size()));
  for (const MachineHandle& machine : machines) oNet2::WriteMachineHandle(stream, machine);
}
