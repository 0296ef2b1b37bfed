// CargoHatchComponent: the component of a ship's cargo hatch module object.
// It keeps the hatch state (doors closed, swung or slid open, scoop
// lowered, doors lowered, docking tube out, malfunction), runs the hatch's
// machine "CargoHatch" by it and replicates every change to the machines
// that hold the ship; it knows the eject bones ("EjectBone0", ...) of its
// rig and the scoop's maw ("MawFront"), queues ejection requests and
// offers all of it as ICargoHatch to the hold, the cockpit and the scoop.
// It is also the ship's cargo scoop as the cockpit reads it (ICargoScoop):
// the maw's reach and cone, where a target lies in it, and the last
// pickup's kind and result (the scoop phase: 2 collected, 3 the target's
// event seen).
//
// Every frame on the module's authority the scoop pass lowers and raises
// the scoop on the pilot's demand, picks up a targeted canister or mining
// chunk that floats into the maw, tells the web API of every collected and
// ejected unit ("cargo/collect", "cargo/eject"; the hold changes once the
// server agreed, or at once for a ship not flown from this machine) and
// throws ejected units out as "CargoCanister" objects, one eject bone after
// another. It keeps the canisters it threw out, at most the definition's
// limit (word 2; word 3 is the time value each canister is given); the
// oldest goes when a new one comes.
//
// The hatch data comes from the module item's further module record.
// Peers: a hatch state outside 0-6 is stored but changes no machine state;
// a random ejection is taken only from the authority of a live drone whose
// target is this ship.
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/remote_method.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/cargo_scoop.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_module.h"
#include "game/ship_modules/cargo_hatch_requests.h"
#include "src/core/app/subscriber_hub.h"

class IStateMachineHost;
class IModulePowerState;
class IMalfunctions;
class IShipTargeting;
class IShipControl;
class IShipMessages;
class IShipPhysics;
class IShipDocking;
class IShipAudio;
class ISupercruise;
class ICrimeAndLaw;
class IRefineryRegistry;
class IPrototypeSpawner;
class IPlayerService;
class IPlayerCharacter;
class IMainGameFlow;
namespace oNet2 {
class MachineHandle;
}

class CargoHatchComponent final : public ComponentBase, public ICargoHatch, public ICargoScoop {
 public:
  static constexpr const char* kClassName = "CargoHatchComponent";
  static constexpr uint32_t kClassKey = 0xC3E0836Cu;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr const char* kMachineName = "CargoHatch";
  static constexpr const char* kMawNode = "MawFront";
  static constexpr const char* kEjectMalfunction = "EjectRandomCargo";
  static constexpr float kDegreesToRadians = 0.017453292f;
  // A data block naming more eject bones than this is held to it.
  static constexpr uint32_t kMaxEjectBones = 32;
  // Words of the component definition.
  static constexpr uint32_t kCanisterLimitWord = 2;
  static constexpr uint32_t kCanisterTimeWord = 3;
  static constexpr const char* kCanisterPrototype = "CargoCanister";

  // One queued ejection request.
  struct Ejection {
    CargoEntry entry;
    uint32_t count = 0;
    float angle = 0.0f;  // radians
    uint32_t speedA = 0, speedB = 0, parameterD = 0;
  };

  CargoHatchComponent(GameObject* owner, const void* data);
  ~CargoHatchComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // ICargoHatch.
  void EjectUnit(const CargoEntry& unit, uint8_t flag) override;
  bool IsOperational() const override;
  bool TestCondition(float level) const override { return IsScoopBusy(level); }
  int32_t GetPendingEjectCount() const override { return randomEjectValue_; }
  void SetPendingEjectCount(int32_t count) override { randomEjectValue_ = count; }
  void RequestState(int32_t state) override;
  void ClearStateRequest() override { hold_ = false; }
  bool AreDoorsOpen() const override;
  void QueueEject(float cone, uint32_t launchA, uint32_t launchB, const CargoEntry& unit, uint8_t flag,
                  uint32_t launchC) override;
  bool IsScoopDeployed() const override;
  bool CanCollect() const override { return IsScoopDeployed() && !requests_->IsPending(CargoHatchRequests::kCollect); }
  bool IsOpenOrMalfunctioning() const override;
  void SetHatchState(int32_t state) override;
  int32_t GetHatchState() const override { return hatchState_; }
  bool IsMalfunctioning() const override;
  bool IsEjecting() const override { return !queue_.empty(); }
  // A collect or eject request is out and has not ended yet (advancing it;
  // the hatch reads its outcome in its next pass).
  bool AwaitsServer() {
    for (const CargoHatchRequests::Kind kind : {CargoHatchRequests::kCollect, CargoHatchRequests::kEject}) {
      if (requests_->IsPending(kind) && !requests_->HasEnded(kind)) return true;
    }
    return false;
  }
  bool TestMaw(const GameObjectHandle& target, CargoMawTest* result) const override;
  const CargoHatchData* GetHatchData() const override { return hasData_ ? &data_ : nullptr; }
  bool GetEjectBoneTransform(uint32_t index, oMatrix44* out) const override;
  void EjectRandomCargo(int32_t value) override;
  int32_t GetTargetKind() const override { return targetKind_; }
  int32_t GetScoopPhase() const override { return scoopPhase_; }
  float GetTimeInScoopPhase() const override { return timeInPhase_; }

