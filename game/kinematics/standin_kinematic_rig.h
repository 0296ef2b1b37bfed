// StandInKinematicRig: a stand-in for an object's kinematic rig until the
// rig subsystem exists. It is ready at once and its physics part is one
// rigid body whose compound shape holds a box of the size its settings give
// (x, y, z in metres at offset 0; 20 x 8 x 40 without them) and, when the
// settings go on to give one (radius and length at offsets 12 and 16), the
// navigation capsule along z (the child tagged 64); placed at the root
// transform, in the location's physics world while the object is live and
// its physics is enabled (SetPhysicsEnabled(false) takes it out). Its
// model's bounding sphere is centred on the rig with half the box's
// diagonal as radius. The body is the rig's: the owner of the rig never
// deletes it.
//
// The rig is made from an item: the one its settings name (a text slot at
// offset 20), found in the item database, or the one a module's rack hands
// it (IRigItemBinding). A rig whose item is named is created only once the
// item is found: readiness phase 1 waits with "Waiting for item <name>".
// It holds the three control-surface controls a ship model moves,
// "PitchControl", "YawControl" and "RollControl" (0 at first) and the
// controls its settings list.
//
// Settings past the item name (all optional): the ready delay (f32 seconds
// of frame updates before the rig reports ready, 0 by default), the node
// count and the control count (u32 each), then the node table, 72 bytes a
// node {name text slot, parent index (i32, -1 for a top node, else an
// earlier node), local 4 x 4 (16 f32, rows)}, then the controls, 8 bytes
// each {name text slot, starting value (f32)}. A table that runs past the
// settings, names a later or unknown parent, lacks a name or holds a
// non-finite number keeps the rig from ever being ready, with the reason.
//
// Nodes answer FindOutput, FindNodesByName (their indices in table order)
// and GetNodeBinding once the rig is ready; their world frames follow
// the root transform and Advance, and so do the child rigs hung on them
// (AttachChildNode): each child's root is placed so that its node lands on
// the parent node. The shared flag, update level, has-attached-children
// flag, enabled flag and body-mass requests are kept as told. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/app/subscriber_hub.h"

struct StandInRigSettings {
  float size[3] = {20.0f, 8.0f, 40.0f};
  float capsuleRadius = 0.0f;  // 0: no navigation capsule
  float capsuleLength = 0.0f;
  uint32_t itemName = 0;  // a text slot; 0: no item named
  float readyDelay = 0.0f;
  uint32_t nodeCount = 0;
  uint32_t controlCount = 0;
};

struct StandInRigNodeRecord {
  uint32_t name = 0;  // a text slot
  int32_t parent = -1;
  float local[16] = {};
};
static_assert(sizeof(StandInRigNodeRecord) == 72, "a node is 72 bytes of the rig's settings");

struct StandInRigControlRecord {
  uint32_t name = 0;  // a text slot
  float value = 0.0f;
};
static_assert(sizeof(StandInRigControlRecord) == 8, "a control is 8 bytes of the rig's settings");

