// Remote method calls: the four "Call" kinds (one per delivery class), the
// handler base and the argument codings that are not inline.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/net/machine.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_letters.h"
#include "engine/replication/object_log.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/replication_hash.h"
#include "src/core/serialisation/type_id.h"

using oNet2::MachineHandle;

// --- Argument codings ---------------------------------------------------------------

DoubleTransform::DoubleTransform() : matrix(oMatrix44d::Identity()) {
  // A NaN origin marks a transform that has not been given a position. NaN compares unequal even
  // to itself, so test it with isnan and not with ==.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  matrix.rows[3][0] = nan;
  matrix.rows[3][1] = nan;
  matrix.rows[3][2] = nan;
  matrix.rows[3][3] = 0.0;
}

namespace {

// Sends the exact bit pattern, so NaN origins and negative zero arrive unchanged.
void WriteDouble(oBitStream& s, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  s.SetPendingWidth(64).WriteUInt64(bits);
}

double ReadDouble(oBitStream& s) {
  const uint64_t bits = s.SetPendingWidth(64).ReadUInt64();
  double v;
  std::memcpy(&v, &bits, sizeof(v));
  return v;
}

// The rotation rows of a rotation vector (axis times angle) through a double
// quaternion, the inverse of oMatrix44d::ToRotationVector; the origin row is
// left as it is.
void SetRotation(oMatrix44d& m, double vx, double vy, double vz) {
  // Only the 3 x 3 part is replaced; the fourth column keeps what the matrix already held.
  const oMatrix44d rotation = oQuaternionD::FromRotationVector({vx, vy, vz}).ToMatrix();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) m.rows[row][column] = rotation.rows[row][column];
  }
}

}  // namespace

// Seven 64-bit values, 448 bits in all: the key, the origin and the rotation vector. Read must
// take them in this same order. Sending the rotation as a vector saves six doubles over its nine
// matrix elements, but scale or shear in those rows is not carried.
void RemoteArgument<DoubleTransform>::Write(oBitStream& s, const DoubleTransform& v) {
  s.SetPendingWidth(64).WriteUInt64(v.frameKey);
  for (int i = 0; i < 3; ++i) WriteDouble(s, v.matrix.rows[3][i]);
  const oVector3d rotation = v.matrix.ToRotationVector();
  WriteDouble(s, rotation.x);
  WriteDouble(s, rotation.y);
  WriteDouble(s, rotation.z);
}

// Answers true whatever the stream held; running out of data has to be noticed through the
// reader's own error state, as CheckReadEnd does.
bool RemoteArgument<DoubleTransform>::Read(oBitStream& s, DoubleTransform& v) {
  v.frameKey = s.SetPendingWidth(64).ReadUInt64();
  for (int i = 0; i < 3; ++i) v.matrix.rows[3][i] = ReadDouble(s);
  v.matrix.rows[3][3] = 0.0;
  const double x = ReadDouble(s);
  const double y = ReadDouble(s);
  const double z = ReadDouble(s);
  SetRotation(v.matrix, x, y, z);
  return true;
}

void RemoteArgument<NamedFrame>::Write(oBitStream& s, const NamedFrame& v) {
  RemoteArgument<DoubleTransform>::Write(s, v.transform);
  RemoteArgument<oStringA>::Write(s, v.name);
  RemoteArgument<uint32_t>::Write(s, v.value);
}

// The && chain reads the parts in the order Write sent them and stops at the first that fails,
// leaving the later fields of v untouched.
bool RemoteArgument<NamedFrame>::Read(oBitStream& s, NamedFrame& v) {
  return RemoteArgument<DoubleTransform>::Read(s, v.transform) && RemoteArgument<oStringA>::Read(s, v.name) &&
         RemoteArgument<uint32_t>::Read(s, v.value);
}

// Does nothing when the stream offers no error sink, so the caller cannot rely on the report alone
// to stop reading.
void ReportArgumentCount(oBitStream& stream, uint32_t count, uint32_t bitsLeft) {
  if (auto* sink = static_cast<IStreamErrorSink*>(stream.FindInterface(InterfaceIdOf<IStreamErrorSink>()))) {
    sink->ReportError(
        oStringA::FromFormat("An argument array of %u elements cannot fit in the %u bits left", count, bitsLeft));
  }
}

// The width and compact flag must match ReadArgumentCount exactly, or everything after the count
// is read from the wrong bit.
void WriteArgumentCount(oBitStream& stream, uint32_t count) {
  stream.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  stream.WriteUInt32(count);
}

uint32_t ReadArgumentCount(oBitStream& stream) {
  stream.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  return stream.ReadUInt32();
}

// --- Handlers -------------------------------------------------------------------------

RemoteMethodHandler::RemoteMethodHandler(oNetObject* object, uint32_t deliveryClass, uint32_t routeFlags)
    : object_(object), deliveryClass_(deliveryClass), routeFlags_(routeFlags) {}

