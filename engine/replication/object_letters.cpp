// "-OBJ" (death notices and their reporter), "OBJLive", "AUTH->", "FORK",
// and the server-administration kinds read without a listener.
#include "engine/replication/object_letters.h"

#include <algorithm>
#include <cinttypes>

#include "engine/net/machine.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/replication/server_admin_letters.h"

using oNet2::MachineHandle;

namespace {

// "-OBJ": raw 10-bit (count - 1), then count entries {object id, raw 8-bit
// reason}.
class DeathKind final : public ReplicationLetterType {
 public:
  DeathKind(oNetObjectContext& context, oNet2::Transport& transport)
      : ReplicationLetterType(context, transport, oNetObjectContext::kDeaths, oNet2::Reliable, "-OBJ", 1.0f, 1.0f, 2) {}

  oStringA DescribeBody(ReplicationReader& reader) override {
    // The raw field holds the count less one, so 0 means one entry and 1023 means 1024. No bound
    // is needed here, because the loop stops at the first read error.
    const uint32_t count = reader.ReadBits(10) + 1;
    oStringA text = name_;
    for (uint32_t i = 0; i < count && !reader.HasError(); ++i) {
      oStringA idText;
      reader.ReadId(&idText);
      const uint32_t reason = reader.ReadBits(8);
      text += oStringA(i == 0 ? ":" : ",") + idText + oStringA::FromFormat("(%i)", static_cast<int>(reason));
    }
    return text;
  }

  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const uint32_t count = reader.ReadBits(10) + 1;
    if (reader.HasError()) return;
    // Refuses a count that the remaining bits cannot hold at 24 bits an entry: with 240 bits left,
    // 11 entries are too many. This comes before the reserve and the loop, which does not itself
    // stop on errors.
    if (count > reader.BitsLeft() / 24) {
      reader.ReportFatal(oStringA::FromFormat("%u entries with %u bits left", count, reader.BitsLeft()));
      return;
    }
    // All entries are read before the first is applied, so a letter that breaks off half way kills
    // nothing.
    std::vector<std::pair<ObjectId, uint32_t>> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const ObjectId id = reader.ReadId();
      const uint32_t reason = reader.ReadBits(8);
      entries.emplace_back(id, reason);
    }
    if (repeat || reader.HasError()) return;
    const MachineHandle sender = reader.SenderHandle();
    for (const auto& entry : entries) Apply(sender, entry.first, static_cast<int32_t>(entry.second));
  }

 private:
  // Decides what one notice means for the local copy: give up a claim, ignore it, kill the object,
  // take it over, or keep it as local only. An id without a record is ignored.
  void Apply(const MachineHandle& sender, ObjectId id, int32_t reason) {
    const GameObjectHandle handle = context_.FindRecord(id);
    NetObjectRecord* record = handle.Record();
    if (record == nullptr) return;
    // The notice comes from the very machine our pending claim is directed at. The claim is
    // reverted and the object is not killed here.
    if (record->HasLocalAuthority() && sender == record->GetClaimTarget() && record->GetClaimState() != 0) {
      record->RevertClaim();
      return;
    }
    const bool fromAuthority = sender == record->GetAuthorityMachine();
    // A machine that is not the authority is heeded only for reasons 0 and 4; with any other
    // reason its notice is dropped.
    if (!fromAuthority && reason != 0 && reason != 4) return;
    // A copy that is not ready to claim cannot be taken over, so it is killed without asking the
    // object.
    if (!record->IsReadyToClaim()) {
      record->KillObject(reason);
      return;
    }
    oNetObject* object = record->Object();
    SessionList chosen;
    // The object picks its own fate, and may name sessions in chosen. A record without an object
    // counts as verdict 1, which ends in KillObject.
    int32_t verdict = object != nullptr ? object->ChooseFate(reason, chosen) : 1;
    const GameObjectHandle parent = record->Parent();
    // Verdict 0 leaves the choice to the parent, if there is one with an object that is far enough
    // along. Otherwise it stays 0 and the object is killed below.
    if (verdict == 0 && parent.IsSet() && parent.GetState() >= NetObjectRecord::kAwaitingReadyToGoLive &&
        parent.GetObject() != nullptr) {
      verdict = parent.GetObject()->ChooseFateOnDeath(handle, reason);
    }
    // Verdict 2 keeps the object under local authority. A subsidiary is left as it is, since
    // authority is not claimed for it separately here.
    if (verdict == 2) {
      if (parent.IsSet()) return;
      for (const SessionHandle& session : chosen) session.AddObject(handle);
      // With reason 7 the claim is put off through StartClaimDelay; with other reasons this
      // machine takes authority at once. The chosen sessions have been added by then in both
      // cases.
      if (reason == 7) {
        record->StartClaimDelay();
        return;
      }
      ObjectLogFormat(1, "Claim authority of %s after death notification %d from %s", record->GetDebugName().Text(),
                      static_cast<int>(reason), sender.GetName().Text());
      record->SetAuthority(context_.LocalMachine(), false);
      return;
    }
    if (verdict == 3) {
      record->MakeLocalOnly();
      return;
    }
    // Any verdict outside 0 to 3 leaves the object untouched.
    if (verdict == 0 || verdict == 1) record->KillObject(reason);
  }
};

