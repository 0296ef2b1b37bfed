// "+OBJ": one object with its subsidiaries announced to one machine: the
// factory that builds it, its layout hash, its parent or its sessions and
// owner, and whether it should go live.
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

// Writes the factory reference; false (nothing to send) when its index
// cannot be coded.
bool WriteFactory(ObjectLetterWriter& writer, oNetObject::Factory* factory, const MachineHandle& machine,
                  std::vector<oNetObject::Factory*>& named) {
  // A null factory or an index that cannot be coded gives false before a bit is written. The
  // caller then refuses the whole letter, so no half-written reference goes out.
  if (factory == nullptr) return false;
  const uint32_t index = factory->Index();
  // Index 0 is reserved: on the wire a leading 0 announces the long form, so a factory with that
  // index could not be told apart from it.
  if (index == 0 || !CompactCountFits(index, 16)) {
    ObjectLogFormat(0, "+OBJ: the factory %s has index %u, which no letter can carry", factory->TypeName().Text(),
                    index);
    return false;
  }
  // The machine has already been given this factory's name, so the index alone is enough.
  // ReadFactory looks it up in the map it built from the earlier long form.
  if (factory->NamedTo(machine.GetIndex())) {
    writer.WriteCompact(index, 16);
    return true;
  }
  // Long form for a first mention: 0, the index, then the type name. A factory with index 7 goes
  // out as 0, 7 and its name the first time and as plain 7 afterwards.
  writer.WriteCompact(0, 16);
  writer.WriteCompact(index, 16);
  writer.SetPendingWidth(0);
  writer.WriteString(factory->TypeName());
  // Marked at once, not when the letter is sent, so a subsidiary later in the same letter that
  // shares the factory takes the short form. The entry in named lets the caller take the mark back
  // if the letter does not go.
  factory->SetNamedTo(machine.GetIndex(), true);
  named.push_back(factory);
  return true;
}

// What a reader learnt of one factory reference.
struct FactoryRead {
  oNetObject::Factory* factory = nullptr;
  oStringA text;
};

// Mirrors WriteFactory. The index belongs to the sender's numbering, so it has to be translated to
// a local factory unless the sender is this machine. A quiet read neither logs nor stores a
// mapping. A failed lookup leaves factory null, which Apply checks for.
FactoryRead ReadFactory(ReplicationReader& reader, oNetObjectContext& context, bool quiet) {
  FactoryRead result;
  oNet2::Machine* sender = reader.Sender();
  const MachineHandle senderHandle(sender);
  const uint32_t value = reader.ReadCompact(16);
  if (value != 0) {
    // A letter from this machine uses our own numbering, so the index is used directly. For other
    // senders it goes through the map kept for that machine.
    if (sender != nullptr && sender->m_isLocal) {
      result.factory = context.FactoryAt(value);
    } else if (const ContextMachineState* state = context.FindMachineState(senderHandle)) {
      auto found = state->factories.find(value);
      if (found != state->factories.end()) result.factory = context.FactoryAt(found->second);
    }
    if (result.factory == nullptr) {
      result.text = oStringA::FromFormat("%u->(!!UNMAPPED!!)", value);
      if (!quiet && context.TransportLogs(1)) {
        context.TransportLog(1, oStringA::FromFormat("A factory (id=%u) has been sent by %s, but that index hasn't yet "
                                                     "been mapped to one of our factories",
                                                     value, senderHandle.GetName().Text()));
      }
    } else {
      result.text = oStringA::FromFormat("%u->%s", value, result.factory->TypeName().Text());
    }
    return result;
  }
  const uint32_t index = reader.ReadCompact(16);
  oStringA name;
  reader.SetPendingWidth(0);
  reader.ReadString(name);
  // Stops before the name is looked up, because a string cut short by a read error could name the
  // wrong factory or none.
  if (reader.HasError()) return result;
  result.factory = quiet ? context.FindFactory(name) : context.ResolveFactory(name);
  if (result.factory == nullptr) {
    result.text = oStringA::FromFormat("%u=%s (!!UNKNOWN!!)", index, name.Text());
    if (!quiet && context.TransportLogs(1)) {
      context.TransportLog(1, oStringA::FromFormat("A factory (id=%u) for objects of type %s has been sent by %s, but "
                                                   "we don't have that sort of object",
                                                   index, name.Text(), senderHandle.GetName().Text()));
    }
    return result;
  }
  result.text = oStringA::FromFormat("%u=%s", index, name.Text());
  // Remembers the sender's index against ours for later short forms. If the sender's 7 names our
  // factory 12, factories[7] becomes 12 and a later plain 7 yields FactoryAt(12). This happens
  // during the read, so the mapping stays even when Apply then drops the letter; the sender will
  // not repeat the name.
  if (!quiet && sender != nullptr && !sender->m_isLocal) {
    context.MachineState(senderHandle).factories[index] = result.factory->Index();
  }
  return result;
}

