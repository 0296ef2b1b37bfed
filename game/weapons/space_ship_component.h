// SpaceShip: the component that makes a game object a ship. It answers
// ISpaceShip (item, killer, cockpit, view mode, drone attach points), keeps
// the hardpoint list every hardpoint module registers in, the exemption
// flag, the kill filter and the ship's death seed. The authority decides:
// killer reports go to every machine (the first wins), drone claims and
// releases to the authority, which alone marks points claimed; the view
// mode, the death seed and the claim mask are replicated.
//
// It keeps the two money figures and the id that the ship's saved record
// gives it (IShipIdentity), for the record's next capture.
//
// The ship's item is the one its kinematic rig was made from. Readiness:
// phase 1 waits for the rig and its item, phase 2 for the start-up delay
// (frame time) and then finds the drone attach points (the nodes of the
// first of "Root!DroneAttach_SiphonCargo", "Root!CargoBayDoor",
// "Root!AttachCargoBayDoor" that the model has; at most 8). Phase 3, asked
// while the ship is torn down, holds its teardown until the vessel's
// impact-effects service has the last entry of the definition ready. While live the hull's mass is in the ship's mass
// registry.
//
// The definition: a flag word, then the impact-effect list (its count and
// its 28-byte entries, inline). Once the ship's item is known each entry
// becomes an attachment (the entry, the item name, the ship's handle) that
// the ship keeps and hands to the impact-effects service. A list that runs
// past the definition's bytes is refused (logged once) and counts as empty.
//
// While live the ship runs three passes of the frame-update hub: the
// hardpoint messages (switches forced off where the flight state forbids
// them, "$Hardpoints_Deploy;" / "$Hardpoints_Retract;" when the hardpoint
// switch changes, "$NoFiregroupsDefined;" at most once a life), the scene
// and urgency pass (the headlights option, the replication urgency of the
// ship's activity and its decay, the local player's kill) and the
// self-destruct pass (the pilot's request gives the ship a direct dose of
// 100000 of every kind); and, in the frame-of-reference shift hub, the
// transform pass, which hands the shifted ship transform to the scene.
//
// While live, unless its scene position is frozen, the ship has a scene
// item in its location's loose octree (unbounded while in supercruise),
// moved to the ship's position every frame; the scene presence takes the
// ship's transform at going live and every frame, and is told once, on the
// authority, when the ship is not owned.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ApplicationClock;

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/handle_argument.h"
#include "game/interfaces/impact_effects.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_identity.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/space_ship.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class OctreeSceneItem;

// The head of the ship's definition; the impact-effect entries follow it.
struct SpaceShipDefinition {
  uint32_t flag = 0;
  uint32_t impactEffectCount = 0;
};
static_assert(sizeof(SpaceShipDefinition) == 8);