// "OBJLive": the authority's copy is live.
class ObjectLiveKind final : public ReplicationLetterType {
 public:
  ObjectLiveKind(oNetObjectContext& context, oNet2::Transport& transport)
      : ReplicationLetterType(context, transport, oNetObjectContext::kObjLive, oNet2::Reliable, "OBJLive", 1.0f, 1.0f,
                              2) {}
  oStringA DescribeBody(ReplicationReader& reader) override {
    oStringA idText;
    reader.ReadId(&idText);
    return name_ + idText;
  }
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const ObjectId id = reader.ReadId();
    if (repeat || reader.HasError()) return;
    const GameObjectHandle handle = context_.FindRecord(id);
    NetObjectRecord* record = handle.Record();
    if (record == nullptr) return;
    // The sender must hold the authority role for this object; the same letter from another
    // machine changes nothing. A flag that is already set is not set again.
    if (record->GetRoleOf(reader.SenderHandle()) == kRoleAuthority && !record->GoLiveFlag()) {
      record->SetGoLiveFlag(true);
    }
  }
};

// "AUTH->": the new authority is named (26) or is the receiver (27).
class AuthorityKind final : public ReplicationLetterType {
 public:
  // One class serves both letter ids. The id passed in decides whether a machine handle is
  // expected after the object id, so each instance must sit in the slot of its own id.
  AuthorityKind(oNetObjectContext& context, oNet2::Transport& transport, uint32_t id)
      : ReplicationLetterType(context, transport, id, oNet2::Reliable, "AUTH->", 1.0f, 1.0f, 2) {}
  oStringA DescribeBody(ReplicationReader& reader) override {
    oStringA idText;
    reader.ReadId(&idText);
    if (Id() == oNetObjectContext::kAuthToReceiver) return name_ + idText + oStringA(" to Rx");
    MachineHandle named;
    oNet2::ReadMachineHandle(reader, named);
    return name_ + idText + oStringA(" to ") + named.GetName();
  }
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const ObjectId id = reader.ReadId();
    MachineHandle named;
    // The receiver form has no handle on the wire, so the new authority is this machine by
    // definition. Trying to read a handle here would run past the letter's own fields.
    if (Id() == oNetObjectContext::kAuthToReceiver) {
      named = context_.LocalMachine();
    } else {
      oNet2::ReadMachineHandle(reader, named);
    }
    if (repeat || reader.HasError()) return;
    const GameObjectHandle handle = context_.FindRecord(id);
    NetObjectRecord* record = handle.Record();
    if (record == nullptr || !named) return;
    const bool local = context_.IsLocal(named);
    // This machine cannot take over a copy that is not ready to claim, so the handover is ignored.
    // The test is not made when another machine is named.
    if (local && !record->IsReadyToClaim()) return;
    if (local) {
      // When authority comes here, the object and then its subsidiaries try to go live before the
      // claim is recorded. A handover to another machine goes straight to the claim.
      record->TryGoLive();
      for (const GameObjectHandle& sub : record->CollectSubsidiaries()) sub.Record()->TryGoLive();
    }
    record->OnAuthorityClaimed(reader.SenderHandle(), named);
  }
};

