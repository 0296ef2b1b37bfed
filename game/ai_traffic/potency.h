// Potency: what the traffic's ships contribute to their targets, counted
// per (target object id, name), and each ship's creation record that keeps
// one registration of its contribution in the nearest potency above it.
//
// PotencyCounts is the count itself: a signed total per pair; a pair is
// made by its first change and goes when its total comes to 0 (the target
// with its last name); each change gives its log line
// ("Potency 0x<16 hex digits>:<name> increased by <amount> to <total>", or
// "decreased"). A decrease of a pair that has no entry changes nothing and
// gives no line.
//
// PotencyComponent (0xA2290A7B) offers IPotency on its object and writes
// each line to the network log at level 1; it holds readiness phase 4 while
// any pair is counted.
//
// ShipCreationRecordComponent (0x79128885) offers IShipCreationRecord:
// the allocation the ship was made under and its contribution are
// replicated (target id, name, amount, allocation, in that order); while
// its owner is going live or later it keeps exactly one registration in
// the IPotency of its ancestors: a new contribution is added before the
// held one is taken away, and deactivation takes it away.
//
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/replicated_variable.h"
#include "game/interfaces/potency.h"
#include "game/interfaces/ship_creation_record.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class PotencyCounts {
 public:
  // The log line of the change.
  oStringA Increase(uint64_t target, const oSymbol& name, int32_t amount);
  // The log line, empty when the pair has no entry.
  oStringA Decrease(uint64_t target, const oSymbol& name, int32_t amount);
  int32_t Get(uint64_t target, const oSymbol& name) const;
  uint32_t TargetCount() const { return static_cast<uint32_t>(targets_.size()); }
  bool IsEmpty() const { return targets_.empty(); }

 private:
  using Names = std::vector<std::pair<oSymbol, int32_t>>;
  oStringA Change(uint64_t target, const oSymbol& name, int32_t amount, bool increase);

  std::map<uint64_t, Names> targets_;
};

class PotencyComponent final : public ComponentBase, public IPotency {
 public:
  static constexpr const char* kClassName = "PotencyComponent";
  static constexpr uint32_t kClassKey = 0xA2290A7Bu;
  static constexpr uint32_t kPoolElements = 20;

  PotencyComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void Increase(uint64_t target, const oSymbol& name, int32_t amount) override;
  void Decrease(uint64_t target, const oSymbol& name, int32_t amount) override;
  int32_t Get(uint64_t target, const oSymbol& name) const override { return counts_.Get(target, name); }
  const PotencyCounts& Counts() const { return counts_; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

 private:
  void Log(const oStringA& line) const;

  PotencyCounts counts_;
};

class ShipCreationRecordComponent final : public ComponentBase, public IShipCreationRecord {
 public:
  static constexpr const char* kClassName = "ShipCreationRecordComponent";
  static constexpr uint32_t kClassKey = 0x79128885u;
  static constexpr uint32_t kPoolElements = 20;

  ShipCreationRecordComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ShipCreationRecordComponent() override;

  // IShipCreationRecord.
  uint32_t GetValue() const override { return value_; }
  void SetValue(uint32_t value) override { value_ = value; }
  void SetAllocation(const ServerAllocationRef& allocation) override;
  void SetContribution(const GameObjectHandle& target, const oStringA& name, int32_t amount) override;

  const ServerAllocationRef& Allocation() const { return allocation_; }
  uint64_t TargetId() const { return targetId_; }
  // The registration held now (its potency null when none).
  const IPotency* RegisteredPotency() const { return held_.potency; }

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  // The start: registers the contribution when it has a target.
  void OnActivated() override;
  void OnDeactivated() override;
  // The authority's write: the target and the amount always, the name and
  // the allocation when they changed.
  void GatherChangesAsAuthority() override;
  // Values from the authority: registered while the amount is not 0.
  void OnVariablesReceived() override;
  void OnAuthorityChecked() override;

 private:
  struct Registration {
    IPotency* potency = nullptr;
    uint64_t target = 0;
    oSymbol name;
    int32_t amount = 0;
    // The object of the potency (its counts go with it).
    GameObjectHandle owner;
  };
  void Register();
  void Clear();

  uint32_t value_ = 0;
  uint64_t targetId_ = 0;
  oStringA name_;
  bool nameChanged_ = false;
  int32_t amount_ = 0;
  Registration held_;
  ServerAllocationRef allocation_;
  bool allocationChanged_ = false;
  MessageDispatcher* dispatcher_ = nullptr;
};

// The replicated form of a held allocation ("oSmartPtr<ServerAlloc>"): a
// presence bit, the state and the granted id (97 bits).
ReplRef<ReplicatedVariable> MakeAllocationVariable(ServerAllocationRef* member);