// Null without an object or a context, which SendCall takes as a reason to send nothing.
ReplicationLetterType* RemoteMethodHandler::LetterKind() const {
  oNetObjectContext* context = object_ != nullptr ? object_->GetContext() : nullptr;
  return context != nullptr ? context->CallKind(deliveryClass_) : nullptr;
}

// Any route flag besides kRouteAuthority makes the call run here. With that flag alone, or with
// none, it runs only where this machine holds the authority role.
bool RemoteMethodHandler::RunsLocally() const {
  if ((routeFlags_ & ~kRouteAuthority) != 0) return true;
  const NetObjectRecord* record = object_ != nullptr ? object_->Record() : nullptr;
  return record != nullptr && record->GetRole() == kRoleAuthority;
}

// Names a machine only for a call routed purely to the authority when this machine's role lacks
// the authority bit. Otherwise the handle is empty, and SendCall ignores an empty handle.
MachineHandle RemoteMethodHandler::GetTargetMachine() const {
  const NetObjectRecord* record = object_ != nullptr ? object_->Record() : nullptr;
  if (record == nullptr || routeFlags_ != kRouteAuthority || (record->GetRole() & kRoleAuthority) != 0) {
    return MachineHandle();
  }
  return record->GetAuthorityMachine();
}

// Writes the object id, the toAny bit, the body size in bits, and then the body: method index and
// argument. HandleBody reads them in the same order. With no letter kind, no record or an empty
// machine, the call is dropped without a report.
void RemoteMethodHandler::SendCall(const MachineHandle& machine, bool toAny,
                                   const std::function<void(oBitStream&)>& writeArgument, bool queued) const {
  ReplicationLetterType* kind = LetterKind();
  const NetObjectRecord* record = object_ != nullptr ? object_->Record() : nullptr;
  if (kind == nullptr || record == nullptr || !machine) return;
  ObjectLetterWriter writer(*kind, machine);
  writer.WriteId(record->Id());
  writer.WriteBit(toAny);
  // The size goes before the index and the argument: they are written
  // after a reservation, measured, and moved down behind the size.
  const uint32_t reserved = writer.Position();
  writer.WriteBits(0, 32);
  writer.WriteBits(0, 32);
  const uint32_t start = writer.Position();
  // The index width comes from the method count, so sender and receiver must agree on how many
  // methods the object has.
  writer.WriteBits(index_, BitLengthOf(object_->MethodCount()));
  writeArgument(writer);
  const uint32_t size = writer.Position() - start;
  // The body is copied out first because the compact size and the moved body overwrite the bits it
  // was written to. A 70-bit body takes three words, copied in pieces of 32, 32 and 6 bits.
  std::vector<uint32_t> body((size + 31) / 32, 0);
  for (uint32_t at = 0; at < size; at += 32) {
    const uint32_t n = std::min(32u, size - at);
    BitWriter::WriteBits(body.data(), at, BitReader::ReadBits(writer.Words(), start + at, n), n);
  }
  writer.Rewind(reserved);
  writer.WriteCompact(size, 32);
  for (uint32_t at = 0; at < size; at += 32) {
    const uint32_t n = std::min(32u, size - at);
    writer.WriteBits(BitReader::ReadBits(body.data(), at, n), n);
  }
  if (queued) {
    writer.Queue();
  } else {
    writer.Send(1.0f, 1.0f, 0);
  }
}

// True only if the argument was read without error and to its exact last bit. An earlier read
// error is not reported again; stopping short or running past the end is reported here, as a sign
// that the two sides code the argument differently.
bool RemoteMethodHandler::CheckReadEnd(ReplicationReader& reader) const {
  if (reader.HasError()) return false;
  if (reader.Position() == reader.Size()) return true;
  const NetObjectRecord* record = object_ != nullptr ? object_->Record() : nullptr;
  reader.ReportError(oStringA::FromFormat("Method %u received on object %s read up to %u, but should have read to %u",
                                          index_, record != nullptr ? record->GetDebugName().Text() : "NoObject",
                                          reader.Position(), reader.Size()));
  return false;
}

// Passes a received call on to the object's authority when that is another machine. The relayed
// copy is sent with toAny false.
void RemoteMethodHandler::Forward(ReplicationReader& reader,
                                  const std::function<void(oBitStream&)>& writeArgument) const {
  const NetObjectRecord* record = object_ != nullptr ? object_->Record() : nullptr;
  oNetObjectContext* context = object_ != nullptr ? object_->GetContext() : nullptr;
  if (record == nullptr || context == nullptr) return;
  const MachineHandle authority = record->GetAuthorityMachine();
  if (!context->IsRemote(authority)) return;
  if (authority == reader.SenderHandle()) {
    // Both machines take the other for the authority: the call stops here.
    if (object_->TakeRelayReport()) {
      ObjectLogFormat(0, "Call %u on %s from %s, its authority, is not relayed back to it", index_,
                      record->GetDebugName().Text(), authority.GetName().Text());
    }
    return;
  }
  SendCall(authority, false, writeArgument);
}

