/*
 * Adds up signed contributions per target and name on one object, while components on objects
 * below it hand in one contribution at a time and take it back later. A setter, activation or
 * received values lead to Register, which finds the nearest ancestor offering IPotency and moves
 * the contribution there; Clear takes it back. What was counted is remembered in held_, apart from
 * the replicated members, so the right amount is taken away even after those members have changed.
 * RegisterVariables has to run before GatherChangesAsAuthority can mark anything.
 */
#include "game/ai_traffic/potency.h"

#include <cinttypes>

#include "engine/net/transport.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/replicated_values.h"

oStringA PotencyCounts::Increase(uint64_t target, const oSymbol& name, int32_t amount) {
  return Change(target, name, amount, true);
}

oStringA PotencyCounts::Decrease(uint64_t target, const oSymbol& name, int32_t amount) {
  return Change(target, name, amount, false);
}

oStringA PotencyCounts::Change(uint64_t target, const oSymbol& name, int32_t amount, bool increase) {
  auto found = targets_.find(target);
  Names* names = found != targets_.end() ? &found->second : nullptr;
  size_t at = 0;
  while (names != nullptr && at < names->size() && (*names)[at].first != name) ++at;
  if (names == nullptr || at == names->size()) {
    // Taking away what was never added changes nothing.
    if (!increase) return oStringA();
    // The index operator makes the target's list when it is missing and finds the existing one
    // otherwise, so in both cases the change below works on a zero entry at the back.
    names = &targets_[target];
    names->emplace_back(name, 0);
    at = names->size() - 1;
  }
  // This refers into the vector, so the log line has to be formatted before the erase below.
  int32_t& total = (*names)[at].second;
  // Totals wrap as the signed 32-bit counts they are.
  const uint32_t bits = increase ? static_cast<uint32_t>(total) + static_cast<uint32_t>(amount)
                                 : static_cast<uint32_t>(total) - static_cast<uint32_t>(amount);
  // The sum is made unsigned because signed overflow is undefined: 2147483647 increased by 1 is
  // stored as -2147483648. Negative amounts work as well, so increasing by -3 takes 3 away.
  total = static_cast<int32_t>(bits);
  const oStringA line = oStringA::FromFormat("Potency 0x%016" PRIx64 ":%s %s by %d to %d", target,
                                             name.Text() != nullptr ? name.Text() : "",
                                             increase ? "increased" : "decreased", amount, total);
  // Entries at 0 are dropped so that IsEmpty and TargetCount see only targets that still have a
  // total; ReadinessPhase4 relies on this. Increasing an absent pair by 0 makes and removes it
  // within one call, and still gives a line.
  if (total == 0) {
    names->erase(names->begin() + static_cast<std::ptrdiff_t>(at));
    if (names->empty()) targets_.erase(target);
  }
  return line;
}

// Gives 0 for an unknown target or name. As a total of 0 is not kept, 0 means that there is no
// entry.
int32_t PotencyCounts::Get(uint64_t target, const oSymbol& name) const {
  const auto found = targets_.find(target);
  if (found == targets_.end()) return 0;
  for (const auto& [entry, total] : found->second) {
    if (entry == name) return total;
  }
  return 0;
}

void PotencyComponent::Increase(uint64_t target, const oSymbol& name, int32_t amount) {
  Log(counts_.Increase(target, name, amount));
}

void PotencyComponent::Decrease(uint64_t target, const oSymbol& name, int32_t amount) {
  const oStringA line = counts_.Decrease(target, name, amount);
  if (!line.IsEmpty()) Log(line);
}

void PotencyComponent::Log(const oStringA& line) const {
  // The transport is looked up for each line. When a link of the chain is missing the line is
  // dropped, but the count has already changed.
  const GameObject* owner = GetGameObject();
  const oNetObjectContext* context = owner != nullptr ? owner->GetContext() : nullptr;
  oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
  if (transport != nullptr) transport->LogAtLevel(1, line);
}

void PotencyComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPotency>(registry, this, clearing);
}

bool PotencyComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  if (counts_.IsEmpty()) return true;
  return reporter.AppendContainerWait("m_potencyMap", counts_.TargetCount());
}

ShipCreationRecordComponent::~ShipCreationRecordComponent() { Clear(); }

void ShipCreationRecordComponent::SetAllocation(const ServerAllocationRef& allocation) {
  allocation_ = allocation;
  allocationChanged_ = true;
}

void ShipCreationRecordComponent::SetContribution(const GameObjectHandle& target, const oStringA& name,
                                                  int32_t amount) {
  name_ = name;
  nameChanged_ = true;
  amount_ = amount;
  targetId_ = target.IsSet() ? target.GetId() : 0;
  // Before the owner goes live the values are only stored; OnActivated registers them later.
  if (!GetOwnerHandle().IsGoingLiveOrLater()) return;
  if (targetId_ == 0) {
    Clear();
  } else {
    Register();
  }
}

