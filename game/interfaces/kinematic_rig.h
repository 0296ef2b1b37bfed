// IKinematicRig: the part of an object's kinematic rig that other game code
// reads: whether the rig is ready, and its named outputs (attach points),
// each a local transform on a part whose world matrix the rig keeps. Game
// thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/maths/matrix.h"

class ISchematicLocationModel;
class KinematicRigModel;
class LightingEnvironment;
class MaterialNameOverrides;
class MaterialParameterSource;
class omModelInstance;

namespace oPhysics {
class Body;
class RigidBody;
}  // namespace oPhysics

struct KinematicOutput {
  oMatrix44 local = oMatrix44::Identity();
  // The matrix of the part that carries the output (never null): the
  // world's, or relative to rigRoot when that is set.
  const oMatrix44* partWorld = nullptr;
  // The rig model the output belongs to (null for outputs of other rigs).
  KinematicRigModel* model = nullptr;
  // The root transform of a rig whose part matrices are relative to its
  // root (null: the part's matrix is already the world's).
  const oMatrix44* rigRoot = nullptr;
};

// An output's frame in world space: its local matrix on its part, placed
// by its rig's root where the rig has one.
inline oMatrix44 KinematicOutputFrame(const KinematicOutput& output) {
  if (output.partWorld == nullptr) return output.local;
  const oMatrix44 onPart = TransformFrame(output.local, *output.partWorld);
  return output.rigRoot != nullptr ? TransformFrame(onPart, *output.rigRoot) : onPart;
}

class IKinematicRig {
 public:
  static constexpr const char* kInterfaceName = "IKinematicRig";

