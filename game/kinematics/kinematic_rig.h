// KinematicRig: the component that gives a game object a kinematic rig: a
// tree of moving parts with their outputs, inputs and bone drivers, built
// from the "KRig" resource an exchange item names. The model is made in
// two halves, one in the main-thread initialisation phase (phase 2) and
// one in the render-thread phase (phase 1), and torn down in the two
// shutdown phases (3 render, 4 main); the sides hand over through the
// state alone and each waits with "Waiting to synchronise with thread: %s"
// while the other has to act.
//
// The exchange item comes from the item database by the descriptor's key,
// or is handed over later (IKinematicRigExchange or IRigItemBinding); the
// resource name is the descriptor's or the one handed over (the item's own
// name when empty).
// The main-thread creation waits, in this order, for a name, an item, the
// item's data and a parent rig (in the parents) that is alive; a resource
// that failed its checks keeps the rig waiting with "KRig '<name>':
// <reason>". The render-thread half makes a model instance for every part
// with a render model (after the location's lighting and the object's
// material-name tables are ready, the tables its sources), places
// them after each advance and submits them to the views; headless (no
// rendering service or no model manager) it makes no part models and the
// rig goes Alive with its parts, outputs and drivers. Game thread (the phases as the phase driver polls them).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_joint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/kinematic_rig_control.h"
#include "game/interfaces/location_schematic.h"
#include "game/interfaces/physical_transform.h"
#include "game/interfaces/priority_location.h"
#include "game/kinematics/kinematic_rig_model.h"
#include "game/physics/physics_body_owner.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

// The component's data record from the object's prototype.
struct KinematicRigDescriptor {
  uint32_t exchangeItemKey;
  Ptr32<const char> exchangeSymbolName;  // null or empty: the item's name
  uint16_t physicsOrder;
  uint16_t advanceOrder;
  uint16_t instanceOrder;
  uint16_t flags;  // the model flags; 0x200 owner filter, 0x400 time scale, 0x800 reported
  float minimumRadius;
  float secondValue;
  uint8_t viewMask;
  uint8_t pad[3];
};
static_assert(sizeof(KinematicRigDescriptor) == 28);

enum class KinematicRigState : int32_t {
  Dead = 0,
  WaitingToCreate = 1,
  CreatingMT = 2,
  CreatingRT = 3,
  Alive = 4,
  DestroyingRT = 5,
  DestroyingMT = 6,
};

// The state's text: "Dead", "WaitingToCreate", "CreatingMT", "CreatingRT",
// "Alive", "DestroyingRT", "DestroyingMT" ("Unknown" for any other value).
const char* KinematicRigStateName(KinematicRigState state);

class IPhysicsSystem;