// "FORK": the object moves into the session with the receiver as authority.
class ForkKind final : public ReplicationLetterType {
 public:
  ForkKind(oNetObjectContext& context, oNet2::Transport& transport)
      : ReplicationLetterType(context, transport, oNetObjectContext::kFork, oNet2::Reliable, "FORK", 1.0f, 1.0f, 2) {}
  // Uses lookups that create nothing, so describing a letter leaves the context as it was.
  // HandleBody, by contrast, creates a missing record or session.
  oStringA DescribeBody(ReplicationReader& reader) override {
    const ObjectId id = reader.ReadId();
    const uint64_t session = reader.ReadId();
    return name_ + context_.FindRecord(id).GetDebugName() + oStringA(" to ") + context_.FindSession(session).Describe();
  }
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const ObjectId id = reader.ReadId();
    const uint64_t sessionId = reader.ReadId();
    if (repeat || reader.HasError()) return;
    // The object may be unknown here, so its record is created when missing, as is the session.
    // Nothing is forked unless both handles are set.
    const GameObjectHandle handle = context_.FindOrCreateRecord(id, false);
    const SessionHandle session = context_.FindOrCreateSession(sessionId, oStringA("ReadSession"));
    if (!handle.IsSet() || !session.IsSet()) return;
    handle.Record()->ForkToSession(session.Get());
  }
};

// "StartServerAdmin" (three strings and a bit) and "ServerAdminStart" (a
// raw 64-bit session id and a bit): read whole, and handed to the context's
// listener unless repeated or unreadable.
class StartServerAdminKind final : public ReplicationLetterType {
 public:
  StartServerAdminKind(oNetObjectContext& context, oNet2::Transport& transport)
      : ReplicationLetterType(context, transport, oNetObjectContext::kStartServerAdmin, oNet2::Certain,
                              "StartServerAdmin", 1.0f, 1.0f, 0) {}
  oStringA DescribeBody(ReplicationReader& reader) override {
    oStringA machineId, machineToken, authToken;
    const bool rescue = Read(reader, machineId, machineToken, authToken);
    // The text says whether an authentication token was present and whether this is a rescue, but
    // shows none of the three strings. Keep it so, since the tokens would otherwise end up
    // wherever descriptions are written.
    return name_ + oStringA(authToken.IsEmpty() ? "(anon)" : "(authenticated)") + oStringA(rescue ? " (rescue)" : "");
  }
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    oStringA machineId, machineToken, authToken;
    // The body is read before the listener is looked at, so the reader moves past it even when
    // nobody is listening.
    const bool rescue = Read(reader, machineId, machineToken, authToken);
    IStartServerAdminListener* listener = context_.StartServerAdminListener();
    if (repeat || reader.HasError() || listener == nullptr) return;
    listener->OnStartServerAdmin(reader.SenderHandle(), machineId, machineToken, authToken, rescue);
  }

 private:
  // Shared by both callers so that they read alike: machine id, machine token, authentication
  // token, then the rescue bit. The pending width is set to 0 before each string, just as
  // SendStartServerAdmin does when writing.
  static bool Read(ReplicationReader& reader, oStringA& a, oStringA& b, oStringA& c) {
    reader.SetPendingWidth(0);
    reader.ReadString(a);
    reader.SetPendingWidth(0);
    reader.ReadString(b);
    reader.SetPendingWidth(0);
    reader.ReadString(c);
    return reader.ReadBit();
  }
};

class ServerAdminStartKind final : public ReplicationLetterType {
 public:
  ServerAdminStartKind(oNetObjectContext& context, oNet2::Transport& transport)
      : ReplicationLetterType(context, transport, oNetObjectContext::kServerAdminStart, oNet2::Certain,
                              "ServerAdminStart", 1.0f, 1.0f, 0) {}
  oStringA DescribeBody(ReplicationReader& reader) override {
    // The values are thrown away; reading them moves the reader past the body and brings out any
    // read error.
    reader.SetPendingWidth(64).ReadUInt64();
    reader.ReadBit();
    return name_;
  }
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const uint64_t sessionId = reader.SetPendingWidth(64).ReadUInt64();
    const bool flag = reader.ReadBit();
    IServerAdminStartListener* listener = context_.ServerAdminStartListener();
    if (repeat || reader.HasError() || listener == nullptr) return;
    listener->OnServerAdminStart(reader.SenderHandle(), sessionId, flag);
  }
};

}  // namespace