class StandInKinematicRig final : public ComponentBase,
                                  public IKinematicRig,
                                  public IRigItemBinding,
                                  public IKinematicAttachment {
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

  bool ReportState() const override {
    return body_ != nullptr && (itemName_.IsEmpty() || !item_.IsEmpty()) && tableError_.IsEmpty() &&
           waited_ >= readyDelay_;
  }
  ItemHandle GetItem() const override { return item_; }
  // IRigItemBinding: the item (and model name) the rig is made from; an
  // item named by the settings is not replaced.
  void SetItem(const ItemHandle& item, const oStringA& name) override;
  const KinematicOutput* FindOutput(const char* name) const override;
  // The nodes of the table by index (in table order), once the rig is
  // ready: those of a name, and the binding of one.
  uint32_t FindNodesByName(const char* name, uint32_t* nodes, uint32_t capacity) const override;
  const KinematicOutput* GetNodeBinding(uint32_t node) const override;
  float* FindControl(const char* name, uint32_t flags) override;
  oPhysics::RigidBody* GetRigBody() const override { return body_; }
  void SetRootTransform(const oMatrix44& transform) override;
  bool GetModelBoundingSphere(oVector4* centreRadius) const override;
  static constexpr uint32_t kNavigationCapsuleTag = 64;
  const oMatrix44& RootTransform() const { return root_; }
  const oStringA& ItemName() const { return itemName_; }
  const oStringA& ModelName() const { return modelName_; }

  // The station rigs' part.
  oMatrix44 GetWorldTransform() const override { return root_; }
  void Advance() override;
  bool AttachChildNode(const KinematicOutput* parentNode, const GameObjectHandle& child,
                       const KinematicOutput* childNode, int32_t mode) override;
  uint8_t GetSharedFlag() const override { return sharedFlag_; }
  void SetSharedFlag(uint8_t flag) override { sharedFlag_ = flag; }
  uint32_t GetUpdateLevel() const override { return updateLevel_; }
  void SetUpdateLevel(uint32_t level) override { updateLevel_ = level; }
  void SetHasAttachedChildren(bool value) override { hasAttachedChildren_ = value; }
  void SetPhysicsEnabled(bool value) override;
  bool IsPhysicsEnabled() const { return physicsEnabled_; }
  void SetRigEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsRigEnabled() const override { return enabled_; }
  void UpdateBodyMasses(bool combined) override;
  // Collisions between the rig's body and another body (a munition leaving
  // the ship) are switched off and on again as a pair exception of the
  // physics system.
  void ExcludeCollisionsWithBody(oPhysics::RigidBody* body) override { PairWithBody(body, true); }
  void RestoreCollisionsWithBody(oPhysics::RigidBody* body) override { PairWithBody(body, false); }
  bool HasAttachedChildren() const { return hasAttachedChildren_; }
  uint32_t BodyMassUpdates() const { return bodyMassUpdates_; }
  bool LastBodyMassesCombined() const { return lastCombined_; }
  // A node's world frame by name (null when the rig has no such node).
  const oMatrix44* NodeWorld(const char* name) const;
  // Why the settings' tables were refused (empty when they were not).
  const oStringA& TableError() const { return tableError_; }

  // IKinematicAttachment: how often this rig was hung on another, and the
  // level its attachment was given.
  void NotifyAttached() override { ++attachedNotices_; }
  void SetAttachmentLevel(uint32_t level) override { attachmentLevel_ = level; }
  uint32_t AttachedNotices() const { return attachedNotices_; }
  uint32_t AttachmentLevel() const { return attachmentLevel_; }

  // Counts down the ready delay.
  bool UpdateDelay(float dt);

 private:
  void PairWithBody(oPhysics::RigidBody* other, bool exclude);
  ComponentBodyOwner bodyOwner_{this};
  IPhysicsSystem* physics_ = nullptr;
  oPhysics::RigidBody* body_ = nullptr;
  bool active_ = false;
  bool physicsEnabled_ = true;
  // The body's addition to the world is queued and not taken back.
  bool bodyAdded_ = false;
  oMatrix44 root_ = oMatrix44::Identity();
  float boundingRadius_ = 0.0f;
  oStringA itemName_;
  oStringA modelName_;
  ItemHandle item_;
  float controls_[3] = {0.0f, 0.0f, 0.0f};

  struct Node {
    oStringA name;
    int32_t parent = -1;
    KinematicOutput output;
    oMatrix44 world = oMatrix44::Identity();
  };
  struct Control {
    oStringA name;
    float value = 0.0f;
  };
  struct Attachment {
    uint32_t parentNode = 0;
    GameObjectHandle child;
    // The child's node relative to the child's root.
    oMatrix44 childJoin = oMatrix44::Identity();
    int32_t mode = 0;
  };
  void ReadTables(const StandInRigSettings& settings);
  void PlaceNodes();
  void PlaceChildren();

  std::vector<Node> nodes_;
  std::vector<Control> extraControls_;
  std::vector<Attachment> attachments_;
  oStringA tableError_;
  float readyDelay_ = 0.0f;
  float waited_ = 0.0f;
  SubscriberSlot delaySlot_;
  bool delaySubscribed_ = false;
  uint8_t sharedFlag_ = 0;
  bool enabled_ = true;
  uint32_t updateLevel_ = 0;
  bool hasAttachedChildren_ = false;
  uint32_t bodyMassUpdates_ = 0;
  bool lastCombined_ = false;
  uint32_t attachedNotices_ = 0;
  uint32_t attachmentLevel_ = 0;

  static const UpdatePass<StandInKinematicRig, &StandInKinematicRig::delaySlot_, float,
                          &StandInKinematicRig::UpdateDelay>
      kDelayPass;
};
