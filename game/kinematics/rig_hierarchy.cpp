#include "game/kinematics/rig_hierarchy.h"

#include "engine/objects/game_object.h"
#include "game/interfaces/kinematic_rig.h"

bool AreKinematicRigsReady(const GameObject* object) {
  if (object == nullptr) return true;
  const auto* rig = static_cast<const IKinematicRig*>(object->LookupInterface(InterfaceIdFor<IKinematicRig>()));
  if (rig != nullptr && !rig->ReportState()) return false;
  for (const GameObject* child : object->Children()) {
    if (!AreKinematicRigsReady(child)) return false;
  }
  return true;
}

namespace {

template <class F>
void ForEachRig(GameObject* object, F&& f) {
  if (object == nullptr) return;
  if (auto* rig = static_cast<IKinematicRig*>(object->LookupInterface(InterfaceIdFor<IKinematicRig>()))) f(*rig);
  for (GameObject* child : object->Children()) ForEachRig(child, f);
}

}  // namespace

void SetViewFilterInHierarchy(bool value, GameObject* object) {
  ForEachRig(object, [value](IKinematicRig& rig) { rig.SetViewFilter(value); });
}

void SetPhysicsEnabledInHierarchy(bool value, GameObject* object) {
  ForEachRig(object, [value](IKinematicRig& rig) { rig.SetPhysicsEnabled(value); });
}

bool IsObjectInHierarchy(const GameObject* root, const GameObject* object) {
  if (root == nullptr || object == nullptr) return false;
  if (root == object) return true;
  for (const GameObject* child : root->Children()) {
    if (IsObjectInHierarchy(child, object)) return true;
  }
  return false;
}
