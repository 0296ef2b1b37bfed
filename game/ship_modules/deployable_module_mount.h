// DeployableModuleMount: the component of a slot's mount object. The mount
// has a kinematic rig of its own, which it hangs on a node of the ship's
// rig once both rigs and the mount item's data are ready, and a code state
// machine with a deployed and a retracted state between which the mounted
// module moves out of and into the hull.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/deployable_mount.h"
#include "game/interfaces/item_database.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class DeployableModuleMount final : public ComponentBase, public IDeployableModuleMount {
 public:
  static constexpr const char* kClassName = "DeployableModuleMount";
  static constexpr uint32_t kClassKey = 0xA01FD7DFu;
  static constexpr uint32_t kPoolSize = 20;

  // The definition data.
  struct Definition {
    uint32_t header[2];
    Ptr32<const char> machineName;
    Ptr32<const char> deployedState;
    Ptr32<const char> retractedState;
    Ptr32<const char> attachNode;  // a node of the mount's own rig
  };
  static_assert(sizeof(Definition) == 24);

  DeployableModuleMount(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;  // set-up: binds the state machine
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  // IDeployableModuleMount.
  void SetMountItem(const ItemHandle& item) override;
  void SetMountName(const char* name) override { mountName_ = oStringA(name != nullptr ? name : ""); }
  void AppendNotReadyReason(oStringA* report) const override;
  int32_t AttachNodeIndex() const override;
  IKinematicRig* GetRig() const override;
  GameObjectHandle GetRigObject() const override { return GetOwnerHandle(); }
  bool IsDeployed() const override { return InState(Text(kDeployed)); }
  bool IsRetracted() const override { return InState(Text(kRetracted)); }
  void SetDeployed(bool deployed) override;
  void SetVisible(uint32_t value) override;

  int32_t ShipNode() const { return shipNode_; }
  const oStringA& MountName() const { return mountName_; }

 private:
  enum Field { kMachine, kDeployed, kRetracted, kAttachNode };
  const char* Text(Field field) const;
  bool InState(const char* state) const;
  void BindMachine();
  // The ship's object (the mount's parent) and its rig.
  GameObjectHandle Ship() const;
  IKinematicRig* ShipRig() const;

  bool deployed_ = false;
  oStringA mountName_;
  ItemHandle item_;
  ItemDataRef itemData_;
  BoundInterface machine_;
  int32_t shipNode_ = -1;
  bool ready_ = false;
  oStringA waitText_;
};