// Fills the table that Kind() is asked for by letter id. The slots are assigned by index, so kinds
// must be long enough beforehand, and each slot must match the id its object was built with.
void CreateObjectLetterKinds(oNetObjectContext& context, oNet2::Transport& transport,
                             std::vector<std::unique_ptr<ReplicationLetterType>>& kinds) {
  CreateSessionLetterKinds(context, transport, kinds);
  CreateNewObjectKind(context, transport, kinds);
  CreateCallKinds(context, transport, kinds);
  kinds[oNetObjectContext::kDeaths] = std::make_unique<DeathKind>(context, transport);
  kinds[oNetObjectContext::kStartServerAdmin] = std::make_unique<StartServerAdminKind>(context, transport);
  kinds[oNetObjectContext::kServerAdminStart] = std::make_unique<ServerAdminStartKind>(context, transport);
  kinds[oNetObjectContext::kAuthToThird] =
      std::make_unique<AuthorityKind>(context, transport, oNetObjectContext::kAuthToThird);
  kinds[oNetObjectContext::kAuthToReceiver] =
      std::make_unique<AuthorityKind>(context, transport, oNetObjectContext::kAuthToReceiver);
  kinds[oNetObjectContext::kFork] = std::make_unique<ForkKind>(context, transport);
  kinds[oNetObjectContext::kObjLive] = std::make_unique<ObjectLiveKind>(context, transport);
}

// --- DeathReporter --------------------------------------------------------------------

DeathReporter::DeathReporter(oNetObjectContext& context, oNet2::Transport& transport)
    : LetterRequest(transport), context_(context) {}

DeathReporter::~DeathReporter() = default;

// Queues one death for one machine and marks that machine's schedule as pending; the letter itself
// is written later through WriteLetters. An unset machine or object is ignored.
void DeathReporter::Report(const MachineHandle& machine, const GameObjectHandle& object, uint8_t reason) {
  if (!machine || !object.IsSet()) return;
  const uint32_t index = machine.GetIndex();
  // Queues are indexed by machine and grow on demand: a first report for index 5 makes six queues,
  // the others empty.
  if (index >= queues_.size()) queues_.resize(index + 1);
  queues_[index].push_back(Death{object, reason});
  if (oNet2::PerMachineSchedule* schedule = ScheduleFor(*machine.Get())) schedule->RaisePending(1.0f);
}

void DeathReporter::WriteLetters(oNet2::Machine& machine, uint32_t space, uint32_t, float, float) {
  WriteDeaths(MachineHandle(&machine), space);
}

// Writes as many queued deaths as fit into one letter. It returns the bits it needs when space is
// too small, and 0 in all other cases, even if some deaths have to wait.
uint32_t DeathReporter::WriteDeaths(const MachineHandle& machine, uint32_t space) {
  const uint32_t index = machine.GetIndex();
  const uint32_t header = machine.GetLetterHeaderBits();
  // With 40-bit headers this asks for 2 * 40 + 153 = 233 bits before anything is tried.
  const uint32_t needed = 2 * header + 153;
  oNet2::PerMachineSchedule* schedule = ScheduleFor(*machine.Get());
  if (space < needed) {
    // Not in this datagram: due again at the schedules' next advance.
    ResetForMachine(*machine.Get());
    if (schedule != nullptr) schedule->RaisePending(1.0f);
    return needed;
  }
  if (index >= queues_.size() || queues_[index].empty()) {
    ResetForMachine(*machine.Get());
    return 0;
  }
  std::vector<Death>& queue = queues_[index];
  // Local-only objects exist on no other machine, so their deaths are dropped. The test is made on
  // the id at the time of writing, not at the time of the report.
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [](const Death& death) { return IsLocalOnlyId(death.object.GetId()); }),
              queue.end());
  // Cannot wrap below zero, because space has been checked against a larger sum. With 40-bit
  // headers and 500 bits of space, limit is 500 - 127 = 373.
  const uint32_t limit = space - (2 * header + 47);
  bool wrote = false;
  if (limit >= 107 && !queue.empty()) {
    ReplicationLetterType* kind = context_.Kind(oNetObjectContext::kDeaths);
    if (kind != nullptr) {
      ObjectLetterWriter writer(*kind, machine);
      const uint32_t countAt = writer.Position();
      // Holds the place of the count, which is known only after the loop; Patch fills it in.
      writer.WriteBits(0, 10);
      uint32_t written = 0;
      // Allows 96 bits for each entry before starting it: with a limit of 373, another entry is
      // begun while the body has at most 277 bits. kMaxPerLetter must not exceed 1024, the most
      // the 10-bit count can express.
      while (written < queue.size() && written < kMaxPerLetter && writer.BodyBits() + 96 <= limit) {
        writer.WriteId(queue[written].object.GetId());
        writer.WriteBits(queue[written].reason, 8);
        ++written;
      }
      if (written == 0) {
        writer.Refuse();
      } else {
        // Stored less one, as DeathKind reads it: three entries are written as 2. An empty letter
        // has no code, which is why written == 0 is refused instead.
        writer.Patch(countAt, written - 1, 10);
        writer.Queue();
        // The deaths written are taken from the front once the letter is queued, so those left
        // over keep their order for the next one.
        queue.erase(queue.begin(), queue.begin() + written);
        wrote = true;
      }
    }
  }
  // With deaths left after a successful letter the schedule is not reset, just raised again. When
  // nothing was written it is reset first and then raised if the queue still holds something.
  if (queue.empty() || !wrote) ResetForMachine(*machine.Get());
  if (!queue.empty() && schedule != nullptr) schedule->RaisePending(1.0f);
  return 0;
}

