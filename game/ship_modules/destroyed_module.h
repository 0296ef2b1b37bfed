// DestroyedModule: shows a module on the outside of a ship. It loads the
// module item's model into the module object's own rig, finds the module's
// node on the ship's rig and, every frame, places the module object on
// that node and the module's rig at the module object's place. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/local_transform.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "src/core/app/subscriber_hub.h"

class DestroyedModule final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "DestroyedModule";
  static constexpr uint32_t kClassKey = 0x1815EB7Eu;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr int32_t kListId = 9;

  DestroyedModule(GameObject* owner, const void* data);
  ~DestroyedModule() override;

  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);
  const KinematicOutput* AttachNode() const { return attachNode_; }

  UpdateSlot slot_;

 private:
  void Place();

  InterfaceRef<IKinematicRig> shipRig_;
  InterfaceRef<ISpaceShip> ship_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IRigItemBinding> itemBinding_;
  InterfaceRef<ILocalTransform> localTransform_;
  InterfaceRef<IKinematicRig> ownRig_;
  InterfaceRef<ILocation> location_;
  const KinematicOutput* attachNode_ = nullptr;
};
