// oMotionGraph: the component of a game object whose model a motion graph
// animates. It waits for the object's item data, then builds the running
// motion graph with the animation instance of the object's model, offers
// both on the object, and drives them every frame in five lists of the
// owner's GamePhaseHubC, in this order:
//   Decide      clears the bone mask, posts the frame's decision job;
//   Apply       waits for every posted decision, then applies the graph;
//   Advance     advances the animation (unless it is paused);
//   RootMotion  hands the bone mask to the animation and its root motion to
//               the attached root-transform target;
//   RootSync    drops pending root motion and puts the object's world
//               matrix on the animation's root.
//
// Its data record, after two words it does not read: the model, the item
// (object) name, the hierarchy mapping and the blend hierarchy names, a
// word forcing the blend-hierarchy path, the motion graph's name and the
// hook (entry) name the graph's nodes hang under. Texts are read only when
// they end inside the resource arena.
//
// oMotionGraphUser: a companion that links itself into the nearest motion
// graph's list of users while it lives.
//
// Game thread; the decisions run as jobs between Decide and Apply.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/anim_bone_mask.h"
#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/data_stream_hub.h"
#include "engine/motiongraph/motion_graph_services.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/bone_pose.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_ref.h"

class MotionGraphInstance;
class MotionGraphNodeRegistry;
class MotionGraphScopeFinder;
class ScriptHost;
class omAnimInstance;
class omAnimMapping;
class omModelSkeleton;
struct omAnimMappingData;

struct MotionGraphComponentData {
  uint32_t header[2];                      // 0: not read
  Ptr32<const char> modelName;             // 8
  Ptr32<const char> objectName;            // 12
  Ptr32<const char> hierarchyMappingName;  // 16
  Ptr32<const char> blendHierarchyName;    // 20
  uint32_t useBlendHierarchy;              // 24: non-zero forces the blend-hierarchy path
  Ptr32<const char> motionGraphName;       // 28
  Ptr32<const char> entryName;             // 32
};
static_assert(sizeof(MotionGraphComponentData) == 36);