  // True once the rig's parts are placed.
  virtual bool ReportState() const = 0;
  // The texture name of the rig's model (a ship's or contact's picture);
  // empty when it has none.
  virtual oStringA GetTextureName() const { return oStringA(); }
  // The output of that name, null when the rig has none.
  virtual const KinematicOutput* FindOutput(const char* name) const = 0;
  // The prefix an attach point named "!<name>" gets when its user gives
  // none ("" when the rig has none).
  virtual const char* GetDefaultAttachPrefix() const { return ""; }
  // The rig's control of that name (a float the rig's moving parts
  // follow), null when the rig has none. No flags are defined yet (0).
  virtual float* FindControl(const char* name, uint32_t flags) {
    (void)name;
    (void)flags;
    return nullptr;
  }
  // The first body of the rig's physics part (null when it has none); the
  // rig owns it.
  virtual oPhysics::RigidBody* GetRigBody() const { return nullptr; }
  // Places the rig's root (the object's transform).
  virtual void SetRootTransform(const oMatrix44& transform) { (void)transform; }
  // The bounding sphere of the rig's model: centre in ship axes (x, y, z)
  // and radius (w); false while the rig has no model.
  virtual bool GetModelBoundingSphere(oVector4* centreRadius) const {
    (void)centreRadius;
    return false;
  }
  // The item the rig was made from (empty while it has none).
  virtual ItemHandle GetItem() const { return ItemHandle(); }
  // Collisions between this rig's bodies and another rig's, or one body,
  // are switched off and on again.
  virtual void ExcludeCollisionsWithRig(const IKinematicRig* other) { (void)other; }
  virtual void ExcludeCollisionsWithBody(oPhysics::RigidBody* body) { (void)body; }
  virtual void RestoreCollisionsWithRig(const IKinematicRig* other) { (void)other; }
  virtual void RestoreCollisionsWithBody(oPhysics::RigidBody* body) { (void)body; }
  // Appends the rig's bodies.
  virtual void CollectBodies(std::vector<oPhysics::Body*>* bodies) const { (void)bodies; }
  // The collision model instance of the rig's root part (null when it has
  // none); its first body is what hit tests of the rig's hierarchy ask.
  virtual omModelInstance* GetRootPhysicsInstance() const { return nullptr; }
  // The box (minimum, maximum) of the rig's first body's shape at the
  // identity; false while the rig has no body.
  virtual bool GetRootBodyBounds(oAabb* box) const {
    (void)box;
    return false;
  }
  // The indices of the model's nodes of that name, in model order: answers
  // how many there are, writing at most `capacity` of them.
  virtual uint32_t FindNodesByName(const char* name, uint32_t* nodes, uint32_t capacity) const {
    (void)name;
    (void)nodes;
    (void)capacity;
    return 0;
  }
  // The binding of the rig's node by index (null for an unknown index).
  virtual const KinematicOutput* GetNodeBinding(uint32_t node) const {
    (void)node;
    return nullptr;
  }
  // The rig's flag word (a mount passes its module's visibility through it).
  virtual void SetFlagWord(uint32_t value) { (void)value; }
  // The live rig's model (null while the rig is not alive).
  virtual KinematicRigModel* GetModel() const { return nullptr; }
  // The location's model prepared for a mode 2 schematic display (null:
  // the rig has none); a display waits until it is ready.
  virtual ISchematicLocationModel* PrepareSchematicModel() { return nullptr; }
  // A parameter source of the rig's model (its materials read it while it
  // is attached); false while the rig has no model.
  virtual bool AddMaterialSource(MaterialParameterSource* source) {
    (void)source;
    return false;
  }
  virtual void RemoveMaterialSource(MaterialParameterSource* source) { (void)source; }
  // The same for the material group of one part of the model; false when
  // the rig has no part of that name (or no model).
  virtual bool AddPartMaterialSource(const char* part, MaterialParameterSource* source) {
    (void)part;
    (void)source;
    return false;
  }
  virtual void RemovePartMaterialSource(const char* part, MaterialParameterSource* source) {
    (void)part;
    (void)source;
  }
  // The lighting environment the rig's model instances are drawn with (a
  // forward-lit object's); null: their own.
  virtual void SetLightingEnvironment(LightingEnvironment* environment) { (void)environment; }
  // The name of the rig's camera node (null when it has none); a camera
  // object is attached to it.
  virtual const char* CameraNodeName() const { return nullptr; }
  // The rig resource's name; "NoName_NotAlive" while the rig is not alive.
  virtual const char* GetRigName() const { return "NoName_NotAlive"; }
  // Whether the rig's parts are offered to the views at all.
  virtual void SetViewFilter(bool value) { (void)value; }
  virtual bool GetViewFilter() const { return false; }
  // Whether the rig's bodies take part in the physics world.
  virtual void SetPhysicsEnabled(bool value) { (void)value; }
  // The body of the part that carries the named node (null when the rig
  // has no such node or the part has no body); the rig owns it.
  virtual oPhysics::RigidBody* GetNodeBody(const char* name) const {
    (void)name;
    return nullptr;
  }
  // The named node follows its body's pose (physics-driven) rather than
  // the rig's animation, or no longer.
  virtual void SetNodePhysicsDriven(const char* name, bool driven) {
    (void)name;
    (void)driven;
  }
  // The live rig's input of that name; a missing one is made with the
  // range -1 to 1 when create is set. Null while the rig is not alive.
  virtual float* GetInput(const char* name, bool create) {
    (void)name;
    (void)create;
    return nullptr;
  }
  // Whether the rig's root has been given a transform.
  virtual bool IsTransformSet() const { return true; }
  // Hands the parts' placed poses to the rig's bodies.
  virtual void FlushBodyTransforms() {}

  // What stations, their modules, parts and pads ask of a rig. The node
  // records are FindOutput's: a node's local frame and the world matrix of
  // its parent (the rig's transform for a top node).
  //
  // True while the rig is ready for its users (placed and done loading).
  virtual bool IsReady() const { return ReportState(); }
  // The rig's world transform (its root, as SetRootTransform placed it).
  virtual oMatrix44 GetWorldTransform() const { return oMatrix44::Identity(); }
  // Carries the rig's nodes and the children hung on them one step on.
  virtual void Advance() {}
  // Hangs the child object's rig on the parent node of this rig (records of
  // FindOutput, each from its own rig) so that the child's node lands on it;
  // false when either node is not this rig's or the child's.
  virtual bool AttachChildNode(const KinematicOutput* parentNode, const GameObjectHandle& child,
                               const KinematicOutput* childNode, int32_t mode) {
    (void)parentNode;
    (void)child;
    (void)childNode;
    (void)mode;
    return false;
  }
  // A byte the rig keeps for its owner (its children copy their owner's).
  virtual uint8_t GetSharedFlag() const { return 0; }
  virtual void SetSharedFlag(uint8_t flag) { (void)flag; }
  // Rigs update lowest level first: a child sits below its parent.
  virtual uint32_t GetUpdateLevel() const { return 0; }
  virtual void SetUpdateLevel(uint32_t level) { (void)level; }
  virtual void SetHasAttachedChildren(bool value) { (void)value; }
  // Whether the rig runs at all (a pad's rig is switched off while no ship
  // is near its turning station); a rig that cannot be switched runs.
  virtual void SetRigEnabled(bool enabled) { (void)enabled; }
  virtual bool IsRigEnabled() const { return true; }
  // The masses of the rig's bodies from their shapes: all joined in the
  // first body (combined, density 0.8) or each its own (density 0.6).
  virtual void UpdateBodyMasses(bool combined) { (void)combined; }
  // The current value of the rig's motion (what a driven sound starts
  // from); false when the rig offers none.
  virtual bool GetCurrentValue(float* value) const {
    (void)value;
    return false;
  }
  // Shows or hides the rig's model.
  virtual void SetVisible(bool visible) { (void)visible; }
  // Switches the named part of the rig's model to one of its variants (a
  // damaged look); parts the model lacks are skipped.
  virtual void SetPartVariant(const char* part, int32_t variant) {
    (void)part;
    (void)variant;
  }