// One entry of the subsidiary list, in wire order: id, go-live bit, factory, layout hash.
struct SubsidiaryRead {
  ObjectId id = 0;
  oStringA idText;
  bool goLive = false;
  FactoryRead factory;
  uint16_t hash = 0;
};

// The whole letter, read before anything is applied.
struct NewObjectRead {
  ObjectId id = 0;
  oStringA idText;
  bool goLive = false;
  FactoryRead factory;
  uint16_t hash = 0;
  // Selects the two shapes of the letter. When true, just parent follows, and the sessions, owner
  // and subsidiaries stay empty.
  bool parentForm = false;
  ObjectId parent = 0;
  oStringA parentText;
  std::vector<uint64_t> sessions;
  bool ownerSet = false;
  // Meaningful only with ownerSet. When true, no machine handle was on the wire and owner stays
  // empty; Apply puts the sender in its place.
  bool ownerIsSender = false;
  MachineHandle owner;
  std::vector<SubsidiaryRead> subsidiaries;
  // Set at the very end of a read without errors. Each early return in Read leaves it false, and
  // HandleBody then applies nothing.
  bool complete = false;
};

class NewObjectKind final : public ReplicationLetterType {
 public:
  NewObjectKind(oNetObjectContext& context, oNet2::Transport& transport)
      : ReplicationLetterType(context, transport, oNetObjectContext::kNewObject, oNet2::Reliable, "+OBJ", 1.0f, 1.0f,
                              1) {}

  // Reads with quiet set, so describing a letter adds no factory mapping. After a failed read the
  // text is built from whatever fields were filled in.
  oStringA DescribeBody(ReplicationReader& reader) override {
    NewObjectRead letter;
    Read(reader, letter, true);
    oStringA text = name_ + oStringA(" ") + letter.idText + oStringA(letter.goLive ? " Y" : " N") + oStringA(" F") +
                    letter.factory.text;
    if (letter.parentForm) return text + oStringA(" parent=") + letter.parentText;
    text += oStringA(" owner=");
    if (letter.ownerSet) text += letter.ownerIsSender ? oStringA("sender") : letter.owner.GetName();
    if (!letter.subsidiaries.empty()) {
      text += oStringA("[");
      for (size_t i = 0; i < letter.subsidiaries.size(); ++i) {
        const SubsidiaryRead& sub = letter.subsidiaries[i];
        if (i != 0) text += oStringA(",");
        text += sub.idText + oStringA(sub.goLive ? " Y" : " N") + oStringA(" F") + sub.factory.text;
      }
      text += oStringA("]");
    }
    return text;
  }

  void HandleBody(ReplicationReader& reader, bool repeat) override {
    NewObjectRead letter;
    // A repeated letter, or one that comes while the context is closing, is still read through but
    // changes no records and teaches no factory mapping.
    const bool skip = repeat || context_.IsClosing();
    Read(reader, letter, skip);
    if (skip || !letter.complete || reader.HasError()) return;
    Apply(reader.SenderHandle(), letter);
  }

