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
  // The part's on/off flag and its render model's render-visible flag
  // (both on after the build; model-part state activities switch them).
  bool visible = true;
  bool renderVisible = true;
  // Written by the render jobs: the pose with the rig's root applied, its
  // orientation quantised to 16 bits per lane and the bounds centre.
  oMatrix44 renderWorld = oMatrix44::Identity();
  int16_t renderOrientation[4] = {0, 0, 0, 32767};
  oVector4 renderCentre = oVector4::Zero();

  const char* Name() const { return node->name.Get() != nullptr ? node->name.Get() : ""; }
  bool HasRenderModel() const { return !node->model.IsNull(); }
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
  // The main-thread build (the resource must have passed CheckKRig);
  // false without a rig or a root node.
  bool Build();
  // The main-thread teardown: only when built and not created.
  void TeardownMT();
  void Advance(float dt);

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
  uint32_t driverCount_ = 0;
  uint32_t distantCount_ = 0;
  std::map<const void*, uint32_t> attachedObjects_;
  uint32_t generation_ = 0;
};
