// KinematicRigOverridesComponent: the material-name table of an object's
// kinematic rig. The rig applies the table to every part model instance it
// creates (IKinematicRigOverrides::CollectOverrides); game code changes
// single names through IKinematicRigOverrideSetter, by material name or by
// one of the descriptor's aliases (letter case ignored), and a name whose
// substitution is already the value adds nothing. The descriptor's initial
// pairs are added in order at the first activation.
//
// AttachTo hangs the object on a node of another object's rig: the node's
// binding in that rig, given to the object's own IKinematicAttach. Game
// thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/modelparts/material_name_overrides.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/memory/ptr32.h"

struct KinematicRigOverridePair {
  Ptr32<const char> from;
  Ptr32<const char> to;
};
static_assert(sizeof(KinematicRigOverridePair) == 8);

struct KinematicRigOverrideAlias {
  Ptr32<const char> alias;
  Ptr32<const char> material;
};
static_assert(sizeof(KinematicRigOverrideAlias) == 8);

struct KinematicRigOverridesDescriptor {
  Ptr32<const KinematicRigOverridePair> pairs;
  uint32_t pairCount;
  Ptr32<const KinematicRigOverrideAlias> aliases;
  uint32_t aliasCount;
};
static_assert(sizeof(KinematicRigOverridesDescriptor) == 16);

class KinematicRigOverridesComponent final : public ComponentBase,
                                             public IKinematicRigOverrides,
                                             public IKinematicRigOverrideSetter {
 public:
  static constexpr const char* kClassName = "KinematicRigOverridesComponent";
  // The factory key prototypes name.
  static constexpr uint32_t kClassKey = 0xC5DD140Bu;
  static constexpr uint32_t kPoolElements = 20;

  KinematicRigOverridesComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;

  // IKinematicRigOverrides.
  void AttachTo(const GameObjectHandle& target, int32_t node, uint32_t first, uint32_t second) override;
  bool CollectOverrides(std::vector<MaterialNameOverrides*>* out) override;
  // IKinematicRigOverrideSetter.
  void SetMaterialOverride(const char* name, const char* value) override;

  const MaterialNameOverrides& Overrides() const { return overrides_; }

 private:
  const KinematicRigOverridesDescriptor* OverridesDescriptor() const;

  MaterialNameOverrides overrides_;
  bool activatedOnce_ = false;
};