void ShipCreationRecordComponent::Register() {
  Registration next;
  const GameObject* owner = GetGameObject();
  // The search starts at the parent, so a potency on the ship's own object is passed over.
  for (const GameObject* up = owner != nullptr ? owner->Parent() : nullptr; up != nullptr && next.potency == nullptr;
       up = up->Parent()) {
    next.potency = up->Handle().GetInterfacePlain<IPotency>();
    if (next.potency != nullptr) next.owner = up->Handle();
  }
  next.target = targetId_;
  next.name = oSymbol(name_);
  next.amount = amount_;
  // Repeated calls with the same values, as after OnVariablesReceived, stop here and neither count
  // twice nor log again.
  if (next.potency == held_.potency && next.target == held_.target && next.name == held_.name &&
      next.amount == held_.amount) {
    return;
  }
  // The new contribution is counted before the old one is taken away.
  if (next.potency != nullptr) next.potency->Increase(next.target, next.name, next.amount);
  // When one pair goes from 5 to 8 its total runs 5, 13, 8; taking away first would bring it to 0
  // and remove the entry in between. The handle test keeps held_.potency from being called once
  // its object is gone.
  if (held_.potency != nullptr && GameObject::FromHandle(held_.owner) != nullptr) {
    held_.potency->Decrease(held_.target, held_.name, held_.amount);
  }
  // When no ancestor offers a potency this holds a null one: Clear then has nothing to take away,
  // and a later Register that finds one counts the contribution then.
  held_ = next;
}

void ShipCreationRecordComponent::Clear() {
  // A potency whose object has gone took its counts with it.
  if (held_.potency != nullptr && GameObject::FromHandle(held_.owner) != nullptr) {
    held_.potency->Decrease(held_.target, held_.name, held_.amount);
  }
  // The reset makes Clear repeatable, so the destructor running after OnDeactivated does not take
  // the amount away twice.
  held_ = Registration();
}

void ShipCreationRecordComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipCreationRecord>(registry, this, clearing);
}

void ShipCreationRecordComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&targetId_));
  dispatcher.AddVariable(&name_);
  dispatcher.AddVariable(MakeReplicatedVariable(&amount_));
  dispatcher.AddVariable(MakeAllocationVariable(&allocation_));
  // Kept for GatherChangesAsAuthority, which names the variables by the same member addresses that
  // are added here.
  dispatcher_ = &dispatcher;
}

void ShipCreationRecordComponent::OnActivated() {
  if (targetId_ != 0) {
    Register();
  } else {
    Clear();
  }
}

void ShipCreationRecordComponent::OnDeactivated() { Clear(); }

void ShipCreationRecordComponent::GatherChangesAsAuthority() {
  if (dispatcher_ == nullptr) return;
  dispatcher_->MarkChanged(&targetId_);
  dispatcher_->MarkChanged(&amount_);
  if (nameChanged_) {
    dispatcher_->MarkChanged(&name_);
    nameChanged_ = false;
  }
  if (allocationChanged_) {
    dispatcher_->MarkChanged(&allocation_);
    allocationChanged_ = false;
  }
}

void ShipCreationRecordComponent::OnVariablesReceived() {
  if (amount_ != 0) {
    Register();
  } else {
    Clear();
  }
}

void ShipCreationRecordComponent::OnAuthorityChecked() {
  // Both flags are raised without a setter call, so the next gather marks the name and the
  // allocation along with the rest.
  nameChanged_ = true;
  allocationChanged_ = true;
}

namespace {

class AllocationVariable final : public ReplicatedVariable {
 public:
  // The 97 is what Write puts out: 1 bit of presence, 32 of state and 64 of id. It has to change
  // together with Write and ReadValue.
  explicit AllocationVariable(ServerAllocationRef* member) : ReplicatedVariable(97, member), member_(member) {}
  void Write(oBitStream& stream) const override {
    ClearPendingOf(stream);
    const ServerAllocation* held = member_->get();
    stream.WriteBool(held != nullptr);
    stream.WriteUInt32(held != nullptr ? held->state : 0);
    stream.WriteUInt64(held != nullptr ? held->grantedId : 0);
  }
  void Read(oBitStream& stream) override {
    ClearPendingOf(stream);
    *member_ = ReadValue(stream);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    ClearPendingOf(stream);
    // The value is decoded now, but the member is not written here; the pending object gets its
    // address and the new value.
    return ReplRef<PendingValue>(new SwapPending<ServerAllocationRef>(member_, ReadValue(stream)));
  }
  const char* TypeName() const override { return "oSmartPtr<ServerAlloc>"; }

 private:
  static ServerAllocationRef ReadValue(oBitStream& stream) {
    const bool present = stream.ReadBool();
    // Both numbers are read even when the presence bit is off, because Write sends zeros then;
    // skipping them would leave the stream 96 bits short for the next reader. A present value goes
    // into a new object, so holders of the earlier allocation keep theirs unchanged.
    ServerAllocation value;
    value.state = stream.ReadUInt32();
    value.grantedId = stream.ReadUInt64();
    return present ? std::make_shared<ServerAllocation>(value) : ServerAllocationRef();
  }
  ServerAllocationRef* member_;
};

}  // namespace

ReplRef<ReplicatedVariable> MakeAllocationVariable(ServerAllocationRef* member) {
  return ReplRef<ReplicatedVariable>(new AllocationVariable(member));
}
