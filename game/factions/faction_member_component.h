// FactionMemberComponent (class key 0x51728861): a ship's faction
// membership behind IFactionMember (game/interfaces/faction_member.h).
//
// Component data: byte 8 the friendly-fire tolerance, byte 12 its decay
// factor (32-bit floats; 0 when the block is shorter).
//
// Replicated, in this order: the faction id ("FactionID", starting at all
// ones), the hostile factions ("oArray<FactionID>"), the neutral flag
// ("uint32") and the hostile objects ("oHashSet<GameObjectHandle>"); sent
// with the id and the flag every time, the two lists when they changed.
// Three remote methods run on the ship's authority (route 8), from
// whichever machine calls them (the transport authenticates nobody; the
// sets they fill are bounded at 1024 entries): DeclareHostile (handle,
// id), HostileAct (handle, amount, flag; only for a live attacker) and
// AddHostileObjects (a handle set).
//
// The faction resolves by name through the registry of the ancestors
// (IFactionRegistry) or, on replicas, by the replicated id; the component
// keeps a weak reference and answers as unresolved once the record is gone.
// A faction not yet known to the registry (still loading) is looked up
// again each frame until it resolves. The member also answers the sensors'
// IFactionRelations with the same standings. Friendly fire: hits of a friendly (above 25) non-player attacker count
// up; past the tolerance it becomes an aggressor of the own faction, and
// of the friendly contacts around. The authority prunes dead hostile
// objects each second and decays the counts every half second (dropping
// them below 0.1).
//
// Game thread; the update runs in the frame-update hub.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/factions/faction_member_variables.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/handle_argument.h"
#include "src/core/app/subscriber_hub.h"

class IShipControl;

class FactionMemberComponent final : public ComponentBase, public IFactionMember, public IFactionRelations {
 public:
  static constexpr const char* kClassName = "FactionMemberComponent";
  static constexpr uint32_t kClassKey = 0x51728861u;
  static constexpr float kPrunePeriod = 1.0f;
  static constexpr float kDecayPeriod = 0.5f;
  static constexpr float kFriendlyFireFloor = 0.1f;

  FactionMemberComponent(GameObject* owner, const void* data);
  ~FactionMemberComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;

  // --- IFactionMember ---------------------------------------------------------
  void SetFactionByName(const char* name) override;
  void ChooseFaction(const char* name) override;
  FactionRecordWeak GetFaction() const override { return faction_; }
  FactionID GetFactionId() const override;
  FactionID GetMajorFactionId() const override;
  oStringA GetFactionName() const override;
  void SetNeutral(bool neutral) override;
  bool IsNeutral() const override { return neutral_ != 0; }
  bool IsHostileTo(const GameObjectHandle& object) const override { return RelationToObject(object).IsHostile(); }
  void OnHostileAct(const GameObjectHandle& attacker, float amount, bool direct) override;
  FactionRelation RelationToFactionName(const oStringA& name) const override;
  FactionRelation RelationToFactionText(const char* name) const override;
  FactionRelation RelationToRecord(const FactionRecord* record) const override;
  FactionRelation RelationToObject(const GameObjectHandle& object) const override;
  void ForgiveObject(const GameObjectHandle& object) override;
  void ForgiveAll() override;
  void SetFactionChoices(const std::vector<oStringA>& names) override { choices_ = names; }
  const std::vector<oStringA>& GetFactionChoices() const override { return choices_; }
  void DeclareHostile(const GameObjectHandle& object, FactionID faction) override;
  void ReportHostileAct(const GameObjectHandle& attacker, float amount, bool direct) override;

  // --- IFactionRelations (the sensors' contact rule) --------------------------
  float GetStandingTowards(const GameObjectHandle& other) const override { return RelationToObject(other).Value(); }
  bool IsHostileTowards(const GameObjectHandle& other) const override { return IsHostileTo(other); }

  // --- Replication and state ------------------------------------------------
  // The next send carries both lists.
  void MarkAllDirty();
  // Sends the whole hostile set to a machine that joined.
  void SendHostileObjectsTo(const oNet2::MachineHandle& machine) const;
  // The AddHostileObjects receiver's work.
  void AddHostileObjects(const FactionHandleSet& objects);
  const FactionHandleSet& HostileObjects() const { return hostileObjects_; }
  const std::vector<FactionID>& HostileFactions() const { return hostileFactions_; }
  // 0 when the attacker has no count.
  float FriendlyFireCount(const GameObjectHandle& attacker) const;
  // One frame of the authority's pruning and decay.
  void Tick(float seconds);

 private:
  void ResolveFaction();
  void LocalDeclareHostile(const GameObjectHandle& object, FactionID faction);
  void MarkOwner();
  void ReEvaluateContacts();
  FactionRecordRef Own() const { return faction_.lock(); }
  const IShipControl* OwnControl() const;
  bool Update(float seconds);

  float tolerance_ = 0.0f;
  float decay_ = 0.0f;
  const IFactionRegistry* registry_ = nullptr;
  TypedRemoteMethod<GameObjectHandle, uint64_t>* declareHostile_ = nullptr;
  TypedRemoteMethod<GameObjectHandle, uint32_t, uint32_t>* hostileAct_ = nullptr;
  TypedRemoteMethod<FactionHandleSet>* addHostileObjects_ = nullptr;
  GameObjectHandle pilot_;
  FactionRecordWeak faction_;
  oStringA factionName_;
  uint64_t factionId_ = kFactionIdNone;
  uint32_t neutral_ = 0;
  FactionHandleSet hostileObjects_;
  bool hostileObjectsDirty_ = false;
  float pruneTimer_ = kPrunePeriod;
  std::vector<std::pair<GameObjectHandle, float>> friendlyFire_;
  float decayTimer_ = kPrunePeriod;
  std::vector<FactionID> hostileFactions_;
  bool hostileFactionsDirty_ = false;
  std::vector<oStringA> choices_;
  SubscriberSlot slot_;
  static const UpdatePass<FactionMemberComponent, &FactionMemberComponent::slot_, float,
                          &FactionMemberComponent::Update>
      kPass;
};