 protected:
  ~IKinematicRig() = default;
};

// The kinematic attachment of an object whose rig hangs on another's: told
// when it is attached and at which update level it then runs.
class IKinematicAttachment {
 public:
  static constexpr const char* kInterfaceName = "IKinematicAttachment";

  virtual void NotifyAttached() = 0;
  virtual void SetAttachmentLevel(uint32_t level) = 0;

 protected:
  ~IKinematicAttachment() = default;
};

// The range a rig gives the location it belongs to (its first lanes raise
// the location's inner and outer area figures), unless it is excluded.
// Hangs an object's rig on a node of another object's rig.
class IKinematicRigOverrides {
 public:
  static constexpr const char* kInterfaceName = "IKinematicRigOverrides";

  virtual void AttachTo(const GameObjectHandle& target, int32_t node, uint32_t first, uint32_t second) = 0;
  // Appends the material-name tables the rig applies to every part model
  // it creates; false while they are not ready.
  virtual bool CollectOverrides(std::vector<MaterialNameOverrides*>* out) {
    (void)out;
    return false;
  }

 protected:
  ~IKinematicRigOverrides() = default;
};

// Changes one material name of an object's rig models: the name (or the
// material an alias of it stands for) is substituted by the value.
class IKinematicRigOverrideSetter {
 public:
  static constexpr const char* kInterfaceName = "IKinematicRigOverrideSetter";

  virtual void SetMaterialOverride(const char* name, const char* value) = 0;

 protected:
  ~IKinematicRigOverrideSetter() = default;
};

// The exchange item and resource name a kinematic rig is built from
// (replicated); an empty name means the item's own name. A live rig keeps
// its model until it is built again.
class IKinematicRigExchange {
 public:
  static constexpr const char* kInterfaceName = "IKinematicRigExchange";

  virtual void SetExchangeItem(const ItemHandle& item, const oStringA& name) = 0;

 protected:
  ~IKinematicRigExchange() = default;
};

// The item an object's kinematic rig is made from: the rig keeps the item's
// data loaded and takes the model of the name (the item's own name when the
// name is empty).
class IRigItemBinding {
 public:
  static constexpr const char* kInterfaceName = "IRigItemBinding";

  virtual void SetItem(const ItemHandle& item, const oStringA& name) = 0;

 protected:
  ~IRigItemBinding() = default;
};

// Marks an object whose rig is a kinematic rig component (no operations).
class IKinematicRigMarker {
 public:
  static constexpr const char* kInterfaceName = "IKinematicRigMarker";

 protected:
  ~IKinematicRigMarker() = default;
};

// A rig's bounds as its prototype sets them: the radius (the larger of
// the root part model's bounding radius and the prototype's floor), a
// second value and a flag handed on unchanged.
class IKinematicRigBounds {
 public:
  static constexpr const char* kInterfaceName = "IKinematicRigBounds";

  virtual float GetBoundsRadius() const = 0;
  virtual float GetBoundsSecondValue() const = 0;
  virtual bool GetBoundsFlag() const = 0;

 protected:
  ~IKinematicRigBounds() = default;
};

class IKinematicRigRange {
 public:
  static constexpr const char* kInterfaceName = "IKinematicRigRange";

  virtual bool IsExcludedFromRange() const = 0;
  virtual oVector4 GetRangeFactor() const = 0;
  virtual oVector4 GetRangeMinimum() const = 0;

 protected:
  ~IKinematicRigRange() = default;
};