 private:
  // Takes the fields in exactly the order SendNewObject writes them; the two must be changed
  // together. Faulty counts are reported as fatal unless the reader is just describing, so quiet
  // alone does not silence them.
  void Read(ReplicationReader& reader, NewObjectRead& letter, bool quiet) {
    letter.id = reader.ReadId(&letter.idText);
    letter.goLive = reader.ReadBit();
    letter.factory = ReadFactory(reader, context_, quiet || reader.Describing());
    letter.hash = static_cast<uint16_t>(reader.ReadBits(16));
    letter.parentForm = reader.ReadBit();
    if (reader.HasError()) return;
    if (letter.parentForm) {
      letter.parent = reader.ReadId(&letter.parentText);
      letter.complete = !reader.HasError();
      return;
    }
    const uint32_t sessionCount = reader.ReadCompact(32);
    if (reader.HasError()) return;
    // Bounds the count before the loop, at no less than 16 bits for each id: with 160 bits left,
    // more than 10 sessions is refused. Dividing the bits left, rather than multiplying the count,
    // keeps a huge count from overflowing the test.
    if (sessionCount > reader.BitsLeft() / 16) {
      if (!reader.Describing()) {
        reader.ReportFatal(oStringA::FromFormat("%u sessions for new object %s with %u bits left", sessionCount,
                                                letter.idText.Text(), reader.BitsLeft()));
      }
      return;
    }
    for (uint32_t i = 0; i < sessionCount && !reader.HasError(); ++i) letter.sessions.push_back(reader.ReadId());
    letter.ownerSet = reader.ReadBit();
    if (letter.ownerSet) {
      letter.ownerIsSender = reader.ReadBit();
      if (!letter.ownerIsSender) oNet2::ReadMachineHandle(reader, letter.owner);
    }
    const uint32_t count = reader.ReadCompact(32);
    if (reader.HasError()) return;
    // The same kind of bound with 33 bits for each subsidiary, so 330 bits left allow at most 10.
    // It keeps a false count from growing the vector.
    if (count > reader.BitsLeft() / 33) {
      if (!reader.Describing()) {
        // The record the letter is about (made by its first read when it
        // is new).
        const GameObjectHandle record = context_.FindRecord(letter.id);
        // Uses the record's own debug name where there is one. Otherwise the name is made from the
        // two halves of the id, since an unset handle cannot say which object was meant.
        const oStringA name = record.IsSet() || letter.id == 0 || quiet
                                  ? record.GetDebugName()
                                  : oStringA::FromFormat("NoObject_0x%08x%08x", HighWordOf(letter.id),
                                                         LowWordOf(letter.id));
        reader.ReportFatal(oStringA("Too many subsidiaries for letter when reading new object ") + name +
                           oStringA::FromFormat(", in %u sessions, with %u subsidiaries", sessionCount, count));
      }
      return;
    }
    for (uint32_t i = 0; i < count && !reader.HasError(); ++i) {
      SubsidiaryRead sub;
      sub.id = reader.ReadId(&sub.idText);
      sub.goLive = reader.ReadBit();
      sub.factory = ReadFactory(reader, context_, quiet || reader.Describing());
      sub.hash = static_cast<uint16_t>(reader.ReadBits(16));
      letter.subsidiaries.push_back(std::move(sub));
    }
    letter.complete = !reader.HasError();
  }

  // Builds the object on a record that is new or still without one.
  static void Build(const GameObjectHandle& record, oNetObject::Factory* factory) {
    oNetObject* object = factory->Create(record);
    if (object == nullptr) {
      ObjectLogFormat(0, "NewObjectLetter: the factory %s made no object for %s", factory->TypeName().Text(),
                      record.GetDebugName().Text());
      return;
    }
    // Create may already have moved the record on or left it with another object. The variables
    // are finalised only while the record is still constructing and holds the object just made.
    if (record.GetState() == NetObjectRecord::kConstructing && record.GetObject() == object) {
      object->FinaliseVariables();
    }
  }

  // Builds a subsidiary on a record that has neither life state nor object. On a record already in
  // use it changes at most the go-live bit, and with flagOnly it leaves even that alone. A new
  // subsidiary is built whatever flagOnly says.
  void AttachSubsidiary(const GameObjectHandle& parent, const GameObjectHandle& sub, bool goLive,
                        oNetObject::Factory* factory, uint16_t hash, const MachineHandle& sender, bool flagOnly) {
    NetObjectRecord* record = sub.Record();
    if (record->LifeState() != NetObjectRecord::kNoObject || record->Object() != nullptr) {
      if (!flagOnly) record->ApplyGoLiveBit(goLive);
      return;
    }
    // Parent, go-live bit, hash, holder and sessions are all set before Build, so the record is
    // complete when the factory's Create receives it.
    record->SetParent(parent);
    record->ApplyGoLiveBit(goLive);
    record->SetLayoutCheck(hash);
    record->SetAnnouncedByLetter();
    record->SetHolds(sender, true);
    // A subsidiary's sessions are not in the letter; they are taken from the parent. The list is
    // copied, so the loop does not depend on the parent's own list while objects are added.
    const std::vector<Session*> sessions = parent.Record()->Sessions();
    for (Session* session : sessions) session->AddObject(sub);
    Build(sub, factory);
  }

