// CameraComponent: the component on the object that owns the cockpit
// cameras. It offers CameraControl (camera sets and positioner swaps) and
// the HeadlookState the pilot's controls and the headlook cameras share,
// binds the cameras of the hangar (the ship) it is attached to, and each
// frame re-selects the camera set when the ship item behind its key
// changes and performs a requested positioner swap.
//
// The camera target (the object the cameras belong to) comes from the
// ICameraTargetSource above it; its target state is aimed at the owner's
// rig point of the current camera set when a swap is done. Camera sets are
// rig nodes of the owner: "Camera" + the key's text + the ship item's
// name, then "Camera" + the key's text, then "CameraDefault".
//
// Readiness (phase 3): ready at once while the hangar is not live; else
// both rigs must be ready, and the owner is then attached to the hangar
// rig's camera node. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/app/subscriber_hub.h"

class CameraComponent final : public ComponentBase, public CameraControl {
 public:
  static constexpr const char* kClassName = "CameraComponent";
  static constexpr uint32_t kClassKey = 0x9DF7B873u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kDefaultSet = "CameraDefault";
  static constexpr const char* kHangarSet = "HangerCameras";

  CameraComponent(GameObject* owner, const void* data);
  ~CameraComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  void AttachHangar(const GameObjectHandle& ship) override;
  void SwapPositioner(bool module, const GameObjectHandle& positioner) override;
  bool SelectCameraSet(const int32_t* shipItemKey) override;
  void RequestSwap() override;

  bool Simulate(float dt);

  HeadlookState& Headlook() { return headlook_; }
  const oStringA& CameraSetName() const { return setName_; }
  const GameObjectHandle& Hangar() const { return hangar_; }
  const GameObjectHandle& Target() const { return target_; }
  bool SetChosen() const { return setChosen_ != 0; }
  bool SwapRequested() const { return swapRequested_ != 0; }
  bool ModulePositionerActive() const { return modulePositioner_ != 0; }

 private:
  // A text parameter of the camera target object (empty when none).
  oStringA TargetText(const char* name) const;
  bool SendTargetEvent(const oStringA& event) const;

  HeadlookState headlook_;
  UpdateSlot slot_;
  GameObjectHandle hangar_;
  GameObjectHandle target_;
  TargetCalcRef targetCalc_;
  uint8_t setChosen_ = 1;
  uint8_t swapRequested_ = 1;
  uint8_t modulePositioner_ = 0;
  int32_t shipItemKey_ = -1;
  ItemHandle shipItem_;
  oStringA setName_{kDefaultSet};

  static const UpdatePass<CameraComponent, &CameraComponent::slot_, float, &CameraComponent::Simulate> kPass;
};
