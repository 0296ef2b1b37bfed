// The session letters: "SESRQ", "SESMEM", "SESJOINED", "SESLEFT" and
// "OBJSES". Reading a session id for "SESRQ", "SESMEM", "SESJOINED" and
// "SESLEFT" finds the session without creating one: a peer cannot make the
// local machine keep sessions it is not in. "OBJSES" (like "+OBJ" and
// "FORK") creates the sessions it names, as "ReadSession".
#include <algorithm>
#include <cinttypes>

#include "engine/net/machine.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_letters.h"
#include "engine/replication/object_log.h"
#include "engine/replication/replication_hash.h"

using oNet2::MachineHandle;

namespace {

// Shared base of the session letter kinds: each is reliable and uses the same three send
// parameters. In every kind HandleBody must read its fields in the exact order its sender wrote
// them, and DescribeBody repeats that walk only to build log text.
class SessionLetterType : public ReplicationLetterType {
 public:
  SessionLetterType(oNetObjectContext& context, oNet2::Transport& transport, uint32_t id, const char* name)
      : ReplicationLetterType(context, transport, id, oNet2::Reliable, name, 1.0f, 1.0f, 2) {}

 protected:
  // The session of an id read from the letter, without creating it.
  SessionHandle ReadSession(ReplicationReader& reader, oStringA* text) {
    const uint64_t id = reader.ReadId(text);
    // Yields an unset handle when no such session exists. The handlers below read the raw id
    // themselves instead, because they still need the number when the lookup fails.
    return context_.FindSession(id);
  }
};

class SessionRequestKind final : public SessionLetterType {
 public:
  SessionRequestKind(oNetObjectContext& context, oNet2::Transport& transport)
      : SessionLetterType(context, transport, oNetObjectContext::kSesRq, "SESRQ") {}
  oStringA DescribeBody(ReplicationReader& reader) override {
    oStringA idText, valueText;
    const SessionHandle session = ReadSession(reader, &idText);
    reader.ReadId(&valueText);
    return name_ + oStringA::FromFormat("%s(%s,%s)", session.Describe().Text(), idText.Text(), valueText.Text());
  }
  // Takes a peer's wish to join. A repeated letter is parsed in full but changes nothing, a rule
  // all handlers here keep.
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const uint64_t id = reader.ReadId();
    const uint64_t value = reader.ReadId();
    if (repeat || reader.HasError()) return;
    const MachineHandle sender = reader.SenderHandle();
    // Recorded before the session lookup, so the sender's value is kept even when the session
    // turns out to be unknown here.
    context_.SetMachineValue(sender, value);
    const SessionHandle session = context_.FindSession(id);
    if (!session.IsSet()) {
      // Answering with the raw id tells the sender that this machine is not in the session. No
      // session is created for the answer.
      context_.SendSessionLeft(sender, id);
      return;
    }
    session->HandleJoinRequest(sender);
  }
};

