// MaterialBinding: connects one drawable instance to the renderer's
// materials. It knows the model's material count and slot names, resolves
// each name to a shared material use (one ResourceRef to a
// "FragmentMaterial" per model resource and name, shared by every binding
// of a provider's pool), collects per-instance parameters from its
// parameter sources and produces the instance's render state: one
// renderer material instance per slot.
//
// Whatever changes which materials or parameters exist (a source added or
// removed, the count or a name changed, a material reloaded) marks the
// binding dirty: it joins the material-rebuild list, which the frame runs
// once, so a binding rebuilds at most once a frame. Parameter values that
// only change are pushed by the owner (MaterialParamBindings::SyncAll).
//
// Threads: bindings, sources and material uses change on the main thread;
// the rebuild list runs on the thread that runs the frame. Listener
// registration on material references takes the resource lock.
// Bad input: SetMaterialName with a slot at or past the count is ignored
// (reported once); SetMaterialCount above 8,191 (the render state's 13-bit
// count) is refused as count 0 (reported).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/modelparts/material_param_set.h"
#include "engine/models/model2_draw.h"
#include "engine/renderer/fragment_material.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/resource/resource_listener.h"
#include "src/core/text/string.h"

class MaterialBinding;
class MaterialBindingProvider;
class MaterialInstance;
class RenderContext;
class ResourceObject;
struct MaterialBindingPool;
struct MaterialUse;

// The default set of a binding plus its per-material sets, keyed by the
// material's name symbol.
class MaterialParamBindings {
 public:
  MaterialParamBindings() = default;
  MaterialParamBindings(const MaterialParamBindings&) = delete;
  MaterialParamBindings& operator=(const MaterialParamBindings&) = delete;
  ~MaterialParamBindings();

  MaterialParamSet& Default() { return default_; }
  const MaterialParamSet& Default() const { return default_; }
  // The per-material set of the name, made empty when missing.
  MaterialParamSet& FindOrInsert(const oSymbol& name);
  MaterialParamSet* Find(const oSymbol& name) const;
  bool Contains(const oSymbol& name) const { return Find(name) != nullptr; }
  // The sources' convention: the per-material set of the name, started as
  // a copy of the default set when it is new.
  MaterialParamSet& ForMaterial(const oSymbol& name);
  uint32_t PerMaterialCount() const { return static_cast<uint32_t>(sets_.size()); }

  // Sync of the default set, then of every per-material set; answers the
  // values written.
  uint32_t SyncAll() {
    uint32_t written = default_.Sync();
    for (Node& n : sets_) written += n.set->Sync();
    return written;
  }
  // Clears every set, then destroys the per-material sets.
  void ClearAll();
  void CompileAll();
  // One value record added to the default set and every per-material set.
  template <MaterialParamKind K>
  void AddToAll(MaterialParamValue<K>* record);
  void AddSourceToAll(FloatParamValue* record) { AddToAll<MaterialParamKind::kFloat>(record); }
  // The parameter sources' names for the lists they fill: scalars (blend
  // factors, alphas), textures, the two vector lists and one-byte flags.
  void AddScalarToAll(FloatParamValue* record) { AddToAll<MaterialParamKind::kFloat>(record); }
  void AddTextureToAll(ReferenceParamValue* record) { AddToAll<MaterialParamKind::kReference>(record); }
  void AddVectorParamAToAll(VectorParamValueA* record) { AddToAll<MaterialParamKind::kVectorA>(record); }
  void AddVectorParamBToAll(VectorParamValueB* record) { AddToAll<MaterialParamKind::kVectorB>(record); }
  void AddByteFlagToAll(BoolParamValue* record) { AddToAll<MaterialParamKind::kBool>(record); }
  void ApplyVectorSourceToAll(VectorParamValueA* record) { AddToAll<MaterialParamKind::kVectorA>(record); }
  // A switch: a static bool value (not versioned, baked when materials are
  // applied) in the default set and every per-material set.
  void AddSwitchToAll(const char* name, bool on);
  // A render-state value (a layer, a cull mode, a write mask): a fixed
  // 32-bit entry appended to the static values of the default set and of
  // every per-material set, an earlier entry of the name left as it is.
  void AddRenderStateToAll(const char* name, int32_t value);

