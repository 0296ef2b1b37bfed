// A rig for tests of objects that fly on one rigid body: ready, no nodes,
// one body of radius 1 m and 2 kg, and the root transform it was last
// given. Tests derive to name the class and to change what they watch.
#pragma once

#include <memory>

#include "engine/objects/component_base.h"
#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/maths/matrix.h"

class OneBodyRig : public ComponentBase, public IKinematicRig {
 public:
  OneBodyRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 2.0f);
    body = std::make_unique<oPhysics::RigidBody>(oMatrix44::Identity(), mass);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, static_cast<IKinematicRig*>(this), clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  oPhysics::RigidBody* GetRigBody() const override { return body.get(); }
  void SetRootTransform(const oMatrix44& m) override { root = m; }

  std::unique_ptr<oPhysics::RigidBody> body;
  oMatrix44 root = oMatrix44::Identity();
};
