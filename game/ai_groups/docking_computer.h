// DockingComputer: the component that lets the local player's ship be
// docked by the AI (IDockingComputer), over DockingComputerLogic. Once the
// ship has a docking computer module (the first live module whose item
// flags hold 0x2000000), a station has been given and the ship holds still
// on the approach side for more than two seconds, the ship's own docking
// duty takes over through its ITacticSets; the player's thrust, flight
// assist off, a hostile or a failing module give control back.
//
// It reads and writes:
//   the control block: flown by the local player, the flight-assist flag
//       (switched off by setting it), the throttle as the forward demand;
//   the player's controls "ForwardReverseThrust", "HeadlookYaw",
//       "HeadlookPitch" and "FlightAssistFinal" (a press) of the input
//       manager, fetched at activation;
//   the headlook state, which receives the pass-through flag (enabled) and
//       the headlook values while engaged;
//   the sensor contacts (a ship contact of hostile relation is a hostile)
//       and the niggle tracker's worst object;
//   IShipDocking: at a pad while landed, the assigned pad;
//   the station's IStationDocking: the holding area's approach, or the
//       assigned pad's transform (position, second row as direction);
//   the module rack (its listener scans the modules again whenever they
//       change), the module's power state, the physics' docking assist and
//       the power plant, told as the computer takes over.
//
// The ship's docking component tells it of the grant (the station becomes
// its target) and of the touchdown (control goes back).
//
// Two lists: the activity update hub on the ship flown by the local player
// (the decisions), the frame-of-reference shift hub always (the approach
// re-based).
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "galaxy/systems/game_services.h"
#include "game/ai_groups/docking_computer_logic.h"
#include "game/interfaces/docking_computer.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class HeadlookState;
class IInputManager;
class ILocation;
class INiggleTracker;
class IPowerPlant;
class ISensorContacts;
class IShipControl;
class IShipDocking;
class IShipPhysics;
class ITacticSets;

class DockingComputer final : public ComponentBase,
                              public IDockingComputer,
                              private DockingComputerShip,
                              private IModuleListener {
 public:
  static constexpr const char* kClassName = "DockingComputer";
  static constexpr uint32_t kClassKey = 0x4B64C133u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kDockingComputerFlag = 0x2000000u;

  DockingComputer(GameObject* owner, const void* data);
  ~DockingComputer() override;

  void Engage(const GameObjectHandle& station) override;
  void Disengage() override;
  bool IsEngaged() const override { return logic_.IsEngaged(); }
  bool HasModule() const override { return moduleIndex_ != -1; }
  int32_t GetStatus() const override { return logic_.Status(); }
  void SetVariant(int32_t value) override { logic_.SetVariant(value); }
  // The ship's docking was granted: the station becomes the target
  // (Engage); once the ship is docked, control goes back (Disengage).
  void OnDockingGranted(const GameObjectHandle& station) override { Engage(station); }
  void OnDocked() override { Disengage(); }

  const DockingComputerLogic& Logic() const { return logic_; }
  int32_t ModuleIndex() const { return moduleIndex_; }

  bool Update(float dt);
  bool FrameShift(const oMatrix44& shift);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  UpdateSlot slot_;
  UpdateSlot shiftSlot_;
  static const UpdatePass<DockingComputer, &DockingComputer::slot_, float, &DockingComputer::Update> kPass;
  static const UpdatePass<DockingComputer, &DockingComputer::shiftSlot_, const oMatrix44&, &DockingComputer::FrameShift>
      kShiftPass;

 private:
  enum Input { kThrust = 0, kYaw, kPitch, kFlightAssist, kInputCount };

  bool FlownByLocalPlayer() const;
  void ScanModules();
  void Leave();

  // IModuleListener.
  void OnModulesChanged() override;
  void OnProviderShutdown(IModuleProvider* provider) override;

  // DockingComputerShip.
  bool HostilePresent() const override;
  bool ModuleUsable() const override;
  bool FlightAssistOn() const override;
  void SwitchFlightAssistOff() override;
  oVector4 Position() const override;
  float Throttle() const override;
  float ForwardReverseThrust() const override;
  bool FlightAssistFinalPressed() const override;
  void PassHeadlook() override;
  uint8_t PadIndex() const override;
  void HandOver(const GameObjectHandle& station) override;
  void TakeBack() override;

  DockingComputerLogic logic_;
  int32_t moduleIndex_ = -1;
  ITacticSets* tactics_ = nullptr;
  IShipControl* control_ = nullptr;
  ILocation* location_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  INiggleTracker* niggle_ = nullptr;
  IShipDocking* docking_ = nullptr;
  HeadlookState* headlook_ = nullptr;
  IModuleProvider* modules_ = nullptr;
  IPowerPlant* plant_ = nullptr;
  IShipPhysics* physics_ = nullptr;
  InputControlRef inputs_[kInputCount];
  bool listening_ = false;
};