 private:
  struct Node {
    oSymbol name;
    std::unique_ptr<MaterialParamSet> set;
  };
  // The per-material sets first: SyncAll reads their list beside the
  // default set's pushes.
  std::vector<Node> sets_;
  MaterialParamSet default_;
};

// Game code that gives a binding parameters, material references or
// material names. The defaults answer "nothing".
class MaterialParameterSource {
 public:
  virtual void OnAttached(MaterialBinding* binding) { (void)binding; }
  virtual void OnDetached(MaterialBinding* binding) { (void)binding; }
  // Direct mode: the context of the references (any pointer the source
  // knows); true when it answers.
  virtual bool GetMaterialSet(const void** context) {
    (void)context;
    return false;
  }
  // Direct mode: one material handle per slot; true when it answers.
  virtual bool GetMaterialRefs(MaterialBinding* binding, const void* context, const FragmentMaterialHandle** refs) {
    (void)binding, (void)context, (void)refs;
    return false;
  }
  virtual void Contribute(MaterialParamBindings& parameters) { (void)parameters; }
  virtual void AfterCompile(MaterialParamBindings& parameters) { (void)parameters; }
  // Name mode: may change entries of the slot names; the answer is ignored.
  virtual bool ResolveNames(std::vector<oStringA>& names) {
    (void)names;
    return false;
  }
  virtual void PrepareNames(std::vector<oStringA>& names) { (void)names; }
  virtual ~MaterialParameterSource() = default;
};

// The render state: a counted table of one material instance per slot.
// Its packed word holds the reference count (bits 0-16), the entry count
// (bits 17-29) and two flags (bits 30-31). Model instances draw through it:
// each entry also gives the slot's material as the model renderer reads it
// (per pass-kind slot the variant's effect instance in its layer).
class MaterialRenderState {
 public:
  static constexpr uint32_t kMaxEntries = 0x1FFF;
  static constexpr uint32_t kCountMask = 0x1FFFF;
  static constexpr uint32_t kEntryShift = 17;

  // One reference; null for a count above kMaxEntries.
  static MaterialRenderState* Alloc(uint32_t entries);
  void AddRef() { word_ += 1; }
  // Frees the table (and releases its instances) at zero.
  void Release();

  uint32_t RefCount() const { return word_ & kCountMask; }
  uint32_t EntryCount() const { return (word_ >> kEntryShift) & kMaxEntries; }
  uint32_t Word() const { return word_; }
  MaterialInstance* Entry(uint32_t i) const { return i < EntryCount() ? entries_[i] : nullptr; }
  // Stores the instance with a reference; the previous one is released.
  void SetEntry(uint32_t i, MaterialInstance* instance);
  // The slots' materials for the model renderer.
  const Model2MaterialBlock& DrawBlock() const { return block_; }
  // Two states (as batch-key words) with the same entry count and the same
  // material instance in every entry; null states have no entries.
  static bool SameInstances(uintptr_t a, uintptr_t b);

 private:
  static constexpr uint32_t kDrawPasses = 10;
  explicit MaterialRenderState(uint32_t entries);
  ~MaterialRenderState();
  void RefreshDraw(uint32_t i);

  uint32_t word_;
  std::vector<MaterialInstance*> entries_;
  Model2MaterialBlock block_;
  std::vector<Model2Material> materials_;
  std::vector<Model2MaterialPass> passes_;  // kDrawPasses per slot
};

// One slot's attachment to a shared material use.
struct MaterialRecord {
  MaterialRecord* next = nullptr;
  MaterialRecord* previous = nullptr;
  MaterialUse* use = nullptr;
  MaterialBinding* binding = nullptr;
};

