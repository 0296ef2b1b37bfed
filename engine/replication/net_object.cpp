/*
 * Keeps the sending side of a replicated object: registered values are laid out once in a bit
 * block plus snapshots, and later change states copy their predecessor and mark what differs.
 * AddVariable comes before FinaliseVariables, which comes before StartChangeState, and that opens
 * the window in which GatherChanges may call MarkChanged. States queue in chain_, while
 * per-machine rings hold references that stop PruneChain from dropping a state still in use.
 * MarkDirty and AddReplicationUrgency raise the schedules of known machines through ArmRep. Roles
 * and weights come from the record, the transport from the context.
 */
#include "engine/replication/net_object.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "engine/net/letter_request.h"
#include "engine/net/machine.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/net_object_requests.h"
#include "engine/replication/object_log.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/replication_stream.h"
#include "src/core/containers/hash_map.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/platform/time.h"
#include "src/core/serialisation/type_id.h"

using oNet2::MachineHandle;

namespace {
// The tags are never defined; as template arguments they only have to be distinct types, so that
// the object and its context get separate interface ids.
struct ObjectInterfaceTag;
struct ContextInterfaceTag;

// A monotonic clock keeps state ages from jumping when the wall clock is set. StartChangeState
// falls back on it when the object has no context to give a frame time.
int64_t NowMilliseconds() { return MonotonicClock::Now().ToMilliseconds(); }
}  // namespace

InterfaceId oNetObject::ObjectInterfaceId() { return InterfaceIdOf<ObjectInterfaceTag>(); }
InterfaceId oNetObject::ContextInterfaceId() { return InterfaceIdOf<ContextInterfaceTag>(); }

// --- Factory -----------------------------------------------------------------

oNetObject::Factory::Factory(oNetObjectContext* context, const oStringA& typeName)
    : context_(context), typeName_(typeName) {
  index_ = context_->AddFactory(this);
}

oNetObject::Factory::~Factory() { context_->RemoveFactory(this); }

// The table grows only to record a true, since an index past its end already reads as not named.
// With two entries, naming machine 5 grows it to six and leaves 2 to 4 at zero.
void oNetObject::Factory::SetNamedTo(uint32_t machineIndex, bool named) {
  if (machineIndex >= namedTo_.size()) {
    if (!named) return;
    namedTo_.resize(machineIndex + 1, 0);
  }
  namedTo_[machineIndex] = named ? 1 : 0;
}

// --- Object --------------------------------------------------------------------

oNetObject::oNetObject(Factory* factory, const GameObjectHandle& record)
    : factory_(factory), record_(record), index_(record.GetContextLink()->AcquireObjectIndex()) {
  // The initialiser list has already taken an object index through the record's context, so the
  // record must be set and linked to a context before this check runs.
  ENGINE_ASSERT(record_.IsSet() && record_.GetObject() == nullptr && record_.GetState() >= NetObjectRecord::kNoObject);
  registry_.Register(ObjectInterfaceId(), this);
  registry_.Register(ContextInterfaceId(), record_.GetContextLink());
  base_ = ReplRef<ChangeState>(ChangeState::Acquire());
  // Until the first StartChangeState both references share one state, so the initial values that
  // FinaliseVariables writes into the base are also what the first change state copies.
  current_ = base_;
  // Attaching comes last, so the record gets an object whose registry and base state are already
  // in place.
  record_.Record()->AttachObject(this);
}

oNetObject::~oNetObject() {
  // The letter requests were built with a reference to this object, so they go before anything
  // else is torn down.
  DropTransportState();
  oNetObjectContext* context = record_.GetContextLink();
  if (context != nullptr) context->ReleaseObjectIndex(index_);
  NetObjectRecord* record = record_.Record();
  // An object destroyed while still attached detaches itself.
  if (record != nullptr && record->Object() == this) record->ResetForReuse();
}

oNetObjectContext* oNetObject::GetContext() const { return record_.GetContextLink(); }

