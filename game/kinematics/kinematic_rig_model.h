// KinematicRigModel: the run-time form of a "KRig" resource. One part per
// node in breadth-first order from the root, named outputs (attach points:
// the node's own output, "Root" for the root part, one per output entry
// named node name + entry name, aliases registered again under their own
// names; a part whose render model has a skeleton has one output per bone
// instead, named node name + bone name at the bone's bind pose in model
// space, and its entries only alias the bones they name), parts by node name, parts by tag (the empty tag lists every
// part), the rig's named inputs and each part's bone drivers.
//
// The main-thread build makes all of it from a checked resource; Advance
// places every part, in array order, at its attach output's world pose
// (the output's local matrix times its part's world matrix), turned by
// the node's fixed rotation, then changed by the part's drivers in
// definition order. Part matrices are relative to the rig's root; the
// root transform is applied where bodies and render items are placed.
// Lookups of names that are not registered answer null (the empty list for
// tags). Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "game/interfaces/kinematic_rig.h"
#include "game/kinematics/bone_drivers.h"
#include "game/kinematics/kinematic_inputs.h"
#include "game/kinematics/krig_resource.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/symbol.h"

class ILocationLighting;
class IPhysicsSystem;
class omModelInstance;
class omModel2Renderer;
class MaterialBindingProvider;
class MaterialNameOverrides;
class MaterialParameterSource;
class ModelInstance;
class ResourceObject;
struct ModelRenderView;
namespace oPhysics {
class Body;
}

struct KinematicRigPart;

// A part's collision body: the instance of its collision model (or of its
// render model's embedded collision data) and that instance's first body.
// The bodies are made hidden (object bits 0x2 and 0x4) and shown by the
// next physics sync; the visibility byte is what the sync applies next.
struct KinematicRigBody {
  KinematicRigPart* part = nullptr;
  omModelInstance* instance = nullptr;  // owned; null when nothing could be made
  oPhysics::Body* body = nullptr;       // the instance's first body, or null
  uint8_t visible = 1;
  uint8_t lastVisible = 0;
  uint8_t inWorld = 0;
  oSymbol nameSymbol;
  uint8_t kind = 0;
  const char* name = "";
  // A root body left to the owner: the owner's object bits 0x2 and 0x4 as
  // they were when the bodies last left the world, given back when they
  // join it again.
  uint32_t ownerBits = 0;
  bool ownerBitsKept = false;
};

struct KinematicRigPart {
  KinematicRigPart* parent = nullptr;
  const KRigNode* node = nullptr;
  oSymbol nameSymbol;
  oMatrix44 world = oMatrix44::Identity();
  KinematicOutput* rootOutput = nullptr;
  oSymbol attachSymbol;
  const KinematicOutput* attach = nullptr;
  struct DriverEntry {
    std::unique_ptr<KinematicBoneDriver> driver;
    KinematicBoneCallback callback;
  };
  std::vector<DriverEntry> drivers;
  oSymbol lodName;
  // Level-of-detail distances (the node's own, else the shared table's).
  const uint32_t* lodValues = nullptr;
  uint32_t lodCount = 0;
  uint32_t level = 0;
  float radius = 0.0f;
  oVector4 centre = oVector4::Zero();
  // Linked render children (parts with a model or attached to their
  // parent's root output).
  std::vector<KinematicRigPart*> children;
  bool hasBody = false;
  KinematicRigBody* bodyEntry = nullptr;
  // The part's on/off flag and its render model's render-visible flag
  // (both on after the build; model-part state activities switch them).
  bool visible = true;
  bool renderVisible = true;
  // The parameter sources of the part's own material group.
  std::vector<MaterialParameterSource*> materialSources;
  // The part's render model instance (render-thread creation), or null;
  // the number of the rig's material sources added to it.
  ModelInstance* instance = nullptr;
  uint32_t instanceSources = 0;
  // Written by the render jobs: the pose with the rig's root applied, its
  // orientation quantised to 16 bits per lane and the bounds centre.
  oMatrix44 renderWorld = oMatrix44::Identity();
  int16_t renderOrientation[4] = {0, 0, 0, 32767};
  oVector4 renderCentre = oVector4::Zero();

