// InnerDockModule: the component of an inner dock module object, which
// carries a rig of its own hung on a node of its parent's rig. It defines
// the module item's "Lighting" machine, hangs the module on the node of
// its mount name (a name starting with "!" is not looked up), lets the
// rig be created, keeps the rig at the object's place every frame and
// shows the model by the lighting state of the nearest ancestor offering
// one: shown, except that an automatic, unforced state shows it only while
// on. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/station_lighting_state.h"
#include "src/core/app/subscriber_hub.h"

class InnerDockModule final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "InnerDockModule";
  static constexpr uint32_t kClassKey = 0x7BA2C7C8u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr int32_t kVisibilityListId = 3;

  InnerDockModule(GameObject* owner, const void* data);
  ~InnerDockModule() override;

  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // Pass A: the model's visibility; pass B: the rig at the object's place.
  bool UpdateVisibility(float dt);
  bool Place(float dt);
  const KinematicOutput* AttachNode() const { return attachNode_; }

  UpdateSlot visibilitySlot_;
  UpdateSlot placementSlot_;

 private:
  InterfaceRef<IKinematicRig> parentRig_;
  InterfaceRef<IStationLightingState> lighting_;
  InterfaceRef<IStateMachineHost> machines_;
  InterfaceRef<IKinematicRig> ownRig_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IRigItemBinding> itemBinding_;
  InterfaceRef<ILocation> location_;
  const KinematicOutput* attachNode_ = nullptr;
  BoundInterface lightingMachine_;
};
