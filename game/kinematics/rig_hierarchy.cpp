/*
 * Walks a game object and its children recursively to check, set or query the kinematic rigs found
 * on them. An object without a rig is passed over, but its children are still visited. The checks
 * and queries stop at the first deciding object, while the setters reach every rig. The physics
 * query tests one body per rig through QueryHitsBody.
 */
#include "game/kinematics/rig_hierarchy.h"

#include "engine/models/model_instance.h"
#include "engine/objects/game_object.h"
#include "engine/physics/body.h"
#include "engine/physics/query_tree.h"
#include "engine/physics/scene_query.h"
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

// Calls f on the object's own rig before those of its children. The same callable is passed down
// by reference, so any state it holds carries across the whole walk.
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

bool QueryHitsBody(oPhysics::SceneQuery& query, oPhysics::Body* body) {
  if (body == nullptr) return false;
  // The body is wrapped in a temporary leaf without parent or escape links, so the query's
  // callbacks can be run on it without a tree. The leaf lives on the stack and is gone once this
  // function returns.
  oPhysics::AabbTreeNode leaf{};
  const oAabb& bounds = body->GetWorldBounds();
  leaf.min = bounds.min;
  leaf.max = bounds.max;
  leaf.kind = oPhysics::kTreeNodeLeaf;
  leaf.parent = oPhysics::kTreeNull;
  leaf.escape = oPhysics::kTreeNull;
  leaf.object = body;
  const oPhysics::QueryVisit visit{&query, &leaf};
  // A query without a box test goes straight to the leaf function; one without a leaf function
  // never hits.
  if (query.boxTest != nullptr && !query.boxTest(bounds, visit)) return false;
  return query.leafFunction != nullptr && query.leafFunction(visit) > 0;
}

bool QueryHitsRigHierarchy(oPhysics::SceneQuery& query, const GameObject* object, const GameObject* skipped) {
  if (object == nullptr || object == skipped) return false;
  const auto* rig = static_cast<const IKinematicRig*>(object->LookupInterface(InterfaceIdFor<IKinematicRig>()));
  const omModelInstance* instance = rig != nullptr ? rig->GetRootPhysicsInstance() : nullptr;
  // The first hit ends the walk, so bodies further on add no results to the query.
  if (instance != nullptr && QueryHitsBody(query, static_cast<oPhysics::Body*>(instance->Body(0)))) return true;
  for (const GameObject* child : object->Children()) {
    if (QueryHitsRigHierarchy(query, child, nullptr)) return true;
  }
  return false;
}
