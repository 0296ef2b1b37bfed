// TacticSets: the component that gives an AI ship its tactics and owns the
// duties of the ships its unit directs (its members).
//
// Tactics: at attach the ship item's AI record (definition word 20: the
// ship's class value, the count of tactic-set names, then their text
// slots) names the items whose data holds the ship's Tactic and TacticSet
// resources; each listed item and the shared item "TacticSets" start
// loading. A ship (ISpaceShip) that does not know its item yet at attach
// (the hull takes it from its rig while getting ready) has its record read
// by readiness phase 2 once it does; until then the phase waits with
// "Waiting for the ship's item". Phase 2 then waits for every listed item
// (its "Waiting for ItemData ..." text) and the shared one, and hands their
// resources, listed items first, to the catalogue (ITacticCatalogue). A
// listed name the item database does not know is skipped (logged).
//
// Duties: ITacticSets gives and withdraws the members' duties. Each give
// or withdraw of a parameterised kind is one of twenty remote methods
// routed to the authority over the owner, which keeps the parameters
// (DutyParameters) and replicates its ten maps; a call made on the
// authority runs there at once. The duties live in fifteen containers
// keyed by the member and are offered to the owner's unit. The push
// (DutyParameters::Distribute) runs at activation and on gaining
// authority, after the containers were emptied; losing authority empties
// them too; deactivation withdraws every duty; phase 4 releases the unit
// and empties the containers. A machine that joins receives one Set call
// per duty, with the flag that makes it run there (Transfer).
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/ai_groups/duty_parameters.h"
#include "game/ai_groups/tactic_resources.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/tactic_catalogue.h"
#include "game/interfaces/tactic_sets.h"

class Duty;
class IUnitController;
namespace oNet2 {
class MachineHandle;
}
class MessageDispatcher;
namespace tactic_sets_detail {
class DutyCallMethod;
}

// The AI record of a ship item: its class value and tactic-set names
// (false when the item has no such record or it does not check). After
// the names, a record may carry the combat style (0 "Fighter" to 4
// "Capital"), the base threat value and the second rating; a record that
// ends before one of them leaves it at -1 (the style) or 0.
struct ShipAIRecord {
  static constexpr uint32_t kDefinitionWord = 20;
  uint32_t classValue = 0;
  oArray<oStringA> tacticSets;
  int32_t combatStyle = -1;
  uint32_t baseThreat = 0;
  uint32_t secondRating = 0;
  static bool Read(const ItemHandle& item, ShipAIRecord* out);
};

class TacticSets final : public ComponentBase, public ITacticSets, public ITacticCatalogue, private DutyParameterHost {
 public:
  // The factory's name (its key is the name's class key).
  static constexpr const char* kClassName = "GroupDuties";
  static constexpr uint32_t kClassKey = 0x7BBBAE60u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr const char* kSharedItemName = "TacticSets";
  // The reaction value a joining machine is sent.
  static constexpr float kTransferredReaction = 0.35f;

  // The fifteen duty containers.
  enum Container : uint32_t {
    kDockingDuties = 0,
    kLaunchDuties,
    kAttack0Duties,
    kAttack1Duties,
    kAttack2Duties,
    kFormationDuties,
    kPlayerControlDuties,
    kDummyDuties,
    kWingmanDuties,
    kPatrolDuties,
    kFleeDuties,
    kFlybyDuties,
    kReactionDuties,
    kMiningDuties,
    kCruiseDuties,
    kContainerCount
  };

  TacticSets(GameObject* owner, const void* data);
  ~TacticSets() override;

