/*
 * Gives the program a counted reference to a peer's record and a way to send that reference in a
 * bit stream. Each non-null handle holds one reference, taken on construction or copy, passed on
 * by a move and dropped by Release. The accessors forward to the record and answer with a neutral
 * value when the handle is null, so callers need no check of their own. The stream functions write
 * a null flag, a local flag and an address, and the reader turns these back into a handle through
 * the MachineContext found on its stream.
 */
#include "engine/net/machine_handle.h"

#include "engine/net/letter.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/type_id.h"

namespace oNet2 {

// Adds a reference of its own; it does not take over one that the caller already holds.
MachineHandle::MachineHandle(Machine* machine) : machine_(machine) {
  if (machine_ != nullptr) machine_->AddRef();
}

MachineHandle::MachineHandle(const MachineHandle& other) : machine_(other.machine_) {
  if (machine_ != nullptr) machine_->AddRef();
}

MachineHandle& MachineHandle::operator=(const MachineHandle& other) {
  // The new reference is taken before the old one is dropped: on self-assignment, releasing first
  // could give up the last reference to the very record being assigned.
  if (other.machine_ != nullptr) other.machine_->AddRef();
  Release();
  machine_ = other.machine_;
  return *this;
}

MachineHandle& MachineHandle::operator=(MachineHandle&& other) noexcept {
  // The reference changes hands without touching the count. Without this check a self-move would
  // release the record and leave the handle null.
  if (this != &other) {
    Release();
    machine_ = other.machine_;
    other.machine_ = nullptr;
  }
  return *this;
}

void MachineHandle::Release() {
  Machine* machine = machine_;
  // Cleared before the reference is dropped, so the handle never points at a record that may be
  // gone, and a second Release does nothing.
  machine_ = nullptr;
  if (machine != nullptr) machine->Release();
}

uint32_t MachineHandle::GetIndex() const { return machine_ != nullptr ? machine_->m_index : 0; }
// The 0 for a null handle equals Disconnected.
uint32_t MachineHandle::GetState() const { return machine_ != nullptr ? machine_->m_state : 0; }
// Not the opposite of IsNullOrDisconnected: in SyncSent, SyncRecieved and StateBroken both return
// false.
bool MachineHandle::IsConnected() const { return machine_ != nullptr && machine_->m_state == Connected; }
bool MachineHandle::IsNullOrDisconnected() const { return machine_ == nullptr || machine_->m_state == Disconnected; }
bool MachineHandle::IsLocal() const { return machine_ != nullptr && machine_->m_isLocal; }
bool MachineHandle::IsServer() const { return machine_ != nullptr && machine_->m_isServer; }
Address MachineHandle::GetAddress() const { return machine_ != nullptr ? machine_->m_address : Address(); }
float MachineHandle::GetTimeSinceReceive() const { return machine_ != nullptr ? machine_->m_timeSinceReceive : 0.0f; }
bool MachineHandle::UsesSentinels() const { return machine_ != nullptr && machine_->m_sentinels; }
oStringA MachineHandle::GetPeerName() const {
  return machine_ != nullptr ? machine_->m_name : oStringA("NULL Machine Handle: No Name");
}

void MachineHandle::SetPeerName(const oStringA& name) const {
  if (machine_ != nullptr) machine_->m_name = name;
}

bool MachineHandle::GetNoRouteFlag() const { return machine_ != nullptr && machine_->m_noRoute; }

void MachineHandle::AddAckRttSample(float milliseconds) const {
  if (machine_ == nullptr) return;
  float& value = machine_->m_ackRoundTrip;
  // Rises at once and falls slowly, by 5% of the difference per sample. From 100, a sample of 200
  // gives 200; a following sample of 100 gives 200 - 100 * 0.05 = 195.
  value = milliseconds > value ? milliseconds : value + (milliseconds - value) * 0.05f;
}

float MachineHandle::GetAckRtt() const { return machine_ != nullptr ? machine_->m_ackRoundTrip : 0.0f; }

void MachineHandle::Connect() const {
  if (machine_ != nullptr) machine_->Connect(false);
}

void MachineHandle::ConnectDirect() const {
  if (machine_ != nullptr) machine_->Connect(true);
}

void MachineHandle::Disconnect(uint32_t code, const oStringA& reason) const {
  if (machine_ != nullptr) machine_->Disconnect(code, reason);
}

void MachineHandle::RequestClose(uint32_t code, const oStringA& reason) const {
  if (machine_ != nullptr) machine_->RequestDisconnect(code, reason);
}

void MachineHandle::EnsureContact() const {
  if (machine_ != nullptr && machine_->m_transport != nullptr) machine_->m_transport->RequestRoute(*machine_);
}

// The letter id width comes from the transport, not from this peer's m_peerLetterIdWidth. With a
// width of 16, a peer using sentinels costs 16 + 38 = 54 bits. A null handle or a record without a
// transport gives 0.
uint32_t MachineHandle::GetLetterHeaderBits() const {
  if (machine_ == nullptr || machine_->m_transport == nullptr) return 0;
  return machine_->m_transport->LetterIdWidth() + (machine_->m_sentinels ? 38u : 0u);
}

void MachineHandle::MarkWanted() const {
  // A request still pending is left as it is, so repeated calls do not set its value again.
  if (machine_ == nullptr || machine_->m_state != Disconnected || machine_->m_resyncRequest > 0.0f) return;
  machine_->m_resyncRequest = 1.0f;
  machine_->m_wantsToSend.store(true, std::memory_order_relaxed);
  // Comes last because a pending resync counts as work for the record, so it has to be in place
  // when the keep-alive is worked out.
  machine_->UpdateKeepAlive();
}

Transport* MachineHandle::GetTransport() const { return machine_ != nullptr ? machine_->m_transport : nullptr; }

void MachineHandle::SetBlocked(float seconds) const {
  if (machine_ != nullptr) machine_->m_blockedTimer = seconds;
}

oStringA MachineHandle::GetName() const {
  return machine_ != nullptr ? machine_->Describe() : oStringA("NULL Machine Handle: No name");
}

float MachineHandle::GetQuality(oStringA* text) const {
  return machine_ != nullptr ? machine_->GetQuality(text) : 0.0f;
}

oStringA MachineHandle::GetCommsStatus(uint32_t kind) const {
  return machine_ != nullptr ? machine_->GetCommsStatus(kind) : oStringA("NULL Machine Handle: No Comms Status");
}

namespace {

const MachineContext* StreamMachineContext(oBitStream& stream) {
  return static_cast<const MachineContext*>(stream.FindInterface(InterfaceIdOf<MachineContext>()));
}

}  // namespace

// The fixed layout takes 1 + 1 + 32 + 16 = 50 bits whatever the handle holds. Otherwise a null
// handle takes 1 bit, a local one 2 and a remote one 50. Both ends must agree on fixedLayout, or
// everything read after the handle is shifted. A stream without a context uses the variable
// layout.
void WriteMachineHandle(oBitStream& stream, const MachineHandle& handle) {
  const MachineContext* context = StreamMachineContext(stream);
  const bool fixed = context != nullptr && context->fixedLayout;
  const bool isNull = !handle;
  const bool isLocal = !isNull && handle->m_isLocal;
  const Address address = isNull ? Address() : handle->m_address;
  stream.SetPendingWidth(1).WriteUInt32(isNull ? 1u : 0u);
  if (fixed) {
    stream.SetPendingWidth(1).WriteUInt32(isLocal ? 1u : 0u);
    stream.SetPendingWidth(32).WriteUInt32(address.ipv4);
    stream.SetPendingWidth(16).WriteUInt32(address.port);
    return;
  }
  if (isNull) return;
  stream.SetPendingWidth(1).WriteUInt32(isLocal ? 1u : 0u);
  if (isLocal) return;
  stream.SetPendingWidth(32).WriteUInt32(address.ipv4);
  stream.SetPendingWidth(16).WriteUInt32(address.port);
}

// Takes all the handle's bits off the stream before resolving them, so the position is right for
// the next value even when the result is a null handle.
void ReadMachineHandle(oBitStream& stream, MachineHandle& handle) {
  const MachineContext* context = StreamMachineContext(stream);
  const bool fixed = context != nullptr && context->fixedLayout;
  Machine* origin = context != nullptr ? context->origin : nullptr;
  const bool isNull = stream.SetPendingWidth(1).ReadUInt32() != 0;
  bool isLocal = false;
  Address address;
  if (fixed) {
    isLocal = stream.SetPendingWidth(1).ReadUInt32() != 0;
    address.ipv4 = stream.SetPendingWidth(32).ReadUInt32();
    address.port = static_cast<uint16_t>(stream.SetPendingWidth(16).ReadUInt32());
  } else if (!isNull) {
    isLocal = stream.SetPendingWidth(1).ReadUInt32() != 0;
    if (!isLocal) {
      address.ipv4 = stream.SetPendingWidth(32).ReadUInt32();
      address.port = static_cast<uint16_t>(stream.SetPendingWidth(16).ReadUInt32());
    }
  }
  // The null flag wins over the local flag and address that a fixed layout still carries.
  if (isNull) {
    handle.Release();
  } else if (isLocal) {
    // The local flag stands for the context's origin, not for the reader's own machine; any
    // address sent with it is ignored. Without an origin the handle becomes null.
    handle = MachineHandle(origin);
  } else if (origin != nullptr && origin->m_transport != nullptr) {
    // An address only has meaning within a transport, so the record is looked up in the one the
    // origin belongs to.
    handle = origin->m_transport->FindOrCreateMachine(address);
  } else {
    handle.Release();
  }
}

}  // namespace oNet2