// Acts only while the record is constructing. The layout is settled once; a later call in that
// state skips the block and just moves the record on.
void oNetObject::FinaliseVariables() {
  NetObjectRecord* record = record_.Record();
  if (record == nullptr || record->LifeState() != NetObjectRecord::kConstructing) return;
  if (!variablesFinal_) {
    // Fixed-size variables first, variable-size ones last.
    size_t front = 0;
    size_t end = variables_.size();
    fixedBits_ = 0;
    variableCount_ = 0;
    // Partitions in place by swapping variable-size entries to the back, which does not keep their
    // order. With F fixed and V variable-size, F1 V1 F2 V2 becomes F1 F2 V2 V1. Each variable
    // keeps the index it got at registration, so index and position may differ from here on.
    while (front != end) {
      if (variables_[front]->IsFixedSize()) {
        fixedBits_ += variables_[front]->FixedBits();
        ++front;
      } else {
        --end;
        std::swap(variables_[front], variables_[end]);
        ++variableCount_;
      }
    }
    // The range covers the fixed bits, one value for each variable-size variable and one more; 40
    // fixed bits and 2 such variables pass 43.
    offsetBits_ = BitsForVariableOffset(fixedBits_ + variableCount_ + 1);
    // The swaps moved variables, and the address table stores positions, so it has to be rebuilt
    // before the next lookup.
    IndexAddresses();
    base_->fixed.Resize(fixedBits_);
    base_->mask.Resize(static_cast<uint32_t>(variables_.size()));
    base_->snapshots.clear();
    PositionedBitStream writer(base_->fixed, 0);
    for (const ReplRef<ReplicatedVariable>& variable : variables_) {
      if (variable->IsFixedSize()) {
        // For a fixed-size variable the slot is its bit position in the block. Write must advance
        // by exactly FixedBits, or the later slots no longer match the size reserved above.
        variable->SetSlot(writer.Position());
        writer.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
        variable->Write(writer);
      } else {
        // For a variable-size variable the slot counts snapshots instead of bits, so a slot means
        // nothing without first asking IsFixedSize.
        variable->SetSlot(static_cast<uint32_t>(base_->snapshots.size()));
        base_->snapshots.push_back(variable->Snapshot());
      }
    }
    // Built after the slots are set and in the order of variables_, so one position from the
    // address table reads both arrays. A rawBits of 0 sends MarkChanged down its general path.
    infos_.clear();
    for (const ReplRef<ReplicatedVariable>& variable : variables_) {
      infos_.push_back(
          VariableInfo{variable->Slot(), variable->Index(), variable->IsFixedSize() ? variable->RawBits() : 0});
    }
    variablesFinal_ = true;
  }
  record->SetAssigningVariables();
}

void oNetObject::GoLive() { record_.Record()->SetAwaitingReadyToGoLive(); }

float oNetObject::GetMachineWeight(const MachineHandle& machine) const {
  const NetObjectRecord* record = record_.Record();
  return record != nullptr ? record->MachineWeight(machine) : 0.0f;
}

float oNetObject::GetRelevance(const MachineHandle& machine) const {
  const NetObjectRecord* record = record_.Record();
  oNetObjectContext* context = GetContext();
  // The local machine and unconnected ones get 0, so UpdateMachineWeights gives them no weight
  // even when they have a role.
  if (record == nullptr || context == nullptr || !machine.IsConnected() || context->IsLocal(machine)) return 0.0f;
  return record->GetRoleOf(machine) != kRoleNoCopy ? 1.0f : 0.0f;
}

// --- Variables -------------------------------------------------------------------

void oNetObject::AddVariable(const ReplRef<ReplicatedVariable>& variable) {
  if (!variable) return;
  if (variablesFinal_) {
    ObjectLogFormat(0, "%s: a %s variable registered after the layout was settled is refused",
                    record_.GetDebugName().Text(), variable->TypeName());
    return;
  }
  // The index is the registration order and also the variable's bit in the change masks.
  variable->SetIndex(static_cast<uint32_t>(variables_.size()));
  variables_.push_back(variable);
  IndexAddresses();
}

namespace {
size_t AddressSlot(const void* address, size_t mask) {
  // Folds the upper half of the address into the lower before hashing. The mask is the table size
  // less one, which works as a modulus only because the size is a power of two.
  const uint64_t bits = reinterpret_cast<uintptr_t>(address);
  return HashUInt32(static_cast<uint32_t>(bits ^ (bits >> 32))) & mask;
}
}  // namespace