  const char* Name() const { return node->name.Get() != nullptr ? node->name.Get() : ""; }
  bool HasRenderModel() const { return !node->model.IsNull(); }
  // The first physics body of the part's body entry, or null.
  oPhysics::Body* GetBody() const { return bodyEntry != nullptr ? bodyEntry->body : nullptr; }
  // The body's visibility as the next physics sync applies it.
  void SetBodyVisible(uint8_t shown) {
    if (bodyEntry != nullptr) bodyEntry->visible = shown;
  }
};

// What the render-thread creation makes the part models with: without a
// model manager (headless) no part gets one.
struct KinematicRenderScene {
  MaterialBindingProvider* provider = nullptr;
  omModel2Renderer* modelManager = nullptr;
  uint32_t renderValue = 0;
  // Told of every part model made, and before it goes.
  ILocationLighting* lighting = nullptr;
  // The rig's material-name tables, sources of every part model.
  std::vector<MaterialNameOverrides*> overrides;
  // Where the part models' materials are found: the item data scope the
  // rig's resource (and so its models) was found in.
  ResourceObject* modelScope = nullptr;
};

class KinematicRigModel {
 public:
  // Model flags.
  static constexpr uint32_t kRendersModels = 0x1;
  static constexpr uint32_t kKinematicPhysics = 0x2;
  static constexpr uint32_t kRootBodyNotSynced = 0x4;
  static constexpr uint32_t kNoRenderSubmission = 0x8;
  static constexpr uint32_t kViewModeFilter = 0x80;
  static constexpr uint32_t kBodiesOutsideWorld = 0x100;
  // State bits.
  static constexpr uint32_t kBuilt = 0x1;
  static constexpr uint32_t kCreated = 0x2;

  KinematicRigModel(const KRigRoot* rig, uint32_t modelFlags) : rig_(rig), modelFlags_(modelFlags) {}
  ~KinematicRigModel();
  KinematicRigModel(const KinematicRigModel&) = delete;
  KinematicRigModel& operator=(const KinematicRigModel&) = delete;

  // Takes new data and flags, dropping whatever was built (identity root).
  void Reinitialise(const KRigRoot* rig, uint32_t modelFlags);
  // The physics world the bodies join and the physics group value (the
  // first body's enabled flag), both taken by the next build.
  void SetPhysics(IPhysicsSystem* physics, int32_t group) {
    physics_ = physics;
    physicsGroup_ = group;
  }
  IPhysicsSystem* Physics() const { return physics_; }
  // The main-thread build (the resource must have passed CheckKRig);
  // false without a rig or a root node. With kinematic physics each part
  // of body kind 0, 1 or 3 with collision data gets a body entry; the rig's
  // own bodies ignore each other and take their parts' poses. Kind 3 bodies
  // are for queries only: shown, they stay out of collision pairs.
  bool Build();
  // The main-thread teardown: only when built and not created.
  void TeardownMT();
  // The render-thread creation: only when built and not created. While the
  // model renders models (kRendersModels) and the scene has a model manager,
  // every part with a render model gets its ModelInstance, with the
  // scene's name tables, the rig's material sources and the part's own as
  // its sources, registered with the scene's
  // lighting; then every instance takes its part's pose. Marks the model
  // created, with or without instances.
  void CreateRT(const KinematicRenderScene& scene);
  // The render-thread teardown: only when created; every instance leaves
  // the lighting and is destroyed, and created is cleared.
  void TeardownRT();
  // Every part instance takes its part's world matrix times the root
  // transform and pushes its parameter values.
  void PlaceInstances();
  // Submits to the view every instance of a shown part (its on/off and
  // render-visible flags) that lies inside the view's planes; nothing
  // unless the model renders models, or with kNoRenderSubmission, or for a
  // view without a context or planes. Answers how many were submitted.
  uint32_t SubmitView(const ModelRenderView& view) const;
  uint32_t InstanceCount() const;
  void Advance(float dt);

