// StationModuleComponent (key 0xF14CDEED): on every module object of a
// modular station ("StationModuleBase"). The root module's rig follows the
// station's location; every other module hangs on a named node of its
// parent module's rig ("!Front", "!Rear", "!AttachFront<n>", ...), joined
// by a node of its own: "!JoinPoint" for a fitting (attach kind 1), else
// "!Rear" when the parent's node name contains "Front" and "!Front"
// otherwise. A module hung on "!Front" or "!Rear" is chained: unless its
// item keeps the node's orientation it takes the station's axes there.
//
// A module whose item has an enabled rotation record turns its rig's
// "Rotation" control at that many revolutions per minute: the owner of the
// object integrates the angle (replicated), other machines follow it by at
// most one frame's step. The "Lights" and "Doors" machines are set up from
// the module item; the rig gets the item and its rig name.
//
// Readiness: phase 1 waits for the main thread and the own rig; phase 2
// for the item data, the parent's rig (non-root), the own rig again, then
// finds the nodes and works out the join offset once. A node a rig lacks
// leaves the module at its parent's frame (or, for its own join node, its
// root on the parent's node), reported once per module. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/parent_link.h"
#include "game/stations/modules/station_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class StationModuleComponent final : public ComponentBase, public IStationModule, public IParentLink {
 public:
  static constexpr const char* kClassName = "StationModuleComponent";
  static constexpr uint32_t kClassKey = 0xF14CDEEDu;
  static constexpr uint32_t kPoolElements = 20;

  StationModuleComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~StationModuleComponent() override;

  // What the layout sets before the module goes live.
  void SetModuleData(const GameObjectHandle& parent, const ItemHandle& item, const oStringA& nodeName);
  void SetRoot(bool root) { root_ = root; }
  void AddChild(const GameObjectHandle& child);
  // Makes a "StationModuleBase" object below this module (local-only when
  // the game is not online), gives it the module data, makes it go live and
  // lists it; false (out left empty) when no object could be made.
  bool AddChildModule(GameObjectHandle* out, const GameObjectHandle& parent, const ItemHandle& item,
                      const oStringA& nodeName);

  // IStationModule.
  float GetRotationAngle() const override { return rotationControl_ != nullptr ? *rotationControl_ : 0.0f; }
  uint32_t GetChildCount() const override { return static_cast<uint32_t>(children_.Count()); }
  IStation* GetStationService() const override;
  oMatrix33 GetStationOrientation() const override;
  // IParentLink.
  GameObjectHandle GetParent() const override { return parent_; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override { localAuthority_ = false; }
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  bool AttachUpdate(float dt);
  bool RotationUpdate(float dt);

  bool IsRoot() const { return root_; }
  bool IsChained() const { return chained_; }
  bool KeepsNodeOrientation() const { return keepNodeOrientation_; }
  float RotationSpeed() const { return rotationSpeed_; }
  float ReplicatedAngle() const { return angle_; }
  const oStringA& NodeName() const { return nodeName_; }
  const char* GetItemName() const { return item_.GetName().Text(); }
  const oMatrix44& JoinOffset() const { return joinOffset_; }
  const oArray<GameObjectHandle>& Children() const { return children_; }

 private:
  IKinematicRig* ParentRig() const;
  void ReportMissingNode(const char* which, const oStringA& name);

  // The IStationModule part.
  bool root_ = false;
  GameObjectHandle parent_;
  ItemHandle item_;
  ItemDataRef itemData_;
  oStringA nodeName_;
  oArray<GameObjectHandle> children_;

  SubscriberSlot attachSlot_;
  SubscriberSlot rotationSlot_;
  bool subscribed_ = false;

  bool rigReset_ = false;
  bool nodesFound_ = false;
  bool missingReported_ = false;
  const KinematicOutput* parentAttachNode_ = nullptr;
  const KinematicOutput* joinNode_ = nullptr;
  oMatrix44 joinOffset_ = oMatrix44::Identity();
  bool chained_ = false;
  float angle_ = 0.0f;
  float* rotationControl_ = nullptr;
  float rotationSpeed_ = 0.0f;
  bool keepNodeOrientation_ = true;
  bool localAuthority_ = false;
  BoundInterface lights_;
  BoundInterface doors_;

  static const UpdatePass<StationModuleComponent, &StationModuleComponent::attachSlot_, float,
                          &StationModuleComponent::AttachUpdate>
      kAttachPass;
  static const UpdatePass<StationModuleComponent, &StationModuleComponent::rotationSlot_, float,
                          &StationModuleComponent::RotationUpdate>
      kRotationPass;
};