class SpaceShip final : public ComponentBase,
                        public IShipModuleList,
                        public IShipFlags,
                        public ISpaceShip,
                        public IShipHandle,
                        public IShipItem,
                        public IShipKillFilter,
                        public IShipMarker,
                        public IShipIdentity,
                        private ISignatureSource {
 public:
  static constexpr const char* kClassName = "SpaceShip";
  static constexpr uint32_t kClassKey = 0xBBF4AEC5u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr uint32_t kMaxDroneAttachPoints = 8;
  static constexpr int32_t kHullMassCategory = 1;
  // The kill code the ship defers while it dies.
  static constexpr int32_t kDeathKillCode = 11;

  SpaceShip(GameObject* owner, const void* data);
  ~SpaceShip() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;

  // IShipIdentity: the figures and id a saved record gave the ship (0, 0
  // and none until then).
  uint64_t GetExcess() const override { return excess_; }
  uint64_t GetUnloanedValue() const override { return unloanedValue_; }
  uint32_t GetShipId() const override { return shipId_; }
  void SetIdentity(uint64_t excess, uint64_t unloanedValue, uint32_t shipId) override {
    excess_ = excess;
    unloanedValue_ = unloanedValue;
    shipId_ = shipId;
  }
  void OnAuthorityGained() override;
  void OnAuthorityLost() override { authority_ = false; }

  // IShipModuleList.
  void Add(const GameObjectHandle& module) override;
  void Remove(const GameObjectHandle& module) override;
  IHardpoint* GetHardpoint(int32_t index) const override;
  IAmmoConsumer* GetAmmoConsumer(int32_t index) const override;
  GameObjectHandle GetObject(int32_t index) const override;
  int32_t Count() const override { return static_cast<int32_t>(hardpoints_.size()); }

  // IShipFlags.
  void SetExempt(bool exempt) override { exempt_ = exempt; }
  bool IsExempt() const override;

  // ISpaceShip.
  ItemHandle GetShipItem() const override { return item_; }
  const ItemHandle* HeldShipItem() const override { return &item_; }
  bool GetLandingFootprint(float* width, float* length) const override;
  oStringA GetShipType() const override { return GetItemName(); }
  oStringA GetItemName() const override;
  GameObjectHandle GetHandle() const override { return GetOwnerHandle(); }
  GameObjectHandle GetCockpitObject() const override { return cockpit_; }
  void SetCockpitObject(const GameObjectHandle& cockpit) override { cockpit_ = cockpit; }
  void ClearCockpitObject() override { cockpit_ = GameObjectHandle(); }
  void SetCockpitTransform(const oMatrix44& transform) override { cockpitTransform_ = transform; }
  void FreezeScenePosition() override { frozen_ = true; }
  int32_t GetUpdateListId() const override { return sceneSlot_.GetListId(); }
  bool IsDestroyed() const override { return destroyed_; }
  void SetDestroyed() override;
  // Settles the ship's destruction. The authority of a ship not yet dying
  // tells those concerned: a ship the local player flies tells the station
  // part it is landed on, its pilot who killed him (and keeps the killer
  // ship as the pilot's "ShipThatKilledMe"); a ship a commander killed
  // otherwise sends the server an "npc/kill" and a "voucher/create" of type
  // "bounty" for each bounty its law pays to the killer ship; the killer
  // pilot hears what he destroyed and the cargo hold of the loss. On every
  // machine the object is then killed with the death code, which the ship's
  // kill filter defers while the ship is live (it starts the death
  // sequence), and the ship's death effects are gathered and triggered.
  void Destroy() override;
  GameObjectHandle GetKillerPilot() const override { return killerPilot_; }
  GameObjectHandle GetKillerShip() const override { return killerShip_; }
  void ReportKiller(const GameObjectHandle& pilot, const GameObjectHandle& ship) override;
  // 1 while the ship is landed on a pad; else the replicated mode.
  int32_t GetViewMode() const override;
  void SetViewMode(int32_t mode) override;
  void SetAuxVector(const oVector4& value) override { aux_ = value; }
  oVector4 GetAuxVector() const override { return aux_; }
  void SetStartupDelay(float seconds) override { startupDelay_ = seconds; }
  int32_t ClaimDroneAttachPoint(const GameObjectHandle& drone) override;
  void ReleaseDroneAttachPoint(int32_t index) override;
  uint32_t GetDroneAttachNode(int32_t index) const override;
  void ExcludeCollisionsWithRig(const IKinematicRig* rig) override;
  void ExcludeCollisionsWithBody(oPhysics::RigidBody* body) override;
  void RestoreCollisionsWithRig(const IKinematicRig* rig) override;
  void RestoreCollisionsWithBody(oPhysics::RigidBody* body) override;
  void CollectBodies(std::vector<oPhysics::Body*>* bodies) const override;
  // While the local player flies the ship: the node "Camera" of the rig of
  // the module in the slot "ShipCockpit", once that module is going live
  // and its rig is placed; 0 otherwise.
  uint32_t GetCockpitCameraNode() const override;
  int32_t GetDroneAttachPointCount() const override { return static_cast<int32_t>(attachCount_); }

  // IShipHandle, IShipItem.
  void GetHandle(GameObjectHandle* out) const override { *out = GetOwnerHandle(); }
  void GetItem(ItemHandle* out) const override { *out = item_; }

  // IShipKillFilter.
  int32_t FilterKill(int32_t code) override;

  // The per-frame passes (each answers false: it stays in its hub).
  bool HardpointPass(float dt);
  bool ScenePass(float dt);
  bool SelfDestructPass(float dt);
  bool TransformPass(const oMatrix44& shift);
  SubscriberSlot hardpointSlot_;
  SubscriberSlot sceneSlot_;
  SubscriberSlot selfDestructSlot_;
  UpdateSlot transformSlot_;
  // The operation mode that forces the hardpoints and the cargo scoop in.
  static constexpr int32_t kHardpointsInMode = 3;
  // Each amount of the self-destruct dose.
  static constexpr float kSelfDestructAmount = 100000.0f;

  // The remote methods' bodies.
  void StoreKiller(const GameObjectHandle& pilot, const GameObjectHandle& ship);
  void ClaimOnAuthority(uint32_t index, const GameObjectHandle& drone);
  void ReleaseClaim(uint32_t index);

  // The clock whose frame time counts the start-up delay down (the
  // application's; null: the delay holds).
  static void SetClock(const ApplicationClock* clock);

  uint8_t ClaimMask() const { return claimMask_; }
  uint32_t DeathSeed() const { return deathSeed_; }
  bool IsDying() const { return dying_; }
  // The definition's flag word is set (the word ahead of the impact-effect
  // list).
  bool HasDefinitionFlag() const;
  // The impact-effect entries of the definition (null and 0 when it has
  // none or its list is refused).
  const ImpactEffectEntry* ImpactEffectEntries(uint32_t* count) const;
  const std::vector<std::shared_ptr<const ImpactEffectAttachment>>& ImpactEffectAttachments() const {
    return impactAttachments_;
  }
  float StartupDelay() const { return startupDelay_; }
  const oMatrix44& CockpitTransform() const { return cockpitTransform_; }
  bool IsScenePositionFrozen() const { return frozen_; }
  const OctreeSceneItem* SceneItem() const { return sceneItem_; }
  const bool* Headlights() const { return headlights_; }
  // The signature the ship hands to its object's (or nearest ancestor's)
  // signature while live.
  const ISignatureSource& Signature() const { return *this; }
  float HullMass() const { return hullMass_.Entry() != nullptr ? hullMass_.Entry()->mass : 0.0f; }

 private:
  struct Hardpoint {
    GameObjectHandle object;
    IHardpoint* hardpoint = nullptr;
    IAmmoConsumer* ammo = nullptr;
  };
  void FindDroneAttachPoints(const IKinematicRig& rig);
  // Makes the impact-effect attachments (once, when the item is known).
  void AttachImpactEffects();
  // The ship's rig, then the rig of each hardpoint going live or later.
  template <class Visit>
  void ForEachRig(const Visit& visit) const;
  void AddHullMass();
  void CopyHeadlights();
  // The ship's transform in its location, false without one.
  bool WorldTransform(oMatrix44* out) const;
  void CreateSceneItem();
  void RemoveSceneItem();
  void JoinPasses();
  void LeavePasses();

  // ISignatureSource: the ship record's floats at words 9, 10 and 8, as the
  // current values (channels 0-2) and again as the full ones (3-5).
  float GetChannel0() const override { return signature_[0]; }
  float GetChannel1() const override { return signature_[1]; }
  float GetChannel2() const override { return signature_[2]; }
  float GetChannel3() const override { return signature_[0]; }
  float GetChannel4() const override { return signature_[1]; }
  float GetChannel5() const override { return signature_[2]; }
  void ReadSignature();

  std::vector<Hardpoint> hardpoints_;
  float signature_[3] = {0.0f, 0.0f, 0.0f};
  // The live "Option_HeadlightsEnabled" value of the object's parameters.
  bool* headlights_ = nullptr;
  ISignature* signatureSink_ = nullptr;
  OctreeSceneItem* sceneItem_ = nullptr;
  ItemHandle item_;
  mutable oStringA itemName_;
  std::vector<std::shared_ptr<const ImpactEffectAttachment>> impactAttachments_;
  bool impactAttached_ = false;
  MassTicketRef hullMass_;
  GameObjectHandle killerPilot_;
  GameObjectHandle killerShip_;
  GameObjectHandle cockpit_;
  uint32_t attachNodes_[kMaxDroneAttachPoints] = {};
  uint32_t attachCount_ = 0;
  bool attachSearched_ = false;
  uint8_t claimMask_ = 0;
  int32_t viewMode_ = 0;
  uint32_t deathSeed_ = 0;
  bool authority_ = false;
  bool destroyed_ = false;
  bool dying_ = false;
  bool frozen_ = false;
  bool exempt_ = true;
  bool announcedDeployed_ = false;
  bool noFireGroupsWarned_ = false;
  bool passesJoined_ = false;
  oMatrix44 cockpitTransform_;
  oVector4 aux_;
  float startupDelay_ = 0.0f;
  uint64_t excess_ = 0;
  uint64_t unloanedValue_ = 0;
  uint32_t shipId_ = ~0u;
  TypedRemoteMethod<GameObjectHandle, GameObjectHandle>* reportKiller_ = nullptr;
  TypedRemoteMethod<uint32_t, GameObjectHandle>* claimPoint_ = nullptr;
  TypedRemoteMethod<uint32_t>* releasePoint_ = nullptr;
};