class MaterialBinding {
 public:
  MaterialBinding(MaterialBindingProvider* owner, MaterialBindingPool* pool, bool directMode, uint32_t creationWord,
                  uint8_t creationByte);
  // Detaches every source, drops the render state and the records and
  // leaves the rebuild list.
  virtual ~MaterialBinding();
  MaterialBinding(const MaterialBinding&) = delete;
  MaterialBinding& operator=(const MaterialBinding&) = delete;

  // Appends the source (a source may be attached more than once) and tells
  // it; marks dirty.
  virtual void AddSource(MaterialParameterSource* source);
  // Removes every node of the source, tells it once (also when it was not
  // attached); marks dirty.
  virtual void RemoveSource(MaterialParameterSource* source);
  // Queues the binding on the material-rebuild list unless it is queued or
  // live there.
  virtual void MarkDirty();

  void SetMaterialCount(uint32_t n, ResourceObject* modelResource);
  void SetMaterialName(uint32_t i, const char* text);
  // Rebuilds parameters, attachments and render state; always true.
  bool Rebuild(const RenderContext* context);
  // When queued for the rebuild list: rebuilds now and leaves the list.
  // True when it rebuilt.
  bool RebuildIfQueued(const RenderContext* context);
  void ApplyMaterials(const RenderContext* context);

  // The material-rebuild pass over every queued binding; answers the
  // number rebuilt (the frame's hub runs the same pass).
  static uint32_t RunRebuildList(const void* renderContext);
  static const UpdatePassInvoker& RebuildPass();
  static uint64_t RebuildCount() { return rebuilds_.load(std::memory_order_relaxed); }

  MaterialParamBindings& Parameters() { return parameters_; }
  MaterialRenderState* RenderState() const { return renderState_; }
  uint32_t MaterialCount() const { return count_; }
  const oSymbol& MaterialName(uint32_t i) const { return names_[i]; }
  MaterialUse* UseOf(uint32_t i) const { return i < records_.size() ? records_[i].use : nullptr; }
  ResourceObject* ModelResource() const { return modelResource_; }
  bool DirectMode() const { return directMode_; }
  uint32_t CreationWord() const { return creationWord_; }
  uint8_t CreationByte() const { return creationByte_; }
  MaterialBindingProvider* Owner() const { return owner_; }
  const std::vector<MaterialParameterSource*>& Sources() const { return sources_; }
  SubscriberSlot& RebuildSlot() { return rebuildSlot_; }
  bool IsQueued() const { return rebuildSlot_.GetState() != SubscriberSlot::kNone; }

 private:
  bool RebuildPassEntry(const void* const& renderContext);
  void DetachRecords(std::vector<MaterialRecord>& records);
  void AttachRecord(MaterialRecord& record, const FragmentMaterialHandle& handle);

  SubscriberSlot rebuildSlot_;
  std::vector<MaterialParameterSource*> sources_;
  bool useDefaultMaterial_ = false;
  bool directMode_;
  uint8_t creationByte_;
  uint32_t creationWord_;
  MaterialBindingProvider* owner_;
  MaterialBindingPool* pool_;
  MaterialParamBindings parameters_;
  uint32_t count_ = 0;
  ResourceObject* modelResource_ = nullptr;
  std::vector<oSymbol> names_;
  std::vector<MaterialRecord> records_;
  MaterialRenderState* renderState_ = nullptr;

  static std::atomic<uint64_t> rebuilds_;
  friend struct MaterialBindingPassAccess;
};

// A shared material reference, listening for reloads: every binding with a
// record on it is marked dirty.
struct MaterialUse final : public ResourceListener {
  FragmentMaterialHandle handle;
  MaterialRecord* first = nullptr;
  MaterialRecord* last = nullptr;
  uint32_t records = 0;

  void OnResourceChanged() override;
};

// What every binding of one provider shares: per model resource (the
// reference context) the material uses by qualified name.
struct MaterialBindingPool {
  struct Table {
    ResourceObject* context = nullptr;
    std::unordered_map<std::string, std::unique_ptr<MaterialUse>> uses;
  };
  std::vector<std::unique_ptr<Table>> tables;
  uint32_t liveBindings = 0;

  Table* FindTable(ResourceObject* context) const;
  uint32_t UseCount() const;
};
