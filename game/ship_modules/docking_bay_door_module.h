// DockingBayDoorModule (key 0x5490F7DA): a docking bay door of a large
// vessel (IDockingBayDoor). The door object hangs on the vessel's rig node
// of its mount name and carries its own rig with the two marker nodes of
// its opening; from them come the approach corridor and two guard boxes
// (outer 1.35 and inner 0.6 times the half span wide, 175 m half deep,
// from 100 m ahead of the door to 250 m behind it).
//
// The door's open/close sequence is a machine of its object: the watch
// binds the definition's entry and asks for the start state when the start
// flag is set (value 1), else the clear state (value 4). On the authority
// the watch is polled each frame (the settled value follows the requested
// one once the machine has arrived) and the object's replication urgency
// rises by 5 per second while it moves, 2 once settled. The requested
// value is replicated; elsewhere a new one asks the vessel's impact
// effects for a listener handle on the door's entry (the second list for
// values 1 and 2, the first for 3 and 4; none for others) and is settled
// at once. Before the door object goes, the entry's listeners are dropped
// and the door waits until the vessel has released the entry (a door that
// never handed its sequence over waits for nothing).
//
// Definition words: 0 the sequence entry, 1 the clear state, 2 the start
// state, 3 and 4 the marker names (texts), 5 the approach distance (f32),
// 6 the start flag (its low byte), 7 the push strength (f32).
//
// Game thread; the passes run in their hub between the game thread's
// calls.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/docking_bay_door.h"
#include "game/interfaces/impact_effects.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/local_transform.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

// The watch over the door's sequence machine.
class DoorSequenceWatch {
 public:
  // Fetches the entry from the host and asks for the start state when the
  // start flag is set, else the clear state; both values take the mode.
  bool Bind(IStateMachineHost* host, const oStringA& name, const GameObjectHandle& owner, int32_t mode,
            const char* entry, const char* clearState, const char* startState, bool startFlag);
  bool IsBound() const { return machine.IsBound(); }
  // False while unbound or not running; true while the machine's state is
  // not its target; once it is, the settled value takes the requested one.
  bool Poll();

  int32_t mode = 0;
  int32_t settledState = 1;
  uint32_t requestedState = 1;
  BoundInterface machine;
  oStringA clearState, startState, entry, name;
  bool startFlag = false;
  GameObjectHandle owner;
};

class DockingBayDoorModule final : public ComponentBase, public IDockingBayDoor {
 public:
  static constexpr const char* kClassName = "DockingBayDoorModule";
  static constexpr uint32_t kClassKey = 0x5490F7DAu;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr float kMovingUrgency = 5.0f;
  static constexpr float kSettledUrgency = 2.0f;

  DockingBayDoorModule(GameObject* owner, const void* data);
  ~DockingBayDoorModule() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override { hasAuthority_ = false; }

  // IDockingBayDoor.
  oVector4 OpeningSpan() const override;
  oVector4 OpeningCentre() const override;
  oVector4 CentreInVesselFrame() const override;
  bool Fits(const IKinematicRig* rig) const override;
  bool IsOpen() const override { return watch_.settledState == 3 || watch_.settledState == 4; }
  bool StartFlag() const override;
  BoundInterface GetMachine() const override { return watch_.machine; }
  int32_t GetSettledState() const override { return watch_.settledState; }
  int32_t* SettledStateAddress() override { return &watch_.settledState; }
  void SetSettledState(int32_t value) override { watch_.settledState = value; }
  oVector4 OffsetToCentre(oVector4 point) const override;
  float ApproachFactor(oVector4 point) const override;
  bool IsInCaptureSphere(oVector4 point) const override;
  bool IsBehindOpening(oVector4 point) const override;
  bool IsInsideAndBehind(oVector4 point) const override { return IsBehindOpening(point) && IsInCaptureSphere(point); }
  bool IsInCorridor(const oBox& box) const override;
  void PushAway(const GameObjectHandle& ship, const oMatrix44& shipTransform) override;
  float DefinitionValue() const override;
  const IKinematicRig* GetRigRecord() const override { return ownRig_.Get(); }

  // Pass A: the watch and the replication urgency (authority only).
  bool UpdateUrgency(float dt);
  // Pass B: membership only.
  bool Member(float dt);
  // Pass C: the door and its rig follow its node.
  bool Place(float dt);

  const DoorSequenceWatch& Watch() const { return watch_; }
  DoorSequenceWatch& Watch() { return watch_; }
  const std::shared_ptr<void>& EntryHandle() const { return entryHandle_; }
  const oBox& OuterBox() const { return outerBox_; }
  const oBox& InnerBox() const { return innerBox_; }
  bool HasAuthority() const { return hasAuthority_; }

  UpdateSlot urgencySlot_;
  UpdateSlot memberSlot_;
  UpdateSlot placeSlot_;

 private:
  oMatrix44 DoorTransform() const;
  oVector4 MarkerPosition(const KinematicOutput* marker) const;
  void ComputeBoxes();

  InterfaceRef<IImpactEffects> effects_;
  InterfaceRef<IKinematicRig> vesselRig_;
  InterfaceRef<IKinematicRig> ownRig_;
  InterfaceRef<IRigItemBinding> itemBinding_;
  InterfaceRef<IModule> module_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<ILocalTransform> localTransform_;
  InterfaceRef<IStateMachineHost> machines_;
  DoorSequenceWatch watch_;
  std::shared_ptr<void> entryHandle_;
  bool hasAuthority_ = false;
  bool handedOver_ = false;
  const KinematicOutput* attachNode_ = nullptr;
  const KinematicOutput* markerA_ = nullptr;
  const KinematicOutput* markerB_ = nullptr;
  uint32_t lastSentState_ = 0xFFFFFFFFu;
  MessageDispatcher* dispatcher_ = nullptr;
  oVector4 boxOffset_ = oVector4(0.0f, 0.0f, -75.0f, 0.0f);
  oBox outerBox_{};
  oBox innerBox_{};
};