uint32_t DeathReporter::QueuedFor(uint32_t machineIndex) const {
  return machineIndex < queues_.size() ? static_cast<uint32_t>(queues_[machineIndex].size()) : 0;
}

// Empties the queue but keeps its slot, so the indexes of the other machines do not shift.
void DeathReporter::ResetMachine(uint32_t machineIndex) {
  if (machineIndex < queues_.size()) queues_[machineIndex].clear();
}

// --- Context senders ---------------------------------------------------------------------

oNet2::LetterRequestHandle oNetObjectContext::SendAuthority(const MachineHandle& machine, NetObjectRecord* record,
                                                            const MachineHandle& named) {
  // An unset named means that the receiver is to be the authority. That choice picks the letter
  // id, and the handle is written below on the same condition, which is what AuthorityKind relies
  // on when reading.
  ReplicationLetterType* kind = Kind(named ? kAuthToThird : kAuthToReceiver);
  if (kind == nullptr || !IsRemote(machine) || record == nullptr) return oNet2::LetterRequestHandle();
  ObjectLetterWriter writer(*kind, machine);
  writer.WriteId(record->Id());
  if (named) oNet2::WriteMachineHandle(writer, named);
  return writer.Send(1.0f, 1.0f, 2);
}

// Tells one remote machine that this object is live. The receiver acts on it only if it sees this
// machine as the authority.
void oNetObjectContext::SendObjectLive(const MachineHandle& machine, NetObjectRecord* record) {
  ReplicationLetterType* kind = Kind(kObjLive);
  if (kind == nullptr || !IsRemote(machine) || record == nullptr) return;
  ObjectLetterWriter writer(*kind, machine);
  writer.WriteId(record->Id());
  writer.Send(1.0f, 1.0f, 2);
}

void oNetObjectContext::SendFork(const MachineHandle& machine, NetObjectRecord* record, Session* session) {
  ReplicationLetterType* kind = Kind(kFork);
  if (kind == nullptr || !IsRemote(machine) || record == nullptr || session == nullptr) return;
  ObjectLetterWriter writer(*kind, machine);
  // Object id first, then session id. Both are written with WriteId, so swapping them would still
  // read without error but fork the wrong things.
  writer.WriteId(record->Id());
  writer.WriteId(session->Id());
  writer.Send(1.0f, 1.0f, 2);
}

// --- Server administration letters ------------------------------------------------

oNet2::LetterRequestHandle SendStartServerAdmin(oNetObjectContext& context, const oNet2::MachineHandle& server,
                                                const oStringA& machineId, const oStringA& machineToken,
                                                const oStringA& authToken, bool rescue) {
  ReplicationLetterType* kind = context.Kind(oNetObjectContext::kStartServerAdmin);
  if (kind == nullptr || !server) return oNet2::LetterRequestHandle();
  ObjectLetterWriter writer(*kind, server);
  // The width is set again before each string, matching the reads in StartServerAdminKind; the
  // order of the strings must match too.
  writer.SetPendingWidth(0);
  writer.WriteString(machineId);
  writer.SetPendingWidth(0);
  writer.WriteString(machineToken);
  writer.SetPendingWidth(0);
  writer.WriteString(authToken);
  writer.WriteBit(rescue);
  return writer.Send(1.0f, 1.0f, 0);
}

oNet2::LetterRequestHandle SendServerAdminStart(oNetObjectContext& context, const oNet2::MachineHandle& client,
                                                uint64_t sessionId, bool flag) {
  ReplicationLetterType* kind = context.Kind(oNetObjectContext::kServerAdminStart);
  if (kind == nullptr || !client) return oNet2::LetterRequestHandle();
  ObjectLetterWriter writer(*kind, client);
  // Written as a raw 64-bit number, not with WriteId, because ServerAdminStartKind reads it with
  // the same width of 64.
  writer.SetPendingWidth(64).WriteUInt64(sessionId);
  writer.WriteBit(flag);
  return writer.Send(1.0f, 1.0f, 0);
}
