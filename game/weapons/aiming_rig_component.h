// AimingRigComponent: the component of a weapon's "AimingRig" object, the
// gimbal or turret between the ship and the gun. It hangs its own rig on
// the slot mount's attachment node once its rig, the mount and the rig
// item's data are ready, and moves its state machine between the deployed
// and the retracted state as the hardpoint deploys and folds. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/aiming_rig.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class AimingRigComponent final : public ComponentBase, public IAimingRig {
 public:
  static constexpr const char* kClassName = "AimingRigComponent";
  static constexpr uint32_t kClassKey = 0x4E2677E5u;
  static constexpr uint32_t kPoolSize = 20;

  // The component's data.
  struct Definition {
    uint32_t header[3];
    Ptr32<const char> machineName;
    Ptr32<const char> deployedState;
    Ptr32<const char> retractedState;
    Ptr32<const char> attachNode;  // a node of the rig's own model
  };
  static_assert(sizeof(Definition) == 28);

  AimingRigComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  // IAimingRig.
  void SetItem(const ItemHandle& item) override;
  void SetMount(IDeployableModuleMount* mount) override { mount_ = mount; }
  bool AppendNotReadyReason(oStringA* report) const override;
  int32_t GetAttachmentNode() const override { return attachmentNode_; }
  IKinematicRig* GetRig() const override { return rig_.Get(); }
  bool IsDeployed() const override { return InState(Text(kDeployed)); }
  bool IsRetracted() const override { return InState(Text(kRetracted)); }
  void SetDeployed(bool on) override;
  void SetVisible(uint32_t value) override;

  int32_t MountAttachment() const { return mountAttachment_; }

 private:
  enum Field { kMachine, kDeployed, kRetracted, kAttachNode };
  const char* Text(Field field) const;
  bool InState(const char* state) const;
  void BindMachine();

  InterfaceRef<IKinematicRig> rig_;
  InterfaceRef<IKinematicRigOverrides> overrides_;
  IDeployableModuleMount* mount_ = nullptr;
  bool deployed_ = false;
  ItemHandle item_;
  ItemDataRef itemData_;
  BoundInterface machine_;
  int32_t attachmentNode_ = 0;
  int32_t mountAttachment_ = 0;
  bool ready_ = false;
  oStringA waitText_;
};