class SessionMembersKind final : public SessionLetterType {
 public:
  SessionMembersKind(oNetObjectContext& context, oNet2::Transport& transport)
      : SessionLetterType(context, transport, oNetObjectContext::kSesMem, "SESMEM") {}
  oStringA DescribeBody(ReplicationReader& reader) override {
    oStringA idText;
    reader.ReadId(&idText);
    const uint64_t value = reader.SetPendingWidth(64).ReadUInt64();
    const uint32_t count = reader.ReadCompact(20);
    // The count is not checked against the letter's size here, so the loop ends on a read error or
    // when the bits run out.
    for (uint32_t i = 0; i < count && !reader.HasError() && reader.BitsLeft() != 0; ++i) {
      MachineHandle ignored;
      oNet2::ReadMachineHandle(reader, ignored);
    }
    return name_ + oStringA::FromFormat("%s,0x%016" PRIx64 ",%zu", idText.Text(), value, static_cast<size_t>(count));
  }
  // Decodes the member list by hand rather than with ReadMachineHandle, so that each address can
  // be checked before a machine is created for it.
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const uint64_t id = reader.ReadId();
    const uint64_t value = reader.SetPendingWidth(64).ReadUInt64();
    const uint32_t count = reader.ReadCompact(20);
    if (reader.HasError()) return;
    // A member takes at least two bits (null and local), an address 50.
    if (count > reader.BitsLeft() / 2) {
      // The limit stops a huge count before the loop starts: with 101 bits left, 50 members pass
      // and 51 are fatal.
      reader.ReportFatal(oStringA::FromFormat("%u members with %u bits left", count, reader.BitsLeft()));
      return;
    }
    oNet2::Transport* transport = context_.GetTransport();
    std::vector<MachineHandle> members;
    // Addresses accepted so far. The sender's own address goes in too, so listing the sender once
    // by flag and once by address yields one member.
    std::vector<oNet2::Address> seen;
    const MachineHandle sender = reader.SenderHandle();
    for (uint32_t i = 0; i < count; ++i) {
      const bool isNull = reader.ReadBit();
      // A null member is a single set bit with nothing after it, and leaves no gap in the result.
      if (isNull) continue;
      const bool isSender = reader.ReadBit();
      oNet2::Address address;
      if (isSender) {
        // The sender is marked by one bit and carries no address; the one already known for it is
        // used.
        address = sender ? sender.GetAddress() : oNet2::Address();
      } else {
        address.ipv4 = reader.ReadBits(32);
        address.port = static_cast<uint16_t>(reader.ReadBits(16));
      }
      // Leaves before any member is handed to the session, so a cut-off list is never applied in
      // part.
      if (reader.HasError()) return;
      // Only unicast IPv4 addresses with a port, each once.
      const uint32_t first = address.ipv4 >> 24;
      // The top byte decides the class: 0x0A000001 gives 10 and passes, 0xE0000001 gives 224, the
      // start of multicast, and is refused. All zeros, all ones and port 0 are refused as well.
      const bool unicast = address.ipv4 != 0 && address.ipv4 != 0xFFFFFFFFu && first < 224 && address.port != 0;
      if (!unicast || std::find(seen.begin(), seen.end(), address) != seen.end()) {
        if (!repeat) {
          ObjectLogFormat(0, "SESMEM from %s: member %s refused", sender.GetName().Text(),
                          address.ToString().Text());
        }
        // Only this entry is dropped; its bits are already consumed, so the next member is read
        // from the right place.
        continue;
      }
      seen.push_back(address);
      if (isSender) {
        members.push_back(sender);
      } else if (transport != nullptr && !repeat) {
        // Creates machines only for a first delivery. Without a transport, members given by
        // address are left out of the list.
        members.push_back(transport->FindOrCreateMachine(address));
      }
    }
    // Also catches an error in the last entry's null bit, which the check inside the loop does not
    // see.
    if (repeat || reader.HasError()) return;
    context_.SetMachineValue(sender, value);
    const SessionHandle session = context_.FindSession(id);
    if (!session.IsSet()) {
      context_.SendSessionLeft(sender, id);
      return;
    }
    // The sender is passed beside the list because the list need not contain it.
    session->HandleMemberList(sender, members);
  }
};

class SessionJoinedKind final : public SessionLetterType {
 public:
  SessionJoinedKind(oNetObjectContext& context, oNet2::Transport& transport)
      : SessionLetterType(context, transport, oNetObjectContext::kSesJoined, "SESJOINED") {}
  oStringA DescribeBody(ReplicationReader& reader) override {
    oStringA idText;
    reader.ReadId(&idText);
    const uint32_t count = reader.ReadCompact(16);
    oStringA text = name_ + idText;
    // An id takes at least 16 bits, the size of a bare short id, so fewer bits than that end the
    // listing.
    for (uint32_t i = 0; i < count && !reader.HasError() && reader.BitsLeft() >= 16; ++i) {
      oStringA objectText;
      reader.ReadId(&objectText);
      text += oStringA(", ") + objectText;
    }
    return text;
  }
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const uint64_t id = reader.ReadId();
    const uint32_t count = reader.ReadCompact(16);
    if (reader.HasError()) return;
    // The same 16-bit minimum bounds the count: with 160 bits left, at most 10 objects pass. The
    // check must precede the reserve, or a false count would decide how much memory is allocated.
    if (count > reader.BitsLeft() / 16) {
      reader.ReportFatal(oStringA::FromFormat("%u objects with %u bits left", count, reader.BitsLeft()));
      return;
    }
    std::vector<ObjectId> ids;
    ids.reserve(count);
    for (uint32_t i = 0; i < count; ++i) ids.push_back(reader.ReadId());
    if (repeat || reader.HasError()) return;
    const SessionHandle session = context_.FindSession(id);
    // Looked up before the records, so a letter about an unknown session creates no object
    // records. Unlike SESRQ and SESMEM, it gets no SESLEFT in reply.
    if (!session.IsSet()) return;
    std::vector<GameObjectHandle> objects;
    for (ObjectId object : ids) {
      GameObjectHandle handle = context_.FindOrCreateRecord(object, false);
      if (handle.IsSet()) objects.push_back(handle);
    }
    session->HandleJoined(reader.SenderHandle(), objects);
  }
};