class oMotionGraph : public ComponentBase,
                     public IMotionGraphControl,
                     public IQuorlanMotiongraph,
                     public IMotionGraphVariables,
                     public IBonePose,
                     public ITransformTarget,
                     public IComponentDescription {
 public:
  static constexpr const char* kClassName = "oMotionGraph";
  static constexpr uint32_t kClassKey = 0xDB19B020u;
  static constexpr uint32_t kPoolElements = 32;
  // The lists in the owner's GamePhaseHubC: Decide's before Apply's.
  static constexpr int32_t kDecideList = 2800;
  static constexpr int32_t kApplyList = 2801;
  static constexpr int32_t kAdvanceList = 2802;
  static constexpr int32_t kRootMotionList = 2803;
  static constexpr int32_t kRootSyncList = 2804;
  static constexpr uint8_t kNoSymbol = 255;
  static constexpr const char* kUnconnectedHandle = "Bind called on unconnected handle";

  oMotionGraph(GameObject* owner, const void* data);
  ~oMotionGraph() override;

  // Component hooks: the item handle and its data reference are taken when
  // the object initialises (the record's size is known then); phase 2
  // builds, phase 3 tears down.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The index of the symbol in the loaded model's bones; kNoSymbol when the
  // model lacks it or is not loaded.
  uint8_t FindSymbolIndex(uint16_t symbol) const;
  // The transform the model's root motion goes to (null: none).
  void SetRootTransformTarget(RootTransformTarget* target) { rootTarget_ = target; }

  // IMotionGraphControl
  bool HasInstance() const override { return instance_ != nullptr; }
  void AddUser(MotionGraphUser* user) override;
  void RemoveUser(MotionGraphUser* user) override;
  void AddStopRequest() override;
  void RemoveStopRequest() override;
  MotionGraphVariableWriter* GetVariableWriter() const override;
  DataStreamHub* GetDataStreamHub() const override;
  SyncGroupRegistry* GetSyncGroupRegistry() const override;
  MotionGraphActionBlock* GetActionBlock() const override;
  MotionGraphRuntime* GetSettleInterface() const override;
  // IQuorlanMotiongraph: built and ready.
  bool IsMotionGraphReady() const override { return ready_; }
  // IMotionGraphVariables: the instance's store (nothing without one).
  MotionGraphVariableHandle Find(const char* name) const override;
  MotionGraphVariableHandle Find(const oStringA& name) const override { return Find(name.Text()); }
  void SetBool(const MotionGraphVariableHandle& handle, bool value) override;
  void SetFloat(const MotionGraphVariableHandle& handle, float value) override;
  void FireEvent(const MotionGraphVariableHandle& handle) override;
  void SetInt(const MotionGraphVariableHandle& handle, int32_t value) override;
  void SetState(const MotionGraphVariableHandle& handle, const MotionGraphStateData* state) override;
  // IBonePose
  const omModelSkeleton* GetAnimationData() const override { return skeleton_; }
  oMatrix44 GetWorldMatrix() const override;
  oMatrix44 GetBoneMatrix(uint32_t bone) const override;
  oMatrix44 GetBoneWorldMatrix(uint32_t bone) const override;
  oStringA GetObjectName() const override;
  void MergeBoneMask(const BoneMask& source) override { boneMask_.UnionWith(source); }
  // ITransformTarget
  RootTransformTarget* GetTransformTarget() const override { return rootTarget_; }
  RootTransformTarget* GetRootTransformTarget() const override { return rootTarget_; }
  // IComponentDescription
  const char* GetDescriptionName() const override { return "MotionGraph"; }
  const char* GetDescriptionCategory() const override { return "Component"; }
  const char* GetDescriptionTypeName() const override { return "oMotionGraph"; }

  // The five routines (answer false: the member stays).
  bool DecidePass(float dt);
  bool ApplyPass(float dt);
  bool AdvancePass(float dt);
  bool RootMotionPass(float dt);
  bool RootSyncPass(float dt);

  // "Object #<DJB2 of the object name>".
  static oStringA DebugNameOf(const char* objectName);

  MotionGraphInstance* Instance() const { return instance_; }
  omAnimInstance* Animation() const { return animation_; }
  const oStringA& DebugName() const { return debugName_; }
  const oStringA& BindErrors() const { return bindErrors_; }
  const BoneMask& Bones() const { return boneMask_; }
  bool IsBuilt() const { return built_; }
  bool IsAnimationBound() const { return animationBound_; }
  bool UsesBlendHierarchy() const { return usesBlendHierarchy_; }
  bool RootMotionApplied() const { return rootMotionApplied_; }
  const ActivityFactoryRegistry& Activities() const { return activities_; }
  const std::vector<MotionGraphUser*>& Users() const { return users_; }

 protected:
  // The resource reads of the build: the loaded model's skeleton, the
  // loaded blend hierarchy and hierarchy mapping (null while not loaded),
  // the item data's resource scope and the script host of the graph's
  // script decisions (null: none).
  virtual const omModelSkeleton* LoadedSkeleton();
  virtual const ResourceRef* LoadedBlendHierarchy();
  virtual const omAnimMappingData* LoadedMapping();
  virtual ResourceObject* ItemScope() const;
  virtual ScriptHost* Scripts() const;
  // Binds the instance to the named graph resource in scope (false: not
  // loaded or refused; such an instance does not start).
  virtual bool BindGraph(MotionGraphInstance& instance, const char* name, uint32_t engines, ResourceObject* scope);

 private:
  // Resolves bone names through the skeleton, reads bones from the
  // animation instance.
  class BoneBinder final : public MotionGraphBoneBinder {
   public:
    explicit BoneBinder(oMotionGraph& owner) : owner_(owner) {}
    int32_t AcquireBone(const oSymbol& name) override;
    void ReleaseBone(int32_t) override {}
    void GetBoneTransform(int32_t bone, float out[16]) override;

   private:
    oMotionGraph& owner_;
  };

  const MotionGraphComponentData* Record() const;
  const char* Text(Ptr32<const char> slot) const;
  void BuildOnce();
  void Initialise();
  void BindAnimation();
  void Notify();
  void Subscribe();
  void Unsubscribe();
  MotionGraphVariableWriter* Writer() const;

  ItemHandle item_;
  ItemDataRef itemData_;
  ResourceRef model_;
  ResourceRef blendHierarchy_;
  ResourceRef mapping_;
  const omModelSkeleton* skeleton_ = nullptr;
  MotionGraphInstance* instance_ = nullptr;
  ActivityFactoryRegistry activities_;
  TransitionFactoryRegistry* transitions_ = nullptr;
  MotionGraphNodeRegistry* nodes_ = nullptr;
  // Where the graph's activities find their animations: the item's scope.
  MotionGraphScopeFinder* finder_ = nullptr;
  omAnimInstance* animation_ = nullptr;
  omAnimMapping* binding_ = nullptr;
  AnimListenerLink root_;
  BoneMask boneMask_;
  BoneBinder boneBinder_{*this};
  RootTransformTarget* rootTarget_ = nullptr;
  oStringA debugName_;
  oStringA bindErrors_;
  std::vector<MotionGraphUser*> users_;
  bool graphBound_ = false;
  bool usesBlendHierarchy_ = false;
  bool animationBound_ = false;
  bool built_ = false;
  bool ready_ = false;
  bool rootMotionApplied_ = false;
  bool subscribed_ = false;

  UpdateSlot decideSlot_;
  UpdateSlot applySlot_;
  UpdateSlot advanceSlot_;
  UpdateSlot rootMotionSlot_;
  UpdateSlot rootSyncSlot_;

 public:
  // Apply's list waits for the frame's decisions once, before its walk.
  class ApplyInvoker final : public UpdatePassInvoker {
   public:
    void Invoke(ComponentUpdateSystem& list, const void* argument) const override;
  };
  static const UpdatePass<oMotionGraph, &oMotionGraph::decideSlot_, float, &oMotionGraph::DecidePass> kDecidePass;
  static const ApplyInvoker kApplyPass;
  static const UpdatePass<oMotionGraph, &oMotionGraph::advanceSlot_, float, &oMotionGraph::AdvancePass> kAdvancePass;
  static const UpdatePass<oMotionGraph, &oMotionGraph::rootMotionSlot_, float, &oMotionGraph::RootMotionPass>
      kRootMotionPass;
  static const UpdatePass<oMotionGraph, &oMotionGraph::rootSyncSlot_, float, &oMotionGraph::RootSyncPass> kRootSyncPass;
};

// The companion: its definition's one int, and its link in the nearest
// motion graph's list of users.
class oMotionGraphUser final : public ComponentBase, public MotionGraphUser {
 public:
  static constexpr const char* kClassName = "oMotionGraphUser";
  static constexpr uint32_t kClassKey = 0x7BF09112u;
  static constexpr uint32_t kPoolElements = 32;

  oMotionGraphUser(GameObject* owner, const void* data);
  ~oMotionGraphUser() override;
  // Reads the int once the block's size is known.
  void OnAttached() override;

  int32_t Value() const { return value_; }
  IMotionGraphControl* Control() const { return control_; }

 private:
  int32_t value_ = 0;
  IMotionGraphControl* control_ = nullptr;
};