void oNetObject::IndexAddresses() {
  // The table is kept at most half full, so probing always meets an empty slot and ends. Five
  // variables need at least 10 slots and get 16.
  size_t size = 8;
  while (size < 2 * variables_.size()) size *= 2;
  byAddress_.assign(size, AddressEntry{nullptr, 0});
  const size_t mask = size - 1;
  for (uint32_t position = 0; position < variables_.size(); ++position) {
    const void* address = variables_[position]->Address();
    for (size_t slot = AddressSlot(address, mask);; slot = (slot + 1) & mask) {
      if (byAddress_[slot].address == nullptr) {
        byAddress_[slot] = AddressEntry{address, position};
        break;
      }
      // The first registration of an address stays.
      if (byAddress_[slot].address == address) {
        // After the layout swaps, a later registration can sit at an earlier position, so the
        // lower index decides which one is kept, not the order of this loop.
        if (variables_[byAddress_[slot].position]->Index() > variables_[position]->Index()) {
          byAddress_[slot].position = position;
        }
        break;
      }
    }
  }
}

const oNetObject::AddressEntry* oNetObject::FindEntry(const void* address) const {
  // Null marks an empty slot, so it can't be looked up as an address.
  if (byAddress_.empty() || address == nullptr) return nullptr;
  const size_t mask = byAddress_.size() - 1;
  for (size_t slot = AddressSlot(address, mask);; slot = (slot + 1) & mask) {
    const AddressEntry& entry = byAddress_[slot];
    if (entry.address == address) return &entry;
    if (entry.address == nullptr) return nullptr;
  }
}

ReplicatedVariable* oNetObject::FindVariable(const void* address) const {
  const AddressEntry* entry = FindEntry(address);
  return entry != nullptr ? variables_[entry->position].Get() : nullptr;
}

// Writes the member's present value into current_ and sets its bit in the mask. Marking twice in
// one gathering is harmless: the second value overwrites the first and the bit stays set.
bool oNetObject::MarkChanged(const void* address) {
  const AddressEntry* entry = FindEntry(address);
  if (entry != nullptr && gathering_ != nullptr && entry->position < infos_.size()) {
    const VariableInfo& info = infos_[entry->position];
    if (info.rawBits != 0) {
      // Raw bits straight into the block, and the change bit.
      ChangeState& state = *current_;
      // rawBits is a width in bits: 32 copies four bytes and any other nonzero value copies eight,
      // so the member behind the address must be that large.
      if (info.rawBits == 32) {
        uint32_t bits;
        std::memcpy(&bits, address, sizeof(bits));
        BitWriter::WriteBits(state.fixed.Words(), info.slot, bits, 32);
      } else {
        uint64_t bits;
        std::memcpy(&bits, address, sizeof(bits));
        BitWriter::WriteBits64(state.fixed.Words(), info.slot, bits, 64);
      }
      // Masks are addressed by registration index, 32 bits to a word: index 37 is bit 5 of word 1.
      if (info.index < state.mask.Count()) state.mask.Words()[info.index >> 5] |= 1u << (info.index & 31);
      return true;
    }
  }
  ReplicatedVariable* variable = entry != nullptr ? variables_[entry->position].Get() : nullptr;
  if (variable == nullptr || gathering_ == nullptr) {
    // Both reasons share one flag, so after an unknown address has been logged, a call outside
    // gathering is refused silently.
    if (!reportedMark_) {
      reportedMark_ = true;
      ObjectLogFormat(
          0, "%s: MarkChanged refused: %s", record_.GetDebugName().Text(),
          variable == nullptr ? "the address is not a registered variable" : "the object is not gathering its changes");
    }
    return false;
  }
  ChangeState& state = *current_;
  if (variable->IsFixedSize()) {
    PositionedBitStream& writer = *gathering_;
    // The writer runs over the whole block, so it is moved to the variable's own bits first; the
    // same preparation as in FinaliseVariables precedes Write.
    writer.SetPosition(variable->Slot());
    writer.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
    variable->Write(writer);
  } else if (variable->Slot() < state.snapshots.size()) {
    // The snapshot list was copied when this state began, so replacing an entry leaves the lists
    // of older states as they were.
    state.snapshots[variable->Slot()] = variable->Snapshot();
  }
  if (variable->Index() < state.mask.Count()) {
    state.mask.Words()[variable->Index() >> 5] |= 1u << (variable->Index() & 31);
  }
  return true;
}