  // Checks everything it can before changing authority or building: factory, shared session, local
  // membership, then each child. Only then does it deal with the main object and, last, its
  // subsidiaries.
  void Apply(const MachineHandle& sender, NewObjectRead& letter) {
    const GameObjectHandle record = context_.FindOrCreateRecord(letter.id, true);
    if (!record.IsSet()) return;
    if (letter.factory.factory == nullptr) {
      context_.TransportLog(0, oStringA("NewObjectLetter didn't get a clean read of its factory"));
      return;
    }
    if (!SessionsIntersect(context_.SessionsOf(sender), context_.SessionsOf(context_.LocalMachine()))) {
      ObjectLogFormat(0, "Skipped +OBJ 0x%016" PRIx64 " because sessions do not intersect(?)", letter.id);
      return;
    }
    if (letter.parentForm) {
      const GameObjectHandle parent = context_.FindOrCreateRecord(letter.parent, false);
      // An object named as its own parent is ignored. The parent's record is created if need be
      // and does not have to hold an object yet.
      if (parent.IsSet() && parent != record) {
        AttachSubsidiary(parent, record, letter.goLive, letter.factory.factory, letter.hash, sender, false);
      }
      return;
    }
    std::vector<SessionHandle> sessions;
    bool member = false;
    for (uint64_t id : letter.sessions) {
      SessionHandle session = context_.FindOrCreateSession(id, oStringA("ReadSession"));
      if (!session.IsSet()) continue;
      const SessionMember::State state = session->MemberState(context_.LocalMachine());
      // One session that this machine is joining or has joined is enough. The other sessions in
      // the letter are kept too, and the object is added to all of them.
      member = member || state == SessionMember::kJoining || state == SessionMember::kJoined;
      sessions.push_back(session);
    }
    if (!member) return;
    MachineHandle owner;
    if (letter.ownerSet) owner = letter.ownerIsSender ? sender : letter.owner;
    std::vector<GameObjectHandle> subs;
    bool bad = false;
    // Looks at all children before any is attached, so the log names each bad one. A single bad
    // child rejects the whole letter, main object included.
    for (size_t i = 0; i < letter.subsidiaries.size(); ++i) {
      const SubsidiaryRead& sub = letter.subsidiaries[i];
      if (sub.factory.factory == nullptr) {
        ObjectLogFormat(0, "NewObjectLetter child %u didn't get a clean read of its factory", static_cast<uint32_t>(i));
        bad = true;
      }
      GameObjectHandle handle = context_.FindOrCreateRecord(sub.id, true);
      if (!handle.IsSet() || handle == record) {
        ObjectLogFormat(0, "NewObjectLetter child %u didn't get a clean read of its object id",
                        static_cast<uint32_t>(i));
        bad = true;
      }
      // Pushed even when the child is bad, so that subs[i] always belongs to
      // letter.subsidiaries[i] in the attaching loop.
      subs.push_back(handle);
    }
    if (bad) {
      ObjectLogFormat(0, "NewObjectLetter from %s for 0x%016" PRIx64 " bad (see above reason(s)) - ignored",
                      sender.GetName().Text(), letter.id);
      return;
    }
    NetObjectRecord* shared = record.Record();
    bool localClash = false;
    // The object already exists here, so the letter counts as a claim of authority by its sender.
    // If the sender is the known authority already, nothing changes on the main record and only
    // the subsidiaries are looked at.
    if (shared->LifeState() != NetObjectRecord::kNoObject || shared->Object() != nullptr) {
      if (sender != shared->GetAuthorityMachine()) {
        // Both machines hold themselves to be the authority. The sender is noted as a candidate,
        // and the conflict is settled on the top-level record, provided that one is far enough
        // along and has no claim in progress.
        if (shared->HasLocalAuthority()) {
          localClash = true;
          shared->AddAuthorityCandidate(sender);
          NetObjectRecord* top = shared->TopLevel();
          if (top->LifeState() >= NetObjectRecord::kAwaitingReadyToGoLive &&
              top->GetClaimState() == NetObjectRecord::kAuthStatic) {
            top->ResolveAuthorityConflict();
          }
        } else {
          shared->OnAuthorityClaimed(sender, sender);
        }
      }
    } else {
      // A new object: authority, owner, flags and sessions go onto the record first, and Build
      // comes last.
      shared->ReportAuthority(sender, owner);
      shared->ApplyGoLiveBit(letter.goLive);
      shared->SetLayoutCheck(letter.hash);
      shared->SetAnnouncedByLetter();
      shared->SetHolds(sender, true);
      for (const SessionHandle& session : sessions) session.AddObject(record);
      Build(record, letter.factory.factory);
    }
    // Must follow the branch above, because AttachSubsidiary copies the sessions the parent has
    // just been added to. With localClash set, children that already exist keep their own go-live
    // bit.
    for (size_t i = 0; i < subs.size(); ++i) {
      const SubsidiaryRead& sub = letter.subsidiaries[i];
      AttachSubsidiary(record, subs[i], sub.goLive, sub.factory.factory, sub.hash, sender, localClash);
    }
  }
};

}  // namespace

