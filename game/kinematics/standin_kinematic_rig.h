// StandInKinematicRig: a stand-in for an object's kinematic rig until the
// rig subsystem exists. It is ready at once and its physics part is one
// rigid body with a box shape of the size its settings give (x, y, z in
// metres at offset 0; 20 x 8 x 40 without them), placed at the root
// transform; it is in the location's physics world while the object is
// live. The body is the rig's: the owner of the rig never deletes it.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_system_interface.h"

struct StandInRigSettings {
  float size[3] = {20.0f, 8.0f, 40.0f};
};

class StandInKinematicRig final : public ComponentBase, public IKinematicRig {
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

  bool ReportState() const override { return body_ != nullptr; }
  const KinematicOutput* FindOutput(const char* name) const override;
  oPhysics::RigidBody* GetRigBody() const override { return body_; }
  void SetRootTransform(const oMatrix44& transform) override;
  const oMatrix44& RootTransform() const { return root_; }

 private:
  ComponentBodyOwner bodyOwner_{this};
  IPhysicsSystem* physics_ = nullptr;
  oPhysics::RigidBody* body_ = nullptr;
  oMatrix44 root_ = oMatrix44::Identity();
};