void oNetObject::MarkDirty() {
  // Counted before the checks, so calls that end up sending nothing are included.
  ++dirtyMarks_;
  NetObjectRecord* record = record_.Record();
  if (record == nullptr || IsLocalOnlyId(record->Id())) return;
  const int32_t role = record->GetRole();
  if (role == kRoleNoCopy || role == kRoleReadOnly) return;
  // Set even when there is no transport; the next StartChangeState moves the flag into its state,
  // where StatesNewerThanAckedPending looks for it.
  pendingReplication_ = true;
  oNetObjectContext* context = GetContext();
  if (context == nullptr || context->GetTransport() == nullptr) return;
  for (const std::unique_ptr<ReplicationMachineState>& state : machineStates_) {
    if (state == nullptr || !state->machine || context->IsLocal(state->machine)) continue;
    // ArmRep calls MachineStateFor, which finds this same entry at its machine's index, so the
    // vector is not resized under the loop.
    if (record->ShouldSendStateTo(state->machine)) ArmRep(state->machine, 1.0f);
  }
}

void oNetObject::AddReplicationUrgency(float amount, float weight) {
  NetObjectRecord* record = record_.Record();
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // amounts.
  if (!(amount > 0.0f) || record == nullptr) return;
  const int32_t role = record->GetRole();
  if (role == kRoleNoCopy || role == kRoleReadOnly) return;
  ++urgencyCount_;
  urgencySum_ += amount;
  oNetObjectContext* context = GetContext();
  if (IsLocalOnlyId(record->Id()) || context == nullptr || context->GetTransport() == nullptr) return;
  (void)weight;
  for (const std::unique_ptr<ReplicationMachineState>& state : machineStates_) {
    if (state == nullptr || !state->machine || context->IsLocal(state->machine)) continue;
    if (!record->ShouldSendStateTo(state->machine)) continue;
    // The amount is scaled per machine: an amount of 2 with a weight of 0.5 raises the pending
    // value by 1, and a weight of 0 adds nothing.
    ArmRep(state->machine, amount * GetMachineWeight(state->machine));
  }
}

void oNetObject::UpdateMachineWeights() {
  NetObjectRecord* record = record_.Record();
  oNetObjectContext* context = GetContext();
  if (record == nullptr || record->IsSubsidiary() || context == nullptr || context->GetTransport() == nullptr) return;
  const bool authority = record->HasLocalAuthority();
  for (const MachineHandle& machine : context->GetTransport()->GetMachines(true)) {
    record->SetMachineWeight(machine, authority ? GetRelevance(machine) : 0.0f);
  }
  // Has to follow the loop, which sets every machine to 0 when this side lacks authority. The one
  // weight left is then for the authority, where a local third machine sends its state.
  if (!authority && record->IsThirdMachineLocal()) record->SetMachineWeight(record->GetAuthorityMachine(), 1.0f);
}

void oNetObject::StartChangeState() {
  if (!variablesFinal_) return;
  ReplRef<ChangeState> state(ChangeState::Acquire());
  state->sequence = NextChangeSequence(current_->sequence);
  // The new state begins as a full copy of the last one, so unmarked variables keep their earlier
  // values. Only the mask is cleared, and it then shows just what this gathering marks.
  ChangeState::CopyBits(state->fixed, current_->fixed);
  state->snapshots = current_->snapshots;
  state->mask.Resize(static_cast<uint32_t>(variables_.size()));
  if (state->mask.WordCount() != 0) std::memset(state->mask.Words(), 0, state->mask.WordCount() * sizeof(uint32_t));
  state->pending = pendingReplication_;
  pendingReplication_ = false;
  oNetObjectContext* context = GetContext();
  state->createdMs = context != nullptr ? context->FrameMilliseconds() : NowMilliseconds();
  // MarkChanged writes through current_, so the switch must come before GatherChanges or the
  // changes would land in the previous state.
  current_ = state;
  chain_.push_back(state);
  PositionedBitStream writer(state->fixed, 0);
  gathering_ = &writer;
  GatherChanges();
  // The writer lives on this stack frame; clearing the pointer closes the marking window before it
  // goes out of scope.
  gathering_ = nullptr;
  PruneChain();
}