// Sends one letter to each collected target and answers whether the caller should also run the
// method here. Without an object nothing is sent and the answer is false.
bool RemoteMethodHandler::Dispatch(const std::function<void(oBitStream&)>& writeArgument) const {
  if (object_ == nullptr) return false;
  std::vector<MachineHandle> targets;
  const bool runsLocally = object_->CollectTargetMachines(routeFlags_, targets);
  for (const MachineHandle& target : targets) SendCall(target, false, writeArgument);
  return runsLocally;
}

// --- The letter kinds --------------------------------------------------------------------

namespace {

// One instance serves one delivery class. HandleBody carries out a call and DescribeBody turns the
// same bits into text, so a change to SendCall's layout has to be made in both.
class CallKind final : public ReplicationLetterType {
 public:
  CallKind(oNetObjectContext& context, oNet2::Transport& transport, uint32_t deliveryClass)
      : ReplicationLetterType(context, transport, oNetObjectContext::kCall3 + (3 - deliveryClass),
                              static_cast<oNet2::LetterKind>(deliveryClass), "Call", 1.0f, 1.0f, 0) {
    name_ = oStringA::FromFormat("Call%i", static_cast<int>(deliveryClass));
  }

  oStringA DescribeBody(ReplicationReader& reader) override {
    oStringA idText;
    const ObjectId id = reader.ReadId(&idText);
    const bool toAny = reader.ReadBit();
    const uint32_t size = reader.ReadCompact(32);
    // The size is limited to the bits left, so a wrong size cannot push the position past the end
    // of the letter.
    const uint32_t end = reader.Position() + std::min(size, reader.BitsLeft());
    const GameObjectHandle record = context_.FindRecord(id);
    oNetObject* object = record.GetObject();
    oStringA inner;
    if (object == nullptr) {
      inner = "NO_OBJECT";
    } else {
      const uint32_t count = object->MethodCount();
      const uint32_t index = reader.ReadBits(BitLengthOf(count));
      inner = index < count ? oStringA::FromFormat("%u", index) : oStringA("NO_RECORD");
      if (toAny) inner += oStringA("(toAny)");
    }
    // The argument is not decoded, so the position is moved over it to the next item.
    reader.SetPosition(end);
    return name_ + idText + oStringA("(") + inner + oStringA(")");
  }

  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const ObjectId id = reader.ReadId();
    const bool toAny = reader.ReadBit();
    const uint32_t size = reader.ReadCompact(32);
    if (reader.HasError()) return;
    // With a size larger than the remaining data there is no known end to skip to, so this is
    // fatal, unlike a bad method index, which costs only the one call.
    if (size > reader.BitsLeft()) {
      reader.ReportFatal(oStringA::FromFormat("call of %u bits with %u bits left", size, reader.BitsLeft()));
      return;
    }
    const uint32_t end = reader.Position() + size;
    // A repeated letter gets an empty handle, so its method is not invoked again while its bits
    // are still skipped.
    const GameObjectHandle handle = repeat ? GameObjectHandle() : context_.FindRecord(id);
    oNetObject* object = handle.GetObject();
    // Calls for an unknown object, or for one that has not reached kAssigningVariables, are
    // skipped without an error.
    if (object != nullptr && handle.GetState() >= NetObjectRecord::kAssigningVariables) {
      const uint32_t count = object->MethodCount();
      const uint32_t width = BitLengthOf(count);
      // A body too short to hold an index is given the value count, which fails the range test
      // below instead of reading into the bits after the body.
      const uint32_t index = width <= size ? reader.ReadBits(width) : count;
      if (index >= count) {
        reader.ReportError(
            oStringA::FromFormat("Object %s received method index %u when there's only %u methods on "
                                 "the object",
                                 handle.GetDebugName().Text(), index, count));
      } else {
        // The argument gets a reader limited to the rest of the body: with a 70-bit body and a
        // 3-bit index it sees 67 bits.
        ReplicationReader argument(reader, end - reader.Position());
        // The reference keeps the handler alive while Invoke runs.
        ReplRef<RemoteMethodHandler> method(object->Method(index));
        method->Invoke(argument, toAny);
      }
    }
    // Moves to the end of the body however much the method read, so a faulty argument does not
    // disturb what follows.
    reader.SetPosition(end);
  }
};

}  // namespace

void CreateCallKinds(oNetObjectContext& context, oNet2::Transport& transport,
                     std::vector<std::unique_ptr<ReplicationLetterType>>& kinds) {
  for (uint32_t deliveryClass = 0; deliveryClass < 4; ++deliveryClass) {
    // Assigns by index, so the list must already be large enough to hold kCall3 + 3.
    kinds[oNetObjectContext::kCall3 + (3 - deliveryClass)] =
        std::make_unique<CallKind>(context, transport, deliveryClass);
  }
}