class SessionLeftKind final : public SessionLetterType {
 public:
  SessionLeftKind(oNetObjectContext& context, oNet2::Transport& transport)
      : SessionLetterType(context, transport, oNetObjectContext::kSesLeft, "SESLEFT") {}
  oStringA DescribeBody(ReplicationReader& reader) override {
    oStringA idText;
    reader.ReadId(&idText);
    return name_ + idText;
  }
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const uint64_t id = reader.ReadId();
    if (repeat || reader.HasError()) return;
    const SessionHandle session = context_.FindSession(id);
    // An unknown session needs no answer: replying with SESLEFT here would let two machines
    // without the session send it back and forth.
    if (!session.IsSet()) return;
    const MachineHandle sender = reader.SenderHandle();
    // A sender that counts as a member is removed. One that merely has an entry, which FindMember
    // still finds, has that entry abandoned instead.
    if (session->HasMember(sender)) {
      session->RemoveMachine(sender, 3);
    } else if (SessionMember* member = session->FindMember(sender)) {
      member->Abandon();
    }
  }
};

class ObjectSessionsKind final : public SessionLetterType {
 public:
  ObjectSessionsKind(oNetObjectContext& context, oNet2::Transport& transport)
      : SessionLetterType(context, transport, oNetObjectContext::kObjSes, "OBJSES") {}
  oStringA DescribeBody(ReplicationReader& reader) override {
    const ObjectId id = reader.ReadId();
    const uint32_t count = reader.ReadCompact(32);
    for (uint32_t i = 0; i < count && !reader.HasError() && reader.BitsLeft() >= 16; ++i) reader.ReadId();
    return name_ + context_.FindRecord(id).GetDebugName();
  }
  // Replaces the object's whole set of sessions with the listed one. The letter carries the full
  // set, not a change, so a count of 0 takes the object out of every session.
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const ObjectId id = reader.ReadId();
    const uint32_t count = reader.ReadCompact(32);
    if (reader.HasError()) return;
    if (count > reader.BitsLeft() / 16) {
      reader.ReportFatal(oStringA::FromFormat("%u sessions with %u bits left", count, reader.BitsLeft()));
      return;
    }
    std::vector<uint64_t> ids;
    ids.reserve(count);
    for (uint32_t i = 0; i < count; ++i) ids.push_back(reader.ReadId());
    if (repeat || reader.HasError()) return;
    const GameObjectHandle handle = context_.FindRecord(id);
    NetObjectRecord* record = handle.Record();
    if (record == nullptr) return;
    // Only the machine with authority over the object may set its sessions; a letter from another
    // is reported and leaves them as they were.
    if (reader.SenderHandle() != record->GetAuthorityMachine()) {
      reader.ReportNonFatal(oStringA("Sender isn't authority for object ") + record->Describe());
      return;
    }
    std::vector<SessionHandle> listed;
    for (uint64_t sessionId : ids) {
      SessionHandle session = context_.FindOrCreateSession(sessionId, oStringA("ReadSession"));
      if (session.IsSet()) listed.push_back(session);
    }
    // Additions come before removals, so an object moving between sessions is not left without one
    // on the way. With sessions A and B and a list of B and C, C is added first and then A is
    // removed.
    for (const SessionHandle& session : listed) session.AddObject(handle);
    // A copy, because RemoveObject below may change the record's own list during the loop.
    const std::vector<Session*> current = record->Sessions();
    for (Session* session : current) {
      bool kept = false;
      for (const SessionHandle& entry : listed) kept = kept || entry.Get() == session;
      if (kept) continue;
      // The copied list holds raw pointers, which keep nothing alive; this handle refers to the
      // session for the length of the removal.
      SessionHandle hold(session);
      session->RemoveObject(handle, 5, false);
    }
  }
};

}  // namespace

void CreateSessionLetterKinds(oNetObjectContext& context, oNet2::Transport& transport,
                              std::vector<std::unique_ptr<ReplicationLetterType>>& kinds) {
  // Each kind is stored at the index of its own id. The vector is not grown here, so the caller
  // must have sized it beyond the largest of these ids.
  kinds[oNetObjectContext::kSesRq] = std::make_unique<SessionRequestKind>(context, transport);
  kinds[oNetObjectContext::kSesMem] = std::make_unique<SessionMembersKind>(context, transport);
  kinds[oNetObjectContext::kSesJoined] = std::make_unique<SessionJoinedKind>(context, transport);
  kinds[oNetObjectContext::kSesLeft] = std::make_unique<SessionLeftKind>(context, transport);
  kinds[oNetObjectContext::kObjSes] = std::make_unique<ObjectSessionsKind>(context, transport);
}

