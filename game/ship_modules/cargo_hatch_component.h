// CargoHatchComponent: the component of a ship's cargo hatch module object.
// It keeps the hatch state (doors closed, swung or slid open, scoop
// lowered, doors lowered, docking tube out, malfunction), runs the hatch's
// machine "CargoHatch" by it and replicates every change to the machines
// that hold the ship; it knows the eject bones ("EjectBone0", ...) of its
// rig and the scoop's maw ("MawFront"), queues ejection requests and
// offers all of it as ICargoHatch to the hold, the cockpit and the scoop.
//
// The hatch data comes from the module item's further module record.
// Peers: a hatch state outside 0-6 is stored but changes no machine state;
// a random ejection is taken only from the authority of a live drone whose
// target is this ship.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/remote_method.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"

class IStateMachineHost;
class IModulePowerState;
class IMalfunctions;
class IShipTargeting;
namespace oNet2 {
class MachineHandle;
}

class CargoHatchComponent final : public ComponentBase, public ICargoHatch {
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
  bool CanCollect() const override { return IsScoopDeployed() && !collectPending_; }
  bool IsOpenOrMalfunctioning() const override;
  void SetHatchState(int32_t state) override;
  int32_t GetHatchState() const override { return hatchState_; }
  bool IsMalfunctioning() const override;
  bool IsEjecting() const override { return !queue_.empty(); }
  bool TestMaw(const GameObjectHandle& target, CargoMawTest* result) const override;
  const CargoHatchData* GetHatchData() const override { return hasData_ ? &data_ : nullptr; }
  bool GetEjectBoneTransform(uint32_t index, oMatrix44* out) const override;
  void EjectRandomCargo(int32_t value) override;
  int32_t GetTargetKind() const override { return targetKind_; }
  int32_t GetScoopPhase() const override { return scoopPhase_; }
  float GetTimeInScoopPhase() const override { return timeInPhase_; }

  // True when the scoop is deployed and busy: the selected target can be
  // scooped, or the phase is 2 or 3 and has lasted longer than t.
  bool IsScoopBusy(float t) const;
  // A new phase restarts its time; the same phase keeps it.
  void SetScoopPhase(int32_t phase);

  // The event pass: a target event for the selected target while the scoop
  // has it (phase 1) moves to phase 3. Never leaves the list.
  bool OnTargetEvent(const CargoHatchEvent& event);

  // Whether a peer's random ejection comes from the authority of a live
  // drone whose target is this hatch's ship (the siphon's sender).
  bool SentByTargetingDrone(const oNet2::MachineHandle& sender) const;

  bool Holding() const { return hold_; }
  int32_t RequestedState() const { return requestedState_; }
  const std::vector<Ejection>& Queue() const { return queue_; }
  const std::vector<const KinematicOutput*>& EjectBones() const { return ejectBones_; }

  UpdateSlot eventSlot_;

 private:
  void StoreState(int32_t state);
  void ApplyState();
  void ReadHatchData();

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
  bool collectPending_ = false;
  TypedRemoteMethod<uint32_t>* setStateMethod_ = nullptr;
  TypedRemoteMethod<uint32_t>* ejectRandomMethod_ = nullptr;
};