  // The physics sync: every body (the root part's not while kRootBodyNotSynced
  // is set) takes its part's world matrix times the root transform when that
  // differs in any row (first three lanes), with the world told it moved;
  // the teleport form sets every pose and only tells the broad phase. Then
  // each body whose visibility byte changed is shown (object bits 0x2 and
  // 0x4 cleared on every sub-body) or hidden (set); a root body not synced
  // keeps the bits its owner sets.
  void SyncBodies(bool teleport);
  // Puts the bodies into the physics world: only without
  // kBodiesOutsideWorld, with a world, bodies and none in it yet. Kind 0
  // bodies are queued for the world's next update, kind 1 bodies join it
  // at once. A compound shape tree of a first body carries the body's name
  // symbol (each shape's user pointer holds the symbol's handle).
  void AddBodiesToWorld();
  // Takes them out: every sub-body is hidden again, kind 1 bodies that were
  // in the world leave it. A root body not synced gets back the bits its
  // owner had set when the bodies join the world again.
  void RemoveBodiesFromWorld();
  uint32_t BodiesInWorld() const { return bodiesInWorld_; }
  // The mass properties of the bodies from their shapes: with `compound`
  // and more than one body all shapes at their world poses, density 0.8,
  // given to the first body; otherwise each body from its own shape,
  // density 0.6. Bodies without mass (kinematic ones) keep none.
  void RecomputeMasses(bool compound);
  // Every body of the model (entries without a physics body left out).
  template <class F>
  void ForEachBody(F&& f) const {
    for (const auto& entry : bodies_) {
      if (entry->body != nullptr) f(*entry);
    }
  }
  // Every body the model made (the sub-bodies of each instance too) names
  // `owner` as its owner (what contacts and queries ask for the object).
  void SetBodyOwner(void* owner);
  // Whether the body is the root body left to the owner (kRootBodyNotSynced).
  bool IsOwnersRoot(const KinematicRigBody& entry) const;
  uint32_t BodyEntryCount() const { return static_cast<uint32_t>(bodies_.size()); }
  const KinematicRigBody& BodyEntry(uint32_t i) const { return *bodies_[i]; }
  // The box of the first body's shape at the identity; false without one.
  bool RootBodyBounds(oAabb* box) const;
  // The root part's body entry, or null.
  const KinematicRigBody* RootBody() const { return parts_.empty() ? nullptr : parts_[0]->bodyEntry; }

  void SetRootTransform(const oMatrix44& transform) { root_ = transform; }
  const oMatrix44& RootTransform() const { return root_; }

  const char* Name() const;
  uint32_t StateBits() const { return state_; }
  uint32_t ModelFlags() const { return modelFlags_; }
  void SetModelFlags(uint32_t set, uint32_t clear) { modelFlags_ = (modelFlags_ & ~clear) | set; }
  const KRigRoot* Rig() const { return rig_; }

  const KinematicOutput* FindOutput(const oSymbol& name) const;
  const KinematicOutput* FindOutput(const char* name) const;
  // The slot of the part pointer array under that node name, null when no
  // part with a render model carries it.
  KinematicRigPart* const* FindPart(const char* name) const;
  const std::vector<KinematicRigPart*>& FindTaggedParts(const char* tag) const;
  // The node index: every output in model order (the order the build made
  // them in: per part its own output, then its entries' outputs). Several
  // nodes may carry one name (parts of the same name, an alias that is
  // another's name); the root's output is also named "Root". Answers how
  // many nodes carry the name, writing the first `capacity` indices.
  uint32_t FindNodesByName(const char* name, uint32_t* nodes, uint32_t capacity) const;
  // The output of a node index, null past the last node.
  const KinematicOutput* NodeBinding(uint32_t node) const {
    return node < outputs_.size() ? outputs_[node].get() : nullptr;
  }
  uint32_t NodeCount() const { return static_cast<uint32_t>(outputs_.size()); }
  // Every output name (aliases included) with its output.
  template <class F>
  void ForEachOutput(F&& f) const {
    for (const auto& entry : outputNames_) f(entry.second, *entry.first);
  }