// --- Context senders -----------------------------------------------------------------------

oNet2::LetterRequestHandle oNetObjectContext::SendSessionRequest(const MachineHandle& machine, Session* session) {
  ReplicationLetterType* kind = Kind(kSesRq);
  // The senders share this guard: without a registered kind or a remote machine nothing is
  // written. Here the caller gets an empty request handle.
  if (kind == nullptr || !IsRemote(machine) || session == nullptr) return oNet2::LetterRequestHandle();
  ObjectLetterWriter writer(*kind, machine);
  writer.WriteId(session->Id());
  writer.WriteId(idProvider_.FirstBlockBase());
  return writer.Send(1.0f, 1.0f, 2);
}

void oNetObjectContext::SendSessionMembers(const MachineHandle& machine, Session* session) {
  ReplicationLetterType* kind = Kind(kSesMem);
  if (kind == nullptr || !IsRemote(machine) || session == nullptr) return;
  const std::vector<MachineHandle> members = session->GetMembers();
  // A list that is too long is not sent at all rather than cut, since the receiver takes what it
  // gets as the member list.
  if (!CompactCountFits(members.size(), 20)) {
    ObjectLogFormat(0, "SESMEM of %s: %zu members are more than a letter can list; not sent",
                    session->Describe().Text(), members.size());
    return;
  }
  ObjectLetterWriter writer(*kind, machine);
  writer.WriteId(session->Id());
  // Written as 64 raw bits, unlike the same value in SESRQ, which goes through WriteId. The reader
  // of each letter must match.
  writer.SetPendingWidth(64).WriteUInt64(idProvider_.FirstBlockBase());
  writer.WriteCompact(static_cast<uint32_t>(members.size()), 20);
  for (const MachineHandle& member : members) oNet2::WriteMachineHandle(writer, member);
  writer.Send(1.0f, 1.0f, 2);
}

void oNetObjectContext::SendSessionJoined(const MachineHandle& machine, Session* session) {
  ReplicationLetterType* kind = Kind(kSesJoined);
  if (kind == nullptr || !IsRemote(machine) || session == nullptr) return;
  std::vector<ObjectId> ids;
  for (const GameObjectHandle& object : session->Objects()) {
    NetObjectRecord* record = object.Record();
    // Lists what this machine holds from others: objects under local authority and records without
    // an object are left out.
    if (record->HasLocalAuthority() || record->LifeState() == NetObjectRecord::kNoObject) continue;
    oNetObject* netObject = record->Object();
    // Written as a negated comparison so that a weight that is not a number is skipped like zero
    // or a negative one. A record whose object pointer is null is still listed.
    if (netObject != nullptr && !(netObject->GetAnnounceWeight() > 0.0f)) continue;
    ids.push_back(record->Id());
  }
  // Objects the session still expects are named as well, taken from the keys of its expected
  // entries.
  for (const auto& expected : session->Expected()) ids.push_back(expected.first.GetId());
  if (!CompactCountFits(ids.size(), 16)) {
    ObjectLogFormat(0, "SESJOINED of %s: %zu objects are more than a letter can list; not sent",
                    session->Describe().Text(), ids.size());
    return;
  }
  ObjectLetterWriter writer(*kind, machine);
  writer.WriteId(session->Id());
  writer.WriteCompact(static_cast<uint32_t>(ids.size()), 16);
  for (ObjectId id : ids) writer.WriteId(id);
  writer.Send(1.0f, 1.0f, 2);
}

// Takes an id instead of a session, so it can also answer for a session that does not exist here.
void oNetObjectContext::SendSessionLeft(const MachineHandle& machine, uint64_t sessionId) {
  ReplicationLetterType* kind = Kind(kSesLeft);
  if (kind == nullptr || !IsRemote(machine)) return;
  ObjectLetterWriter writer(*kind, machine);
  writer.WriteId(sessionId);
  writer.Send(1.0f, 1.0f, 2);
}

void oNetObjectContext::SendObjectSessions(const MachineHandle& machine, NetObjectRecord* record) {
  ReplicationLetterType* kind = Kind(kObjSes);
  if (kind == nullptr || !IsRemote(machine) || record == nullptr) return;
  ObjectLetterWriter writer(*kind, machine);
  writer.WriteId(record->Id());
  writer.WriteCompact(static_cast<uint32_t>(record->Sessions().size()), 32);
  // All sessions must be listed, because the receiver removes the object from any session missing
  // here.
  for (Session* session : record->Sessions()) writer.WriteId(session->Id());
  writer.Send(1.0f, 1.0f, 2);
}