class KinematicRig final : public ComponentBase,
                           public IKinematicRig,
                           public IKinematicRigMarker,
                           public IKinematicRigExchange,
                           public IRigItemBinding,
                           public IKinematicRigBounds,
                           public IPhysicalTransform,
                           public IPriorityLocation,
                           public IKinematicRigControl,
                           public IKinematicRigJoints {
 public:
  static constexpr const char* kClassName = "KinematicRig";
  static constexpr uint32_t kClassKey = ClassKeyOf("KinematicRig");
  static constexpr uint32_t kPoolElements = 256;
  static constexpr const char* kNotAliveName = "NoName_NotAlive";

  KinematicRig(GameObject* owner, const void* data);
  ~KinematicRig() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // The exchange item (an item-handle variable) and the resource name (a
  // string variable) are replicated; the authority's replication hook marks
  // the item every time and the name when the exchange changed since.
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  // The start of the owner's initialisation: the rig may be created. A
  // descriptor naming neither an item key nor a name keeps the exchange
  // values the object was made with (a peer's, received).
  void OnAttached() override;
  // Activation: the model takes the root transform, advances by 0 and the
  // advance step joins the frame-update hub (at the descriptor's advance
  // order); deactivation leaves it.
  void OnActivated() override;
  void OnDeactivated() override;
  // The second activation: the render step joins the per-view model
  // submission hub (in the parents); the second deactivation leaves it.
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;
  // Render-thread initialisation, main-thread initialisation,
  // render-thread shutdown, main-thread shutdown.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // IKinematicRig.
  bool ReportState() const override { return state_ == KinematicRigState::Alive; }
  // The readiness check dependants run: whether the rig is alive, with the
  // reason of its state appended when it is not.
  bool ReportState(ReadinessReporter& reporter) const;
  const KinematicOutput* FindOutput(const char* name) const override;
  float* FindControl(const char* name, uint32_t flags) override;
  float* GetInput(const char* name, bool create) override;
  // IKinematicRigJoints: the live model's input of that name with its
  // range (null while the rig is not alive; a rebuild makes new ones).
  KinematicJoint* FindJoint(const char* name) override;
  const char* GetRigName() const override;
  // The rig's root part as a mode 2 location schematic shows it: ready
  // while the rig is alive with a part; its instance is the root part's
  // render model instance (none headless); the reference frame is the root
  // part's turn within the rig with the centre of its model (in rig axes)
  // as offset; the overlay vector is that centre with the model's radius;
  // the transform is the root part's world matrix and the scale the
  // model's radius. The object lives as long as the rig; its answers
  // follow the live model (a rebuild included).
  ISchematicLocationModel* PrepareSchematicModel() override { return &schematicModel_; }
  void SetRootTransform(const oMatrix44& transform) override { SetTransform(transform, false); }
  bool GetModelBoundingSphere(oVector4* centreRadius) const override;
  ItemHandle GetItem() const override { return state_ == KinematicRigState::Alive ? builtItem_ : ItemHandle(); }
  void SetViewFilter(bool value) override { viewFilter_ = value; }
  bool GetViewFilter() const override { return viewFilter_; }
  // Visibility is the view filter: a filtered-out rig is offered to no view.
  void SetFlagWord(uint32_t value) override { viewFilter_ = value != 0; }
  void SetVisible(bool visible) override { viewFilter_ = visible; }
  void SetMode(uint32_t mode) override { mode_ = mode; }
  uint32_t GetMode() const override { return mode_; }
  // The node index of the live model (nothing while not alive).
  uint32_t FindNodesByName(const char* name, uint32_t* nodes, uint32_t capacity) const override;
  const KinematicOutput* GetNodeBinding(uint32_t node) const override;
  // The live model's material sources (false while not alive).
  bool AddMaterialSource(MaterialParameterSource* source) override;
  void RemoveMaterialSource(MaterialParameterSource* source) override;
  bool AddPartMaterialSource(const char* part, MaterialParameterSource* source) override;
  void RemovePartMaterialSource(const char* part, MaterialParameterSource* source) override;
  // Stored; while the advance step is subscribed, the live model's bodies
  // join (flag 0x100 cleared) or leave (set) the physics world; a built
  // model not yet active takes the flag, so its activation puts the bodies
  // in only when the switch is on.
  void SetPhysicsEnabled(bool value) override;
  // Queues the live model's swap of the part's look (nothing unless
  // alive); the next advance shows it.
  void SetPartVariant(const char* part, int32_t variant) override;

  // The bodies (nothing unless alive). The physics sync of the bodies runs
  // now; the rig body is the root part's first body while it is a rigid
  // body; the root physics instance is the root part's collision model
  // instance.
  void FlushBodyTransforms() override;
  void CollectBodies(std::vector<oPhysics::Body*>* bodies) const override;
  oPhysics::RigidBody* GetRigBody() const override;
  omModelInstance* GetRootPhysicsInstance() const override;
  // Read without a state check (a model that is not built has no bodies).
  bool GetRootBodyBounds(oAabb* box) const override { return model_ != nullptr && model_->RootBodyBounds(box); }
  // With kinematic physics on both rigs, each pair (own body, other rig's
  // body) is ignored by (or again collides in) the physics world; the other
  // rig's bodies that fail the sanity check are skipped. The body forms
  // pair every own body with the one given (unchecked).
  void ExcludeCollisionsWithRig(const IKinematicRig* other) override;
  void RestoreCollisionsWithRig(const IKinematicRig* other) override;
  void ExcludeCollisionsWithBody(oPhysics::RigidBody* body) override;
  void RestoreCollisionsWithBody(oPhysics::RigidBody* body) override;
  // The live model's masses from its bodies' shapes.
  void UpdateBodyMasses(bool combined) override;
  // Bodies placed directly each physics sync (no motion handed to the
  // world); taken when the physics sync is next subscribed.
  void SetTeleportBodies(bool teleport) { teleport_ = teleport; }
  bool IsPhysicsEnabled() const { return physicsEnabled_; }

  // Hangs the child object's rig on one of this live rig's nodes: after
  // each advance the child's root is placed so that its node (a node of the
  // child's rig, where the child's last advance put it, or its root when
  // null) lands on the parent node. False when the parent node is not this
  // rig's, the child has no rig (or is this one), or the child node is not
  // one the child rig binds. A child attached again takes the new nodes. A
  // rebuild or teardown of the model lets go of them.
  bool AttachChildNode(const KinematicOutput* parentNode, const GameObjectHandle& child,
                       const KinematicOutput* childNode, int32_t mode) override;
  uint32_t AttachedChildCount() const { return static_cast<uint32_t>(children_.size()); }
  // A byte kept for the rig's owner (station children copy their owner's).
  uint8_t GetSharedFlag() const override { return sharedFlag_; }
  void SetSharedFlag(uint8_t flag) override { sharedFlag_ = flag; }
  // The update level is the advance step's ordering value (the
  // descriptor's advance order at first): lower levels advance first, so a
  // child put below its parent follows the parent's nodes of this frame.
  uint32_t GetUpdateLevel() const override;
  void SetUpdateLevel(uint32_t level) override;
  void SetHasAttachedChildren(bool value) override { hasAttachedChildren_ = value; }
  bool HasAttachedChildren() const { return hasAttachedChildren_; }

  // IKinematicRigBounds: the root part's model instance radius (0 while
  // it has none: headless, or before the render-thread creation) floored
  // by the descriptor's minimum radius; the descriptor's second value; its
  // flag 0x800.
  float GetBoundsRadius() const override;
  float GetBoundsSecondValue() const override { return RigDescriptor()->secondValue; }
  bool GetBoundsFlag() const override { return (RigDescriptor()->flags & kBoundsFlag) != 0; }
  static constexpr uint16_t kBoundsFlag = 0x800;
  static constexpr uint16_t kOwnerSetFlag = 0x200;

  // IKinematicRigExchange.
  void SetExchangeItem(const ItemHandle& item, const oStringA& name) override;
  // IRigItemBinding, the form the subsystems that hand a rig its item use
  // (module racks, station parts, hardpoints, the tunnel's objects): the
  // same exchange item and resource name.
  void SetItem(const ItemHandle& item, const oStringA& name) override { SetExchangeItem(item, name); }

  // IPhysicalTransform: the world transform; setting goes through
  // SetTransform.
  const oMatrix44* GetTransform() const override { return &WorldTransform(); }
  void SetTransform(const oMatrix44& transform) override { SetTransform(transform, false); }

  // IPriorityLocation: the world transform's translation, no velocity, and
  // priority 1 while the rig has no priority record.
  oVector4 GetPriorityPosition() const override { return WorldTransform().translation; }
  oVector4 GetPriorityVelocity() const override { return oVector4::Zero(); }
  float GetPriority() const override { return 1.0f; }

  // Stores the orthonormalised matrix as the root transform (row 0 = row 1
  // x row 2, row 2 normalised, row 1 = row 2 x row 0, row 3 kept) and hands
  // it to a live model.
  void SetTransform(const oMatrix44& transform, bool flag);
  // The model's root transform; the identity while the rig is not alive.
  const oMatrix44& WorldTransform() const;
  oMatrix44 GetWorldTransform() const override { return WorldTransform(); }
  bool IsTransformSet() const override { return transformSet_; }
  // Appends every output whose name contains the text (all for an empty or
  // null text), with its name; nothing unless alive.
  void ListOutputsContaining(const char* text, std::vector<std::pair<oSymbol, const KinematicOutput*>>* out) const;
  // Advances a live model by dt seconds.
  void Advance(float dt);
  // The advances of a live model since it was last built, and their time.
  uint32_t AdvanceCount() const { return advances_; }
  double AdvancedSeconds() const { return advancedSeconds_; }
  // One line on the rig for a run's log: "Rig '<name>' <state>, <n>
  // advances (<t> s)", then while alive each input ("GearDeploy 0.512")
  // and each part's turn within the rig in degrees ("GearLegL 29.3").
  oStringA SummaryLine() const;

  KinematicRigState State() const { return state_; }
  KinematicRigModel* GetModel() const override { return state_ == KinematicRigState::Alive ? model_.get() : nullptr; }
  const oStringA& ExchangeSymbolName() const { return exchangeSymbolName_; }
  const ItemHandle& ExchangeItem() const { return exchangeItem_; }
  void SetBlockInitialisation(bool block) { blockInitialisation_ = block; }
  // The physics group handed to bodies (the parent rig's when there is one).
  int32_t GetPhysicsGroup() const { return physicsGroup_; }

 private:
  friend struct KinematicRigPasses;
  bool AdvanceEntry(const float& frameTime) {
    Advance(frameTime);
    return false;  // stays on the list
  }
  bool PhysicsSyncEntry(const float&) {
    FlushBodyTransforms();
    return false;
  }
  // The render step for one view (a ModelRenderView): with the view filter
  // set and the view's object set passing the owner (descriptor flag 0x200:
  // only views whose set holds it; clear: only those whose set does not;
  // views without a set pass), the live model submits its part models.
  bool SubmitEntry(const void* view);
  // Places the attached children's roots on their parent nodes (children
  // whose objects are gone are let go).
  void PlaceChildren();
  void PairBodies(const IKinematicRig* other, oPhysics::Body* body, bool ignore);
  bool HasKinematicPhysics() const;
  const KinematicRigDescriptor* RigDescriptor() const;
  // The creating-MT checks; false with the first failing reason appended.
  bool CheckCreatingMT(ReadinessReporter& reporter) const;
  bool CreateMT(ReadinessReporter& reporter);
  KinematicRig* ParentRig() const;
  const char* OwnerName() const;

  ItemHandle exchangeItem_;
  oStringA exchangeSymbolName_;
  bool exchangeChanged_ = false;
  ItemDataRef exchangeData_;
  ItemHandle builtItem_;
  ItemDataRef builtData_;
  oStringA builtName_;
  std::unique_ptr<KinematicRigModel> model_;
  KinematicRigState state_ = KinematicRigState::Dead;
  oMatrix44 root_ = oMatrix44::Identity();
  bool viewFilter_ = true;
  uint32_t mode_ = 0;
  bool transformSet_ = false;
  uint32_t advances_ = 0;
  double advancedSeconds_ = 0.0;
  bool blockInitialisation_ = false;
  // A rig without a parent rig has its own group (1: bodies enabled).
  int32_t physicsGroup_ = 1;
  bool physicsEnabled_ = true;
  IItemDatabase* items_ = nullptr;
  SubscriberSlot advanceSlot_;
  bool advancing_ = false;
  SubscriberSlot physicsSlot_;
  bool syncing_ = false;
  UpdateSlot renderSlot_;
  bool submitting_ = false;
  bool teleport_ = false;
  IPhysicsSystem* physics_ = nullptr;
  // What the model's bodies name as their owner: this component's lookups.
  ComponentBodyOwner bodyOwner_{this};
  struct ChildAttachment {
    GameObjectHandle child;
    uint32_t parentNode = 0;  // a node index of this rig's model
    bool byNode = false;      // false: the child's root goes on the node
    uint32_t childNode = 0;   // a node index of the child's rig
    int32_t mode = 0;
  };
  std::vector<ChildAttachment> children_;
  uint8_t sharedFlag_ = 0;
  bool hasAttachedChildren_ = false;
  // Why the last creation found no usable resource ("" when it did).
  oStringA resourceWait_;

  class SchematicModel final : public ISchematicLocationModel {
   public:
    explicit SchematicModel(const KinematicRig* rig) : rig_(rig) {}
    bool IsReady() const override { return Root() != nullptr; }
    ModelInstance* Instance() const override;
    oMatrix44 ReferenceFrame() const override;
    oVector4 OverlayVector() const override;
    oMatrix44 Transform() const override;
    float Scale() const override;

   private:
    // The root part of the live model (null while the rig is not alive or
    // has no part).
    const KinematicRigPart* Root() const;
    const KinematicRig* rig_;
  };
  SchematicModel schematicModel_{this};
};
