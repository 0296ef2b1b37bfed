// StandInKinematicRig: a stand-in for an object's kinematic rig until the
// rig subsystem exists. It is ready at once and its physics part is one
// rigid body whose compound shape holds a box of the size its settings give
// (x, y, z in metres at offset 0; 20 x 8 x 40 without them) and, when the
// settings go on to give one (radius and length at offsets 12 and 16), the
// navigation capsule along z (the child tagged 64); placed at the root
// transform, in the location's physics world while the object is live. Its
// model's bounding sphere is centred on the rig with half the box's
// diagonal as radius. The body is the rig's: the owner of the rig never
// deletes it.
//
// The rig is made from an item: the one its settings name (a text slot at
// offset 20), found in the item database, or the one a module's rack hands
// it (IRigItemBinding). A rig whose item is named is created only once the
// item is found: readiness phase 1 waits with "Waiting for item <name>".
// It holds the three control-surface controls a ship model moves,
// "PitchControl", "YawControl" and "RollControl" (0 at first), and no
// other control. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_system_interface.h"

struct StandInRigSettings {
  float size[3] = {20.0f, 8.0f, 40.0f};
  float capsuleRadius = 0.0f;  // 0: no navigation capsule
  float capsuleLength = 0.0f;
  uint32_t itemName = 0;  // a text slot; 0: no item named
};

class StandInKinematicRig final : public ComponentBase, public IKinematicRig, public IRigItemBinding {
 public:
  static constexpr const char* kClassName = "StandInKinematicRig";
  static constexpr uint32_t kPoolElements = 32;

  StandInKinematicRig(GameObject* owner, const void* data);
  ~StandInKinematicRig() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  // The body joins the location's physics world while the object is live.
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;

  bool ReportState() const override { return body_ != nullptr && (itemName_.IsEmpty() || !item_.IsEmpty()); }
  ItemHandle GetItem() const override { return item_; }
  // IRigItemBinding: the item (and model name) the rig is made from; an
  // item named by the settings is not replaced.
  void SetItem(const ItemHandle& item, const oStringA& name) override;
  const KinematicOutput* FindOutput(const char* name) const override;
  float* FindControl(const char* name, uint32_t flags) override;
  oPhysics::RigidBody* GetRigBody() const override { return body_; }
  void SetRootTransform(const oMatrix44& transform) override;
  bool GetModelBoundingSphere(oVector4* centreRadius) const override;
  static constexpr uint32_t kNavigationCapsuleTag = 64;
  const oMatrix44& RootTransform() const { return root_; }
  const oStringA& ItemName() const { return itemName_; }
  const oStringA& ModelName() const { return modelName_; }

 private:
  ComponentBodyOwner bodyOwner_{this};
  IPhysicsSystem* physics_ = nullptr;
  oPhysics::RigidBody* body_ = nullptr;
  oMatrix44 root_ = oMatrix44::Identity();
  float boundingRadius_ = 0.0f;
  oStringA itemName_;
  oStringA modelName_;
  ItemHandle item_;
  float controls_[3] = {0.0f, 0.0f, 0.0f};
};