void oNetObject::PruneChain() {
  // The oldest state that only the chain holds goes; its changes move into
  // its newer neighbour, so that every base a machine may hold still sees
  // them.
  while (chain_.size() > 1 && chain_.front().Get() != current_.Get() && chain_.front()->RefCount() == 1) {
    ChangeState& oldest = *chain_.front();
    ChangeState& next = *chain_[1];
    const uint32_t words = std::min(oldest.mask.WordCount(), next.mask.WordCount());
    for (uint32_t i = 0; i < words; ++i) next.mask.Words()[i] |= oldest.mask.Words()[i];
    chain_.pop_front();
  }
}

// --- Methods ----------------------------------------------------------------------

uint32_t oNetObject::AddRemoteHandler(RemoteMethodHandler* handler) {
  ReplRef<RemoteMethodHandler> held(handler);
  // The index is the handler's position in methods_, so Method finds it by the number returned
  // here.
  const uint32_t index = static_cast<uint32_t>(methods_.size());
  handler->SetIndex(index);
  methods_.push_back(held);
  return index;
}

RemoteMethodHandler* oNetObject::Method(uint32_t index) const {
  return index < methods_.size() ? methods_[index].Get() : nullptr;
}

// Authority and owner are taken straight from the record; the remaining flags are matched against
// the roles of machines sharing its sessions. The local machine is never appended, as the return
// value speaks for it.
bool oNetObject::CollectTargetMachines(uint32_t routeFlags, std::vector<MachineHandle>& targets) const {
  const NetObjectRecord* record = record_.Record();
  oNetObjectContext* context = GetContext();
  const int32_t mask = record != nullptr ? record->GetRoleMask() : kRoleNoCopy;
  const bool runsLocally = (static_cast<uint32_t>(mask) & routeFlags) != 0;
  if (record == nullptr || context == nullptr) return runsLocally;
  uint32_t left = routeFlags;
  auto append = [&](const MachineHandle& machine) {
    if (!machine || context->IsLocal(machine)) return;
    // The caller's list may already hold machines, and one machine can match several flags, so
    // duplicates are dropped here.
    if (std::find(targets.begin(), targets.end(), machine) == targets.end()) targets.push_back(machine);
  };
  if ((left & kRouteAuthority) != 0) {
    append(record->GetAuthorityMachine());
    left &= ~kRouteAuthority;
  }
  if ((left & kRouteOwner) != 0) {
    append(record->GetThirdMachine());
    left &= ~kRouteOwner;
  }
  if (left != 0 && !record->Sessions().empty()) {
    for (const MachineHandle& machine : context->MachinesSharing(record->Sessions())) {
      if ((static_cast<uint32_t>(record->GetRoleOf(machine)) & left) == 0) continue;
      // A matching role is not enough on this path: the record must also say that the machine
      // holds the object.
      if (!record->Holds(machine)) continue;
      append(machine);
    }
  }
  return runsLocally;
}

// --- Per-machine state --------------------------------------------------------------

ReplicationMachineState& oNetObject::MachineStateFor(const MachineHandle& machine) {
  const uint32_t index = machine.GetIndex();
  if (index >= machineStates_.size()) machineStates_.resize(index + 1);
  std::unique_ptr<ReplicationMachineState>& state = machineStates_[index];
  if (state == nullptr) state = std::make_unique<ReplicationMachineState>();
  // The handle is filled only when empty, so an entry keeps its first machine until
  // ResetMachineState with disconnect drops it. Entries are separate allocations, so returned
  // references survive growth of the vector.
  if (!state->machine) state->machine = machine;
  return *state;
}

const ReplicationMachineState* oNetObject::FindMachineState(uint32_t machineIndex) const {
  return machineIndex < machineStates_.size() ? machineStates_[machineIndex].get() : nullptr;
}

