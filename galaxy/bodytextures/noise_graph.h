// The noise module graph: NoiseGraph owns named modules (NoiseGraphNode),
// their input bindings by name with pending links for names not loaded
// yet, the output map and the seeded permutation tables; the evaluation
// helpers order the modules reachable from the requested outputs (sources
// first), assign pooled render targets by liveness and run the modules'
// passes inside one device frame.
//
// Threads: one thread at a time (the generator's). Bad input: a cycle is
// cut where it closes (the input that closes it reads as unconnected for
// that evaluation, reported once per evaluation as "noise graph: cycle at
// '<name>'"); names that match nothing leave inputs unconnected and
// waiting; outputs with no free target draw nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/bodytextures/noise_module.h"

class o3dDevice;
class o3dTexture;

class NoiseGraphNode {
 public:
  static constexpr uint32_t kPreviewSize = 128;

  explicit NoiseGraphNode(const std::string& name) : name_(name) {}
  ~NoiseGraphNode();
  NoiseGraphNode(const NoiseGraphNode&) = delete;
  NoiseGraphNode& operator=(const NoiseGraphNode&) = delete;

  const std::string& Name() const { return name_; }
  NoiseModule* Module() const { return module_.get(); }
  const std::string& Definition() const { return definition_; }
  void SetDefinition(const std::string& text) { definition_ = text; }
  uint32_t SourceCount() const { return static_cast<uint32_t>(sources_.size()); }
  NoiseGraphNode* Source(uint32_t i) const { return i < sources_.size() ? sources_[i] : nullptr; }
  const std::vector<NoiseGraphNode*>& Dependents() const { return dependents_; }
  bool IsDirty() const { return dirty_; }
  void ClearDirty() { dirty_ = false; }
  // Marks this node and every node reading it, recursively.
  void MarkDirty();
  // The preview: 128 × 128 floats, or colours (4 floats) when the module's
  // first output is a colour output.
  uint32_t PreviewKind() const { return previewKind_; }
  std::vector<float>& Preview() { return preview_; }

  // Binds input `index` to output `output` of `source`, or clears it.
  void SetInput(uint32_t index, NoiseGraphNode* source, int32_t output);
  // Takes a new module with its parameter record; readers keep their output indices.
  void SetModule(std::unique_ptr<NoiseModule> module, std::unique_ptr<ModuleParams> params);

 private:
  friend class NoiseGraph;
  void RemoveDependent(NoiseGraphNode* node);

  std::string name_;
  std::unique_ptr<ModuleParams> params_;  // freed after the module that reads it
  std::unique_ptr<NoiseModule> module_;
  std::string definition_;
  std::vector<NoiseGraphNode*> sources_;
  std::vector<NoiseGraphNode*> dependents_;
  std::vector<float> preview_;
  uint32_t previewKind_ = 0xffffffffu;
  bool dirty_ = false;
};

struct PendingLink {
  NoiseGraphNode* dependent;
  std::string source;
  std::string output;
  uint32_t input;
};

struct NoiseOutputBinding {
  NoiseGraphNode* node = nullptr;
  int32_t output = -1;
};

class NoiseGraph {
 public:
  explicit NoiseGraph(void* owner);
  ~NoiseGraph();
  NoiseGraph(const NoiseGraph&) = delete;
  NoiseGraph& operator=(const NoiseGraph&) = delete;

  // Adds or replaces the module of a name (exact); an existing node whose
  // definition equals the given nonempty one (without regard to case) is
  // kept and the given module and record are destroyed.
  NoiseGraphNode* AddModule(const std::string& name, std::unique_ptr<NoiseModule> module, const std::string& definition,
                            std::unique_ptr<ModuleParams> params);
  // A constant module of `value` under `name`, with the definition "%f".
  NoiseGraphNode* AddConstant(const std::string& name, float value);
  void RemoveModule(const std::string& name);
  void Clear();
  // Binds input `index` of `dependent` to the output named `output` of the
  // module named `source`, or leaves it unconnected and waiting.
  void ConnectByName(NoiseGraphNode* dependent, const std::string& source, const std::string& output, uint32_t index);
  NoiseGraphNode* Find(const std::string& name) const;
  const std::map<std::string, std::unique_ptr<NoiseGraphNode>>& Nodes() const { return nodes_; }
  const std::vector<PendingLink>& Pending() const { return pending_; }

