// Walks over a game object's hierarchy for its rigs, children in the order
// of the object's child set, depth first. Game thread.
#pragma once

class GameObject;
namespace oPhysics {
class Body;
class SceneQuery;
}  // namespace oPhysics

// True for no object; false when the object's rig (IKinematicRig) is not
// ready, or the same holds for any child; else true.
bool AreKinematicRigsReady(const GameObject* object);
// Nothing for no object; the object's rig, then every child's, depth
// first, takes the value.
void SetViewFilterInHierarchy(bool value, GameObject* object);
void SetPhysicsEnabledInHierarchy(bool value, GameObject* object);
// False when either is missing; true when they are the same object or the
// object lies in the hierarchy of any of root's children.
bool IsObjectInHierarchy(const GameObject* root, const GameObject* object);
// Whether the query takes the body: its box test passes the body's world
// bounds and its leaf function adds at least one result for it.
bool QueryHitsBody(oPhysics::SceneQuery& query, oPhysics::Body* body);
// False for no object or the skipped object; true when the object's rig has
// a root physics instance whose first body the query hits; otherwise the
// same for every child, depth first (no object skipped there).
bool QueryHitsRigHierarchy(oPhysics::SceneQuery& query, const GameObject* object, const GameObject* skipped);