void oNetObject::ClearReceivedStates() {
  while (!received_.empty()) {
    // Recycle takes the state only while fewer than four spares are kept; otherwise ownership
    // stays in the list and the pop frees it.
    Recycle(std::move(received_.back()));
    received_.pop_back();
  }
}

void oNetObject::ResetMachineState(uint32_t machineIndex, bool disconnect) {
  if (machineIndex >= machineStates_.size() || machineStates_[machineIndex] == nullptr) return;
  ReplicationMachineState& state = *machineStates_[machineIndex];
  // Emptying the ring gives up its references to change states, which is what lets the PruneChain
  // call at the end shorten the chain.
  state.ring.clear();
  state.acknowledged = false;
  state.fullStateAsked = false;
  if (disconnect) {
    if (state.machine) {
      // The requests are cancelled first because the machine handle they need is stored in the
      // entry that is then destroyed.
      if (repRequest_ != nullptr) repRequest_->ResetForMachine(*state.machine.Get());
      if (repAckRequest_ != nullptr) repAckRequest_->ResetForMachine(*state.machine.Get());
    }
    machineStates_[machineIndex].reset();
  }
  PruneChain();
}

void oNetObject::ResetAllMachineStates() {
  for (uint32_t i = 0; i < machineStates_.size(); ++i) ResetMachineState(i, false);
}

void oNetObject::CancelStateLetters() {
  if (repRequest_ == nullptr) return;
  for (const std::unique_ptr<ReplicationMachineState>& state : machineStates_) {
    if (state != nullptr && state->machine) repRequest_->ResetForMachine(*state->machine.Get());
  }
}

void oNetObject::DropTransportState() {
  repRequest_.reset();
  repAckRequest_.reset();
  // This releases the rings without pruning; states they held leave the chain at the next
  // PruneChain.
  machineStates_.clear();
}

void oNetObject::ArmRep(const MachineHandle& machine, float value) {
  oNetObjectContext* context = GetContext();
  if (!machine || context == nullptr || context->GetTransport() == nullptr) return;
  if (repRequest_ == nullptr) repRequest_ = std::make_unique<RepRequest>(*context->GetTransport(), *this);
  // Makes sure the machine has an entry, since MarkDirty, AddReplicationUrgency and
  // CancelStateLetters reach machines only through that table.
  MachineStateFor(machine);
  if (oNet2::PerMachineSchedule* schedule = repRequest_->ScheduleFor(*machine.Get())) schedule->RaisePending(value);
}

void oNetObject::DisarmRep(const MachineHandle& machine) {
  if (repRequest_ == nullptr || !machine) return;
  // Stops the schedule as well as the pending letter. The machine's ring and flags stay as they
  // are.
  if (oNet2::PerMachineSchedule* schedule = repRequest_->ScheduleFor(*machine.Get())) schedule->SetRate(0.0f);
  repRequest_->ResetForMachine(*machine.Get());
}

void oNetObject::RequestRepAck(const MachineHandle& machine) {
  oNetObjectContext* context = GetContext();
  if (!machine || context == nullptr || context->GetTransport() == nullptr || !context->IsRemote(machine)) return;
  if (repAckRequest_ == nullptr) repAckRequest_ = std::make_unique<RepAckRequest>(*context->GetTransport(), *this);
  // The machine's entry holds its REPACK request: with it, an owner's own
  // changes (MarkDirty) find the authority they go to.
  MachineStateFor(machine);
  if (oNet2::PerMachineSchedule* schedule = repAckRequest_->ScheduleFor(*machine.Get())) schedule->RaisePending(1.0f);
}

// Tells whether a state after the acknowledged one was started with pending replication. Without
// an acknowledged state the whole chain counts.
bool oNetObject::StatesNewerThanAckedPending(const ReplicationMachineState& state) const {
  const ChangeState* acked = state.acknowledged && !state.ring.empty() ? state.ring.front().Get() : nullptr;
  bool after = acked == nullptr;
  for (const ReplRef<ChangeState>& link : chain_) {
    if (after && link->pending) return true;
    // Tested after the pending check, so the acknowledged state itself does not count. In A, B, C
    // with A acknowledged and only A pending the answer is false; with C pending it is true.
    if (link.Get() == acked) after = true;
  }
  return false;
}