  // The output map ("Height", "Colour", …).
  std::map<std::string, NoiseOutputBinding>& Outputs() { return outputs_; }
  const NoiseOutputBinding* FindOutput(const std::string& type) const;

  // Rebuilds the permutation tables from `seed`, hands every module its
  // seed base and the tables, marks every node and the graph dirty.
  void SetSeed(uint32_t seed);
  uint32_t Seed() const { return seed_; }
  const uint8_t* Perm() const { return perm_; }
  const uint8_t* PermMod12() const { return permMod12_; }
  bool IsDirty() const { return dirty_; }
  void SetDirty(bool dirty) { dirty_ = dirty; }
  void* Owner() const { return owner_; }

 private:
  void ResolvePending(NoiseGraphNode* node);

  void* owner_;
  std::map<std::string, std::unique_ptr<NoiseGraphNode>> nodes_;
  std::map<std::string, NoiseOutputBinding> outputs_;
  std::vector<PendingLink> pending_;
  uint32_t seed_ = 0;
  uint8_t perm_[256];
  uint8_t permMod12_[256];
  bool dirty_ = false;
};

// --- Evaluation ------------------------------------------------------------------------------------

struct NoiseOutputRef {
  NoiseModule* module;
  uint32_t output;
};

// Every module reachable from the roots through connected inputs, once,
// sources before their readers (ascending level; within a level by address).
std::vector<NoiseModule*> CollectEvaluationOrder(const std::vector<NoiseModule*>& roots);

// The position of the last reader of {module, output} in `list`: the list's
// size for a requested output, 0 when nothing reads it.
uint32_t FindLastReader(const std::vector<NoiseModule*>& list, const std::vector<NoiseOutputRef>& requested,
                        const NoiseModule* module, uint32_t output);

// Float ("R32f_In32") and colour ("B8G8R8A8un_In8") render targets of one size.
class NoiseTargetPool {
 public:
  static constexpr uint32_t kFloatTargets = 96;
  static constexpr uint32_t kColourTargets = 32;

  NoiseTargetPool(o3dDevice* device, uint32_t width, uint32_t height, uint32_t floats = kFloatTargets,
                  uint32_t colours = kColourTargets);
  ~NoiseTargetPool();
  NoiseTargetPool(const NoiseTargetPool&) = delete;
  NoiseTargetPool& operator=(const NoiseTargetPool&) = delete;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  o3dTexture* FloatTarget(uint32_t i) const { return i < floats_.size() ? floats_[i] : nullptr; }
  o3dTexture* ColourTarget(uint32_t i) const { return i < colours_.size() ? colours_[i] : nullptr; }
  // Gives every output of every listed module a target, reusing a target
  // once the last reader of its previous output has run.
  void AssignTargets(const std::vector<NoiseModule*>& list, const std::vector<NoiseOutputRef>& requested);

 private:
  uint32_t width_, height_;
  std::vector<o3dTexture*> floats_;
  std::vector<o3dTexture*> colours_;
};

// Runs the modules' passes in list order inside one device frame: a module
// with a required input unconnected gets the default texture as every
// output target and draws nothing.
void RunModulePasses(const std::vector<NoiseModule*>& list, const float generation[4],
                     const NoiseRenderContext& context);

// The inside-out shuffle of 0..255 by MT19937 (seed 0 acts as 5489).
void ShufflePermutation(uint32_t seed, uint8_t table[256]);
// 256 × 1 "R32G32B32A32f_In32": texel i = the gradient of perm[i] mod 12.
o3dTexture* CreateGradientTable(o3dDevice* device, uint32_t seed);
// 256 × 256 "R8un_In8": byte (x, y) = perm[(perm[y] + x) mod 256].
o3dTexture* CreatePermutationTexture(o3dDevice* device, uint32_t seed);