  // ITacticSets.
  void SetAttackParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                           int32_t attackSlot, bool disabled) override;
  void SetWingmanParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& leader,
                            bool disabled) override;
  void SetFormationParameters(float weight, float referenceDistance, float speed, const GameObjectHandle& member,
                              const GameObjectHandle& referenceObject, const oMatrix44& offset, bool alignToTarget,
                              bool holdDistance, bool disabled) override;
  void SetPatrolParameters(const float radii[2], oVector4 patrolVector, float rate, const GameObjectHandle& member,
                           const GameObjectHandle& referenceObject, const oMatrix44& offset, float weight,
                           const PatrolPoint* points, uint32_t pointCount, float phaseDivisor, bool disabled) override;
  void SetLaunchParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target, uint32_t stage,
                           bool disabled) override;
  void ClearLaunchParameters(const GameObjectHandle& member) override;
  void SetDockingParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                            uint32_t stage, bool disabled) override;
  void ClearDockingParameters(const GameObjectHandle& member) override;
  void ClearFormationParameters(const GameObjectHandle& member) override;
  void ClearAttackSlot(const GameObjectHandle& member, uint32_t slot) override;
  void ClearWingmanParameters(const GameObjectHandle& member) override;
  void ClearPatrolParameters(const GameObjectHandle& member) override;
  void SetFleeParameters(float weight, const float away[3], const GameObjectHandle& member, bool disabled) override;
  void ClearFleeParameters(const GameObjectHandle& member) override;
  void SetReactParameters(float weight, float reaction, const GameObjectHandle& member, bool disabled) override;
  void ClearReactParameters(const GameObjectHandle& member) override;
  void SetMiningParameters(float weight, float valueA, float valueB, const GameObjectHandle& member,
                           bool disabled) override;
  void ClearMiningParameters(const GameObjectHandle& member) override;
  void SetCruiseParameters(float weight, const GameObjectHandle& member, uint64_t frameKey,
                           const double destination[4][4], double cruiseDistance, const GameObjectHandle& target,
                           bool cruiseFlag, bool disabled) override;
  void ClearCruiseParameters(const GameObjectHandle& member) override;
  void SetPlayerControlWeight(float weight, const GameObjectHandle& member) override;
  void ClearPlayerControl(const GameObjectHandle& member) override;
  void SetDummyWeight(float weight, const GameObjectHandle& member) override;
  void ClearDummy(const GameObjectHandle& member) override;
  void SetFlybyParameters(float throttleFactor, const GameObjectHandle& member, const oMatrix44& path,
                          const PatrolPoint* points, uint32_t pointCount) override;
  bool IsAttacking(const GameObjectHandle& member) const override;

  // ITacticCatalogue.
  uint32_t TacticCount() const override { return catalogue_.TacticCount(); }
  const TacticData* TacticAt(uint32_t index) const override { return catalogue_.TacticAt(index); }
  oStringA TacticNameAt(uint32_t index) const override { return catalogue_.TacticNameAt(index); }
  const char* SharedItemName() const override { return sharedItem_.IsEmpty() ? "" : kSharedItemName; }
  uint32_t SetCount() const override { return catalogue_.SetCount(); }
  const TacticSetData* SetAt(uint32_t index) const override { return catalogue_.SetAt(index); }
  const oArray<const TacticData*>& SetTacticsAt(uint32_t index) const override {
    return catalogue_.SetTacticsAt(index);
  }
  oStringA SetNameAt(uint32_t index) const override { return catalogue_.SetNameAt(index); }
  const TacticData* SetExtraTacticAt(uint32_t index) const override { return catalogue_.SetExtraTacticAt(index); }
  const TacticData* FindTactic(const char* name) const override { return catalogue_.FindTactic(name); }

  // The member's duty of a container; null when it has none.
  Duty* DutyOf(Container container, const GameObjectHandle& member) const;
  uint32_t DutyCount(Container container) const {
    return container < kContainerCount ? static_cast<uint32_t>(duties_[container].size()) : 0;
  }
  const DutyParameters& Parameters() const { return parameters_; }
  const ShipAIRecord& AIRecord() const { return aiRecord_; }
  // A received call's handler (what a remote method runs here).
  void RunCall(const DutyCall& call);
  // A received call whose arguments did not check (logged once).
  void ReportDroppedCall(const char* reason);
  // The state transfer to a machine that joins: one Set call per duty of
  // the ten parameterised kinds, its values read back from the duty, with
  // the flag that makes it run there; Transfer writes them to the machine.
  std::vector<DutyCall> TransferCalls() const;
  void Transfer(const oNet2::MachineHandle& machine) const;

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;

 private:
  struct Entry {
    GameObjectHandle member;
    std::unique_ptr<Duty> duty;
  };

  // DutyParameterHost.
  int32_t OwnerState() const override;
  void MarkOwnerDirty() override;
  void HandDocking(DutyKind kind, const GameObjectHandle& member, const ParametersForDutiesForGroup_Docking& values,
                   bool disabled) override;
  void HandFormation(const GameObjectHandle& member, const ParametersForDutiesForGroup_Formation& values,
                     bool disabled) override;
  void HandAttack(const GameObjectHandle& member, uint32_t slot, const GameObjectHandle& target, float weight,
                  bool disabled) override;
  void HandWingman(const GameObjectHandle& member, const ParametersForDutiesForGroup_Wingman& values,
                   bool disabled) override;
  void HandPatrol(const GameObjectHandle& member, const ParametersForDutiesForGroup_Patrol& values,
                  DutyOffer offer) override;
  void HandFlee(const GameObjectHandle& member, const ParametersForDutiesForGroup_Flee& values,
                DutyOffer offer) override;
  void HandReact(const GameObjectHandle& member, float weight, DutyOffer offer, const float* reaction) override;
  void HandMining(const GameObjectHandle& member, const ParametersForDutiesForGroup_Mining& values, DutyOffer offer,
                  bool withValues) override;
  void HandCruise(const GameObjectHandle& member, const ParametersForDutiesForGroup_Cruise& values,
                  DutyOffer offer) override;
  void HandPlayerControl(const GameObjectHandle& member, float weight, DutyOffer offer) override;
  void EraseDuty(DutyKind kind, const GameObjectHandle& member, uint32_t slot) override;

  // Sends the call on its route and runs it here when this machine is the
  // authority (or no replication object exists and the owner is ours).
  void Send(const DutyCall& call);
  // The member's duty of the container, made (and bound to the member's
  // ship) when absent.
  template <class D>
  D* GetOrCreate(Container container, const GameObjectHandle& member);
  void Erase(Container container, const GameObjectHandle& member);
  // Empties the containers (flyby kept unless all).
  void EmptyContainers(bool all);
  void ReleaseUnit();
  // The ship's AI record and its listed items, started loading; false
  // (nothing read) while the ship does not know its item yet.
  bool ReadShipRecord(const IItemDatabase& items);

  DutyParameters parameters_;
  std::vector<Entry> duties_[kContainerCount];
  TacticCatalogue catalogue_;
  ShipAIRecord aiRecord_;
  ItemHandle sharedItem_;
  ItemDataRef sharedData_;
  struct Listed {
    ItemHandle item;
    ItemDataRef data;
  };
  std::vector<Listed> listed_;
  bool delivered_ = false;
  // The ship's record is still to be read (its item was not known).
  bool recordPending_ = false;
  bool authority_ = false;
  IUnitController* unit_ = nullptr;
  MessageDispatcher* dispatcher_ = nullptr;
  tactic_sets_detail::DutyCallMethod* methods_[kDutyMethodCount] = {};
};