  // ICargoScoop. Busy while deployed and the selected target can be
  // scooped, a collect is at the server, the current refinery holds a
  // fragment, or a pickup (phase 2 or 3) is younger than the window.
  bool IsBusy(float window) const override;
  int32_t GetPickupKind() const override { return targetKind_; }
  int32_t GetPickupResult() const override { return scoopPhase_; }
  // The hatch data's maw: zeros without data.
  CargoScoopLimits GetLimits() const override;
  // The maw test's figures; outside the maw's cone (or without a maw) the
  // object is out of view.
  void GetRelativeGeometry(const GameObjectHandle& object, CargoScoopGeometry* out) const override;
  int32_t GetState() const override { return hatchState_; }

  // True when the scoop is deployed and busy: the selected target can be
  // scooped, the ship's current refinery still holds a fragment, or the
  // phase is 2 or 3 and has lasted longer than t.
  bool IsScoopBusy(float t) const;
  // A new phase restarts its time; the same phase keeps it.
  void SetScoopPhase(int32_t phase);

  // The event pass: a target event for the selected target while the scoop
  // has it (phase 1) moves to phase 3. Never leaves the list.
  bool OnTargetEvent(const CargoHatchEvent& event);

  // The scoop pass (the module's authority only): the web replies, the
  // batch thrown out, the scoop's deploy and retract, the ejection step and
  // the pickup. Never leaves the list.
  bool ScoopPass(float dt);

  // Whether a peer's random ejection comes from the authority of a live
  // drone whose target is this hatch's ship (the siphon's sender).
  bool SentByTargetingDrone(const oNet2::MachineHandle& sender) const;

  bool Holding() const { return hold_; }
  int32_t RequestedState() const { return requestedState_; }
  const std::vector<Ejection>& Queue() const { return queue_; }
  const std::vector<const KinematicOutput*>& EjectBones() const { return ejectBones_; }
  const std::vector<Ejection>& Batch() const { return batch_; }
  const std::vector<GameObjectHandle>& Canisters() const { return canisters_; }
  const CargoEntry& PendingCollect() const { return pendingCollect_; }
  bool Spawning() const { return spawning_; }
  float EjectTimer() const { return ejectTimer_; }
  uint32_t EjectBoneIndex() const { return ejectBoneIndex_; }
  const GameObjectHandle& MawTarget() const { return mawTarget_; }
  const CargoMawTest& LastMawTest() const { return mawTest_; }
  // The web requests (tests give their own).
  void SetRequests(std::unique_ptr<CargoHatchRequests> requests) { requests_ = std::move(requests); }

  UpdateSlot eventSlot_;
  UpdateSlot scoopSlot_;

 private:
  void StoreState(int32_t state);
  void ApplyState();
  void ReadHatchData();
  GameObjectHandle ShipHandle() const;
  // The local player's character kept at initialise (null when it is not
  // going live or has no character interface).
  IPlayerCharacter* LocalCharacter() const;
  // This machine flies the ship and the character has its status flag and
  // a commander id: the server is asked first.
  bool AsksServer() const;
  void Post(int32_t kind, const char* token);
  void ReportFailure(const char* name, uint32_t status);
  void PollRequests();
  void ThrowOutBatch(float dt);
  void DeployOrRetract();
  void EjectionStep(float dt);
  void StartEjection(const Ejection& request);
  void ThrowOut(const Ejection& record, bool takeFromHold);
  void SpawnCanister(const Ejection& record);
  void KeepCanister(const GameObjectHandle& canister);
  void PickUp();
  void Collect(CargoEntry entry, const GameObjectHandle& canister);

  InterfaceRef<IKinematicRig> shipRig_;
  InterfaceRef<IKinematicRig> ownRig_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IStateMachineHost> machines_;
  InterfaceRef<IModulePowerState> power_;
  InterfaceRef<IMalfunctions> malfunctions_;
  InterfaceRef<ICargoContainer> cargoHold_;
  InterfaceRef<ICargoHoldEvents> holdEvents_;
  InterfaceRef<IShipTargeting> targeting_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<IShipMessages> messages_;
  InterfaceRef<IShipPhysics> physics_;
  InterfaceRef<IShipDocking> docking_;
  InterfaceRef<IShipAudio> audio_;
  InterfaceRef<ISupercruise> supercruise_;
  InterfaceRef<ICrimeAndLaw> crime_;
  InterfaceRef<IRefineryRegistry> mining_;
  std::unique_ptr<CargoHatchRequests> requests_;
  GameObjectHandle localPilot_;
  CargoEntry pendingCollect_;
  std::vector<Ejection> batch_;
  float ejectTimer_ = 0.0f;
  uint32_t ejectBoneIndex_ = 0;
  bool spawning_ = false;
  std::vector<GameObjectHandle> canisters_;
  uint32_t canisterLimit_ = 0;
  float canisterTime_ = 0.0f;
  GameObjectHandle mawTarget_;
  CargoMawTest mawTest_;
  std::vector<const KinematicOutput*> ejectBones_;
  std::vector<Ejection> queue_;
  BoundInterface machine_;
  CargoHatchData data_;
  bool hasData_ = false;
  int32_t hatchState_ = kDoorsClosed;
  bool hold_ = false;
  int32_t requestedState_ = kDoorsSlidOpen;
  int32_t scoopPhase_ = 0;
  float timeInPhase_ = 0.0f;
  int32_t targetKind_ = 0;
  int32_t randomEjectValue_ = -1;
  TypedRemoteMethod<uint32_t>* setStateMethod_ = nullptr;
  TypedRemoteMethod<uint32_t>* ejectRandomMethod_ = nullptr;
};
