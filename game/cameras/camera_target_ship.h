// CameraTargetShip: the component that keeps the ship the cameras look at
// and its cockpit object ("ShipCockpit", found through the ship's module
// provider and looked for again every frame until found), tells its
// object's target state which of the two, or which named rig point of
// them, to track, and writes the object weights of the chosen view into a
// camera record: aimed at the ship, the ship 1 and the cockpit and the
// objects the cockpit shows 0; aimed at the cockpit, all of them 1.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/app/subscriber_hub.h"

class CameraTargetShip final : public ComponentBase, public ICameraTargetShip {
 public:
  static constexpr const char* kClassName = "ICameraTargetShip";
  static constexpr uint32_t kClassKey = 0x4DBE1389u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kCockpitName = "ShipCockpit";

  enum Mode : uint32_t { kShip = 0, kCockpit = 1 };

  CameraTargetShip(GameObject* owner, const void* data);
  ~CameraTargetShip() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  void AimAtShipPoint(const char* name) override;
  void AimAtShip() override;
  void AimAtCockpitPoint(const char* name) override;
  void AimAtCockpit() override;
  void SetTargetShip(const GameObjectHandle& ship) override;
  bool IsReady() const override;
  void FillObjectWeights(CameraSettings* camera) const override;

  bool Simulate(float dt);

  uint32_t Mode() const { return mode_; }
  const GameObjectHandle& Ship() const { return ship_; }
  const GameObjectHandle& Cockpit() const { return cockpit_; }
  ITargetState* TargetState() const { return target_.state; }

 private:
  void FindCockpit();

  UpdateSlot slot_;
  TargetCalcRef target_;
  GameObjectHandle ship_;
  GameObjectHandle cockpit_;
  uint32_t mode_ = kShip;

  static const UpdatePass<CameraTargetShip, &CameraTargetShip::slot_, float, &CameraTargetShip::Simulate> kPass;
};
