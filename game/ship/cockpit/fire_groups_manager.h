// FireGroupsManagerComponent: a ship's fire groups (IFireGroups). Every
// frame (GamePhaseHubA, order key 0), on the machine with authority over
// the ship, it moves the current group on or back when the pilot asks
// ("CycleFireGroupNext" wins when both are asked in one frame), and hands
// each triggerable module the state of the trigger the current group
// assigns to its slot.
//
// The groups are filled with defaults at the first activation unless a
// saved set was copied in before: simple defaults put every hardpoint
// whose weapon kind bits meet mask 0x27 in group 0's primary set; the
// others follow the slots' default fire-group entries. Slots whose module
// is not going live, has no trigger or is kept out of fire groups are
// cleared from every group at each activation. Computer-piloted ships keep
// their groups and run no trigger pass.
//
// Replicated: the current group ("uint32"), the group count ("uint32") and
// the groups ("FireGroups": a u32 record count, then each record's primary
// and secondary set as four 32-bit words each). A "FireGroups" value with
// more than 8 records, or more than the bits left can hold, is refused; a
// received group count reads within 1..8 and a current group at or above
// it reads 0.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/repl_ref.h"
#include "game/interfaces/fire_groups.h"
#include "src/core/app/subscriber_hub.h"

class IModuleProvider;
class ReplicatedVariable;

// The replicated variable of eight groups ("FireGroups").
ReplRef<ReplicatedVariable> MakeFireGroupsVariable(FireGroup* groups);

class FireGroupsManagerComponent final : public ComponentBase, public IFireGroups {
 public:
  static constexpr const char* kClassName = "FireGroupsManagerComponent";
  static constexpr uint32_t kClassKey = 0x8AB7C3D9u;
  static constexpr uint32_t kPoolElements = 32;
  // The weapon kinds that simple defaults put in the first group.
  static constexpr uint32_t kSimpleDefaultKinds = 0x27;

  FireGroupsManagerComponent(GameObject* owner, const void* data);
  ~FireGroupsManagerComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnActivated() override { Start(); }
  void OnDeactivated() override { Stop(); }

  // IFireGroups.
  int32_t GetCurrentGroup() const override { return static_cast<int32_t>(current_); }
  bool HasWeapons(int32_t group) const override { return group >= 0 && HasLiveTrigger(static_cast<uint32_t>(group)); }
  bool ContainsModule(int32_t group, int32_t hardpointIndex) const override;
  uint32_t GetGroupCount() const override { return count_; }
  void SetGroupCount(uint32_t count) override;
  void SetAssignment(uint32_t group, uint32_t slot, int32_t trigger) override;
  int32_t GetCurrentAssignment(uint32_t slot) const override { return GetAssignment(current_, slot); }
  int32_t GetAssignment(uint32_t group, uint32_t slot) const override;
  int32_t GetAssignmentForHardpoint(int32_t index) const override;
  void AddGroup() override;
  void RemoveGroup(uint32_t index) override;
  void RemoveUntriggerable() override;
  void RemoveEmptyGroups() override;
  bool IsGroupEmpty(uint32_t group) const override;
  bool HasLiveTrigger(uint32_t group) const override;
  void CopyTo(oArray<FireGroup>* groups, uint32_t* current) const override;
  void CopyFrom(const oArray<FireGroup>& groups, uint32_t current) override;
  void UseSimpleDefaults() override { simpleDefaults_ = true; }

  // The first activation's defaults, the untriggerable slots cleared and
  // (unless computer-piloted) the passes subscribed.
  void Start();
  void Stop();
  // The trigger pass.
  bool UpdateTriggers(float dt);
  // The second pass (nothing to do; its list entries are counted).
  bool Idle(float dt);
  // Tells every module with a trigger whether the group holds its slot.
  void ApplyGroupMembership(uint32_t group);

  // A received group count within 1..8, and a current group below it
  // (else 0).
  static void ClampReceived(uint32_t* count, uint32_t* current);

  const FireGroup& Group(uint32_t index) const { return groups_[index]; }
  bool DefaultsBuilt() const { return defaultsBuilt_; }

  UpdateSlot triggerSlot_;
  UpdateSlot secondSlot_;

 private:
  const IModuleProvider* Modules() const;
  // The module of a slot when it is going live or later; empty otherwise.
  GameObjectHandle ModuleOf(uint32_t slot) const;
  void BuildDefaults();
  void MarkDirty();
  void Step(bool forward);

  FireGroup groups_[kMaxGroups];
  uint32_t count_ = 1;
  uint32_t current_ = 0;
  bool defaultsBuilt_ = false;
  bool simpleDefaults_ = false;
  bool subscribed_ = false;
};