// The slot is assigned by index, so kinds must already be long enough to hold kNewObject.
void CreateNewObjectKind(oNetObjectContext& context, oNet2::Transport& transport,
                         std::vector<std::unique_ptr<ReplicationLetterType>>& kinds) {
  kinds[oNetObjectContext::kNewObject] = std::make_unique<NewObjectKind>(context, transport);
}

// Writes the letter that Read takes apart. It returns an empty handle when there is no kind,
// remote machine, record or object, or when a factory cannot be written. The machine is marked as
// holding the objects only once the send has given a request.
oNet2::LetterRequestHandle oNetObjectContext::SendNewObject(const MachineHandle& machine, NetObjectRecord* record) {
  ReplicationLetterType* kind = Kind(kNewObject);
  if (kind == nullptr || !IsRemote(machine) || record == nullptr) return oNet2::LetterRequestHandle();
  oNetObject* object = record->Object();
  if (object == nullptr) return oNet2::LetterRequestHandle();
  std::vector<oNetObject::Factory*> named;
  // A letter that does not go leaves its factories unnamed.
  auto unname = [&] {
    // Without this a later letter would use the short form for a factory whose name the machine
    // never received, and the reader could not map it.
    for (oNetObject::Factory* factory : named) factory->SetNamedTo(machine.GetIndex(), false);
  };
  ObjectLetterWriter writer(*kind, machine);
  writer.WriteId(record->Id());
  writer.WriteBit(record->LifeState() == NetObjectRecord::kLive);
  if (!WriteFactory(writer, object->GetFactory(), machine, named)) {
    writer.Refuse();
    unname();
    return oNet2::LetterRequestHandle();
  }
  writer.WriteBits(record->GetLayoutSignature(), 16);
  writer.WriteBit(record->IsSubsidiary());
  // A subsidiary announced by itself carries just its parent's id; the receiver takes the sessions
  // from the parent.
  if (record->IsSubsidiary()) {
    writer.WriteId(record->Parent().GetId());
    oNet2::LetterRequestHandle request = writer.Send(1.0f, 1.0f, 1);
    if (request) {
      record->SetHolds(machine, true);
    } else {
      unname();
    }
    return request;
  }
  writer.WriteCompact(static_cast<uint32_t>(record->Sessions().size()), 32);
  for (Session* session : record->Sessions()) writer.WriteId(session->Id());
  // A local-only id has this machine as its owner; for other ids it comes from the record and may
  // be unset, which costs a single 0 bit.
  const MachineHandle owner = IsLocalOnlyId(record->Id()) ? local_ : record->ThirdField();
  writer.WriteBit(static_cast<bool>(owner));
  if (owner) {
    // Ownership by the sender takes one bit in place of a whole machine handle, and the receiver
    // fills in the machine the letter came from.
    writer.WriteBit(owner == local_);
    if (owner != local_) oNet2::WriteMachineHandle(writer, owner);
  }
  // The subsidiaries in id order; one that is not sent takes the place of
  // the last.
  std::vector<GameObjectHandle> subs = record->CollectSubsidiaries();
  // The index stays put after a removal so that the entry moved in is tested as well. Dropping B
  // from A, B, C, D leaves A, D, C. The filter runs before the count is written, because the count
  // precedes the entries.
  for (size_t i = 0; i < subs.size();) {
    NetObjectRecord* sub = subs[i].Record();
    if (sub == nullptr || sub->Object() == nullptr || sub->GetRoleOf(machine) == kRoleNoCopy ||
        sub->LifeState() < NetObjectRecord::kAwaitingReadyToGoLive) {
      subs[i] = subs.back();
      subs.pop_back();
    } else {
      ++i;
    }
  }
  writer.WriteCompact(static_cast<uint32_t>(subs.size()), 32);
  for (const GameObjectHandle& handle : subs) {
    NetObjectRecord* sub = handle.Record();
    writer.WriteId(sub->Id());
    writer.WriteBit(sub->LifeState() == NetObjectRecord::kLive);
    // One subsidiary whose factory cannot be coded stops the whole letter. unname then also clears
    // the mark of the main object's factory, if this letter was the first to name it.
    if (!WriteFactory(writer, sub->Object()->GetFactory(), machine, named)) {
      writer.Refuse();
      unname();
      return oNet2::LetterRequestHandle();
    }
    writer.WriteBits(sub->GetLayoutSignature(), 16);
  }
  oNet2::LetterRequestHandle request = writer.Send(1.0f, 1.0f, 1);
  if (request) {
    record->SetHolds(machine, true);
    for (const GameObjectHandle& handle : subs) handle.Record()->SetHolds(machine, true);
  } else {
    unname();
  }
  return request;
}