  // The parameter sources the rig's materials read, each once, in the
  // order added; they outlive a rebuild of the parts.
  void AddMaterialSource(MaterialParameterSource* source);
  void RemoveMaterialSource(MaterialParameterSource* source);
  const std::vector<MaterialParameterSource*>& MaterialSources() const { return materialSources_; }
  // A source of one part's material group (false: no such part); kept once
  // per part.
  bool AddPartMaterialSource(const char* part, MaterialParameterSource* source);
  void RemovePartMaterialSource(const char* part, MaterialParameterSource* source);

  KinematicInputTable& Inputs() { return inputs_; }
  const KinematicInputTable& Inputs() const { return inputs_; }
  float* GetInput(const char* name, bool create) { return inputs_.FindOrCreateInput(name, create, -1.0f, 1.0f); }

  uint32_t PartCount() const { return static_cast<uint32_t>(parts_.size()); }
  KinematicRigPart& Part(uint32_t i) { return *parts_[i]; }
  const KinematicRigPart& Part(uint32_t i) const { return *parts_[i]; }
  KinematicRigPart* const* PartPointers() const { return partPointers_.empty() ? nullptr : partPointers_.data(); }
  uint32_t BodyCount() const { return bodyCount_; }
  uint32_t DriverCount() const { return driverCount_; }
  uint32_t DistantEntryCount() const { return distantCount_; }

  // Objects attached to the rig's outputs, counted per object: each
  // attachment adds one, each detachment takes one (removed at zero).
  void AddAttachedObject(const void* object) { ++attachedObjects_[object]; }
  void RemoveAttachedObject(const void* object);
  uint32_t AttachedObjectCount(const void* object) const;
  // Counts the teardowns of the outputs: an output handed out under another
  // generation is gone.
  uint32_t Generation() const { return generation_; }

  // "<part name><output name>" of an attach reference, interned.
  oSymbol JoinName(const KRigAttachRef& ref) const;

 private:
  KinematicOutput* AddOutput(const oSymbol& name, const oMatrix44& local, const KinematicRigPart& part);
  void Register(const oSymbol& name, KinematicOutput* output);
  void Clear();
  void MakeBody(KinematicRigPart& part);
  void DestroyBodies();
  void PlaceBodies(bool teleport);
  static void ApplyVisibility(KinematicRigBody& entry);

  const KRigRoot* rig_;
  uint32_t modelFlags_;
  uint32_t state_ = 0;
  oMatrix44 root_ = oMatrix44::Identity();
  KinematicInputTable inputs_;
  std::vector<std::unique_ptr<KinematicRigPart>> parts_;
  std::vector<KinematicRigPart*> partPointers_;
  std::vector<std::unique_ptr<KinematicOutput>> outputs_;
  std::unordered_map<uint16_t, KinematicOutput*> outputByName_;
  std::vector<std::pair<KinematicOutput*, oSymbol>> outputNames_;
  // Node indices by name, ascending.
  std::unordered_map<uint16_t, std::vector<uint32_t>> nodesByName_;
  std::unordered_map<uint16_t, uint32_t> partByName_;
  std::map<uint16_t, std::vector<KinematicRigPart*>> tagged_;
  std::vector<oSymbol> tagSymbols_;
  std::vector<MaterialParameterSource*> materialSources_;
  uint32_t bodyCount_ = 0;
  std::vector<std::unique_ptr<KinematicRigBody>> bodies_;
  IPhysicsSystem* physics_ = nullptr;
  int32_t physicsGroup_ = 1;
  uint32_t bodiesInWorld_ = 0;
  uint32_t driverCount_ = 0;
  uint32_t distantCount_ = 0;
  KinematicRenderScene scene_;
  std::map<const void*, uint32_t> attachedObjects_;
  uint32_t generation_ = 0;
};
