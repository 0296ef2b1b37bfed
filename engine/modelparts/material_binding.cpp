/*
 * Turns parameter sources and slot names into one renderer material instance per slot. Changes
 * call MarkDirty, which queues the binding; the rebuild pass later calls Rebuild, which collects
 * parameters, links a record per slot to a shared MaterialUse and lets ApplyMaterials fill the
 * render state. The uses live in a pool shared between bindings, and a reload reaches the bindings
 * through the records linked on each use. SetMaterialCount has to come before SetMaterialName,
 * because it sizes the slots and discards earlier names.
 */
#include "engine/modelparts/material_binding.h"

#include <algorithm>

#include "engine/modelparts/modelparts_log.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/material_param_block.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"

// Counts over all bindings. It is a plain tally that orders no other data, so relaxed access is
// enough.
std::atomic<uint64_t> MaterialBinding::rebuilds_{0};

// Being a friend of MaterialBinding, this struct may name the private slot and entry method as
// template arguments.
struct MaterialBindingPassAccess {
  using Pass = UpdatePass<MaterialBinding, &MaterialBinding::rebuildSlot_, const void* const&,
                          &MaterialBinding::RebuildPassEntry>;
};

namespace {

std::atomic<bool> gReportedNameIndex{false};

}  // namespace

// --- parameter bindings -------------------------------------------------------

MaterialParamBindings::~MaterialParamBindings() { ClearAll(); }

// A linear search by symbol. The sets are held by unique_ptr, so a returned pointer stays valid
// while further sets are added, but not past ClearAll, which each Rebuild runs first.
MaterialParamSet* MaterialParamBindings::Find(const oSymbol& name) const {
  for (const Node& n : sets_) {
    if (n.name == name) return n.set.get();
  }
  return nullptr;
}

MaterialParamSet& MaterialParamBindings::FindOrInsert(const oSymbol& name) {
  if (MaterialParamSet* set = Find(name)) return *set;
  sets_.push_back(Node{name, std::make_unique<MaterialParamSet>()});
  return *sets_.back().set;
}

MaterialParamSet& MaterialParamBindings::ForMaterial(const oSymbol& name) {
  if (MaterialParamSet* set = Find(name)) return *set;
  MaterialParamSet& set = FindOrInsert(name);
  // The copy is taken once, at creation. A value added later to the default set alone does not
  // reach this set; the AddToAll family writes to both.
  set.AppendFrom(default_);
  return set;
}

void MaterialParamBindings::ClearAll() {
  default_.Clear();
  for (Node& n : sets_) n.set->Clear();
  sets_.clear();
}

void MaterialParamBindings::CompileAll() {
  default_.Compile();
  for (Node& n : sets_) n.set->Compile();
}

void MaterialParamBindings::AddSwitchToAll(const char* name, bool on) {
  const oSymbol symbol{oStringA(name != nullptr ? name : "")};
  default_.StaticValues().Append<MaterialParamKind::kBool>(symbol, on ? 1u : 0u);
  for (Node& n : sets_) n.set->StaticValues().Append<MaterialParamKind::kBool>(symbol, on ? 1u : 0u);
}

void MaterialParamBindings::AddRenderStateToAll(const char* name, int32_t value) {
  const oSymbol symbol{oStringA(name != nullptr ? name : "")};
  default_.StaticValues().Append<MaterialParamKind::kInt>(symbol, value);
  for (Node& n : sets_) n.set->StaticValues().Append<MaterialParamKind::kInt>(symbol, value);
}

template <MaterialParamKind K>
void MaterialParamBindings::AddToAll(MaterialParamValue<K>* record) {
  default_.AddRef<K>(record);
  for (Node& n : sets_) n.set->AddRef<K>(record);
}
// The template body is only in this file, so each kind used elsewhere needs an instantiation here;
// a new kind without one fails at link time.
template void MaterialParamBindings::AddToAll<MaterialParamKind::kMatrix>(MatrixParamValue*);
template void MaterialParamBindings::AddToAll<MaterialParamKind::kVectorA>(VectorParamValueA*);
template void MaterialParamBindings::AddToAll<MaterialParamKind::kVectorB>(VectorParamValueB*);
template void MaterialParamBindings::AddToAll<MaterialParamKind::kVectorC>(VectorParamValueC*);
template void MaterialParamBindings::AddToAll<MaterialParamKind::kReference>(ReferenceParamValue*);
template void MaterialParamBindings::AddToAll<MaterialParamKind::kFloat>(FloatParamValue*);
template void MaterialParamBindings::AddToAll<MaterialParamKind::kInt>(IntParamValue*);
template void MaterialParamBindings::AddToAll<MaterialParamKind::kBool>(BoolParamValue*);
template void MaterialParamBindings::AddToAll<MaterialParamKind::kArray>(ArrayParamValue*);

// --- render state -------------------------------------------------------------

MaterialRenderState* MaterialRenderState::Alloc(uint32_t entries) {
  if (entries > kMaxEntries) return nullptr;
  return new MaterialRenderState(entries);
}

// Starts with one reference, owned by the caller. With 3 entries the word is 1 | (3 << 17) =
// 393217, and passes_ gets 3 * 10 = 30 elements.
MaterialRenderState::MaterialRenderState(uint32_t entries)
    : word_(1u | (entries << kEntryShift)),
      entries_(entries, nullptr),
      materials_(entries),
      passes_(size_t{entries} * kDrawPasses) {
  // The block points into materials_, and each material points into passes_. These vectors must
  // therefore keep their size for the life of the state, or the renderer would read stale
  // addresses.
  block_.table.resize(entries);
  for (uint32_t i = 0; i < entries; ++i) block_.table[i] = &materials_[i];
}

// Rewrites the draw passes of one slot from its current instance. A pass stays null when the
// variant, its layer or its effect is missing, or when the layer's ordinal is negative.
void MaterialRenderState::RefreshDraw(uint32_t i) {
  Model2Material& material = materials_[i];
  MaterialInstance* instance = entries_[i];
  for (uint32_t k = 0; k < kDrawPasses && k < Model2Material::kPasses; ++k) {
    material.passes[k] = nullptr;
    MaterialVariant* variant = instance != nullptr ? instance->Variant(k) : nullptr;
    if (variant == nullptr || variant->layer == nullptr || variant->layer->ordinal < 0) continue;
    // The variant's own effect instance is preferred; the plain effect is the fallback.
    o3dxEffect* effect = variant->instance != nullptr ? variant->instance : variant->effect;
    if (effect == nullptr) continue;
    // Passes are stored slot by slot: slot 2, pass 3 is element 2 * 10 + 3 = 23.
    Model2MaterialPass& pass = passes_[size_t{i} * kDrawPasses + k];
    pass = Model2MaterialPass();
    pass.group = static_cast<uint32_t>(variant->layer->ordinal);
    pass.techniquePass = pass.group;
    pass.effect = effect;
    // The narrowing loses nothing, since a slot index is below kMaxEntries and fits in 16 bits.
    pass.index = static_cast<uint16_t>(i);
    material.passes[k] = &pass;
  }
}

MaterialRenderState::~MaterialRenderState() {
  for (MaterialInstance* instance : entries_) {
    if (instance != nullptr) instance->Release();
  }
}

void MaterialRenderState::Release() {
  const uint32_t count = RefCount();
  if (count <= 1) {
    delete this;
    return;
  }
  // Only the count bits are replaced, so the entry count and the flags survive: 393218 (3 entries,
  // 2 references) becomes 393217.
  word_ = (word_ & ~kCountMask) | (count - 1);
}

// Instances are compared by address, not by content. A null state equals a state with zero
// entries.
bool MaterialRenderState::SameInstances(uintptr_t a, uintptr_t b) {
  const auto* x = reinterpret_cast<const MaterialRenderState*>(a);
  const auto* y = reinterpret_cast<const MaterialRenderState*>(b);
  const uint32_t n = x != nullptr ? x->EntryCount() : 0;
  if (n != (y != nullptr ? y->EntryCount() : 0)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    if (x->entries_[i] != y->entries_[i]) return false;
  }
  return true;
}

void MaterialRenderState::SetEntry(uint32_t i, MaterialInstance* instance) {
  if (i >= EntryCount()) return;
  // The new reference is taken before the old one is dropped, so storing the same instance again
  // cannot free it in between.
  if (instance != nullptr) instance->AddRef();
  MaterialInstance* old = entries_[i];
  entries_[i] = instance;
  if (old != nullptr) old->Release();
  // Has to follow the store, because it reads entries_[i].
  RefreshDraw(i);
}

// --- material uses ------------------------------------------------------------

void MaterialUse::OnResourceChanged() {
  // MaterialBinding::MarkDirty only queues the binding. The records are relinked later, when the
  // rebuild runs, so this list does not change under the walk.
  for (MaterialRecord* r = first; r != nullptr; r = r->next) {
    if (r->binding != nullptr) r->binding->MarkDirty();
  }
}

MaterialBindingPool::Table* MaterialBindingPool::FindTable(ResourceObject* context) const {
  for (const auto& t : tables) {
    if (t->context == context) return t.get();
  }
  return nullptr;
}

uint32_t MaterialBindingPool::UseCount() const {
  uint32_t n = 0;
  for (const auto& t : tables) n += static_cast<uint32_t>(t->uses.size());
  return n;
}

// --- binding ------------------------------------------------------------------

MaterialBinding::MaterialBinding(MaterialBindingProvider* owner, MaterialBindingPool* pool, bool directMode,
                                 uint32_t creationWord, uint8_t creationByte)
    : directMode_(directMode), creationByte_(creationByte), creationWord_(creationWord), owner_(owner), pool_(pool) {
  // A new binding is queued at once. A rebuild before SetMaterialCount is harmless: there are no
  // slots, and ApplyMaterials returns on the null render state.
  MarkDirty();
}

// The loop ends because RemoveSource erases every occurrence of the source, and AddSource never
// stores null.
MaterialBinding::~MaterialBinding() {
  while (!sources_.empty()) RemoveSource(sources_.front());
  if (renderState_ != nullptr) renderState_->Release();
  renderState_ = nullptr;
  names_.clear();
  DetachRecords(records_);
  records_.clear();
  // Must come after the sources are removed, since each RemoveSource marks the binding dirty and
  // would put the slot back on the list.
  SubscriberSlot::UnsubscribeMaterialRebuild(rebuildSlot_, RebuildPass());
  parameters_.ClearAll();
}

// One shared pass object serves subscribing, unsubscribing and running, so all of them refer to
// the same list.
const UpdatePassInvoker& MaterialBinding::RebuildPass() {
  static const MaterialBindingPassAccess::Pass pass;
  return pass;
}

void MaterialBinding::AddSource(MaterialParameterSource* source) {
  if (source == nullptr) return;
  // The pointer is not owned. The destructor still calls OnDetached on it, so a source must be
  // removed before it is destroyed.
  sources_.push_back(source);
  source->OnAttached(this);
  MarkDirty();
}

void MaterialBinding::RemoveSource(MaterialParameterSource* source) {
  if (source == nullptr) return;
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
  source->OnDetached(this);
  MarkDirty();
}

void MaterialBinding::MarkDirty() {
  // Subscribe leaves a queued or live slot alone and retries until queued.
  SubscriberSlot::SubscribeHub(rebuildSlot_, gMaterialRebuildHub, RebuildPass());
}

// Resets everything per slot, even when n is unchanged: names become empty and the new render
// state has null instances until the next rebuild.
void MaterialBinding::SetMaterialCount(uint32_t n, ResourceObject* modelResource) {
  if (renderState_ != nullptr) renderState_->Release();
  renderState_ = nullptr;
  names_.clear();
  // The use lists hold the addresses of these records, so they must be unlinked before the vector
  // is cleared or resized.
  DetachRecords(records_);
  records_.clear();
  if (n > MaterialRenderState::kMaxEntries) {
    ModelPartsLog("material binding: %u materials pass the render state's %u; the binding has none", n,
                  MaterialRenderState::kMaxEntries);
    // Alloc(0) still returns a state, so RenderState() is not null here; it just has no entries.
    n = 0;
  }
  renderState_ = MaterialRenderState::Alloc(n);
  count_ = n;
  modelResource_ = modelResource;
  names_.resize(n);
  records_.resize(n);
  for (MaterialRecord& r : records_) r.binding = this;
  MarkDirty();
}

void MaterialBinding::SetMaterialName(uint32_t i, const char* text) {
  if (i >= count_) {
    // The exchange lets only the first caller through, so one message is logged for all bindings
    // together.
    if (!gReportedNameIndex.exchange(true)) {
      ModelPartsLog("material binding: name '%s' for slot %u of %u ignored", text != nullptr ? text : "", i, count_);
    }
    return;
  }
  names_[i] = oSymbol(oStringA(text != nullptr ? text : ""));
  MarkDirty();
}

// Finds or creates the use for the handle's scope and name, then appends the record to the tail of
// its list. The record's links are overwritten, so it must not be attached already.
void MaterialBinding::AttachRecord(MaterialRecord& record, const FragmentMaterialHandle& handle) {
  ResourceObject* context = handle.Ref().Scope();
  MaterialBindingPool::Table* table = pool_->FindTable(context);
  if (table == nullptr) {
    pool_->tables.push_back(std::make_unique<MaterialBindingPool::Table>());
    table = pool_->tables.back().get();
    table->context = context;
  }
  const char* name = handle.Ref().Name().Text();
  // Indexing inserts a null entry for a new name, so a null slot below means the use has to be
  // created and registered.
  auto& slot = table->uses[name != nullptr ? name : ""];
  if (slot == nullptr) {
    slot = std::make_unique<MaterialUse>();
    slot->handle = handle;
    // Registration takes the resource lock.
    slot->handle.Ref().AddListener(slot.get());
  }
  MaterialUse* use = slot.get();
  record.use = use;
  record.next = nullptr;
  record.previous = use->last;
  if (use->last != nullptr) {
    use->last->next = &record;
  } else {
    use->first = &record;
  }
  use->last = &record;
  ++use->records;
}

// Unlinks each record from its use and destroys a use that has no records left. Records without a
// use are skipped, so unattached slots and repeated calls do no harm.
void MaterialBinding::DetachRecords(std::vector<MaterialRecord>& records) {
  for (MaterialRecord& r : records) {
    MaterialUse* use = r.use;
    if (use == nullptr) continue;
    if (r.previous != nullptr) r.previous->next = r.next;
    if (r.next != nullptr) r.next->previous = r.previous;
    if (use->first == &r) use->first = r.next;
    if (use->last == &r) use->last = r.previous;
    r.use = nullptr;
    r.next = r.previous = nullptr;
    if (--use->records != 0) continue;
    // The last record: the use goes, and its table when it was the last.
    for (size_t t = 0; t < pool_->tables.size(); ++t) {
      MaterialBindingPool::Table& table = *pool_->tables[t];
      // A use does not know its table, so the tables are searched for the entry that owns this
      // address.
      auto found = std::find_if(table.uses.begin(), table.uses.end(),
                                [use](const auto& entry) { return entry.second.get() == use; });
      if (found == table.uses.end()) continue;
      // Ownership is moved out before the erase, so the use is still alive while its listener
      // registration is removed.
      std::unique_ptr<MaterialUse> gone = std::move(found->second);
      table.uses.erase(found);
      gone->handle.Ref().RemoveListener(gone.get());
      gone.reset();
      if (table.uses.empty()) {
        // Swapping with the last table avoids shifting the others; the order of tables carries no
        // meaning. The reference to the table is dead after the pop, and the loop is left at once.
        std::swap(pool_->tables[t], pool_->tables.back());
        pool_->tables.pop_back();
      }
      break;
    }
  }
}

bool MaterialBinding::Rebuild(const RenderContext* context) {
  rebuilds_.fetch_add(1, std::memory_order_relaxed);
  parameters_.ClearAll();
  // Sources may detach themselves while contributing: walk a copy.
  const std::vector<MaterialParameterSource*> sources = sources_;
  for (MaterialParameterSource* s : sources) s->Contribute(parameters_);
  // Compiling waits until every source has contributed, and AfterCompile runs in a second loop so
  // that each source sees the complete compiled parameters.
  parameters_.CompileAll();
  for (MaterialParameterSource* s : sources) s->AfterCompile(parameters_);

  // The old records stay attached until the new ones are, so a use shared
  // by both is never dropped in between.
  std::vector<MaterialRecord> fresh(count_);
  for (MaterialRecord& r : fresh) r.binding = this;
  if (directMode_) {
    const void* set = nullptr;
    // Sources are asked in attach order and the first that answers wins. The references may come
    // from a different source than the set did.
    for (MaterialParameterSource* s : sources) {
      if (s->GetMaterialSet(&set)) break;
    }
    const FragmentMaterialHandle* refs = nullptr;
    for (MaterialParameterSource* s : sources) {
      if (s->GetMaterialRefs(this, set, &refs)) break;
    }
    if (refs != nullptr) {
      // The answered array must hold at least count_ handles. Without an answer the fresh records
      // have no use, and their slots end up with null instances.
      for (uint32_t i = 0; i < count_; ++i) AttachRecord(fresh[i], refs[i]);
    }
  } else {
    // The sources edit a copy, so each rebuild starts from the names given to SetMaterialName.
    // ApplyMaterials also looks parameters up by those original names, not by the resolved ones.
    std::vector<oStringA> names(count_);
    for (uint32_t i = 0; i < count_; ++i) {
      const char* text = names_[i].IsEmpty() ? "" : names_[i].Text();
      names[i] = oStringA(text != nullptr ? text : "");
    }
    // Every source prepares before the first one resolves, so a resolver sees the preparation of
    // all of them.
    for (MaterialParameterSource* s : sources) s->PrepareNames(names);
    for (MaterialParameterSource* s : sources) s->ResolveNames(names);
    if (modelResource_ != nullptr) {
      // Sources may resize the list. With 4 slots and 3 names left, slot 3 stays without a use.
      for (uint32_t i = 0; i < count_ && i < names.size(); ++i) {
        const FragmentMaterialHandle handle = FragmentMaterialHandle::FromName(names[i].Text(), modelResource_, true);
        AttachRecord(fresh[i], handle);
      }
    }
  }
  // Moving the vector keeps the records' addresses, which the use lists
  // hold.
  DetachRecords(records_);
  records_ = std::move(fresh);
  // In name mode without a model resource no slot has a use, so the render state is left as it is.
  if (modelResource_ != nullptr || directMode_) ApplyMaterials(context);
  return true;
}

bool MaterialBinding::RebuildIfQueued(const RenderContext* context) {
  if (!IsQueued()) return false;
  Rebuild(context);
  // Leaving the list keeps the pass from rebuilding this binding a second time.
  SubscriberSlot::UnsubscribeMaterialRebuild(rebuildSlot_, RebuildPass());
  return true;
}

void MaterialBinding::ApplyMaterials(const RenderContext* context) {
  if (renderState_ == nullptr || renderState_->EntryCount() == 0) return;
  oFragmentRenderManager* manager = context != nullptr ? context->manager : nullptr;
  for (uint32_t i = 0; i < renderState_->EntryCount(); ++i) {
    MaterialParamSet* set = parameters_.Find(names_[i]);
    // A per-material set replaces the default set here; the two are not merged. An empty name
    // takes the default even if a set with an empty name exists.
    if (set == nullptr || names_[i].IsEmpty()) set = &parameters_.Default();
    PackedParameterSet* statics = nullptr;
    if (!set->StaticValues().IsEmpty()) {
      MaterialParamValues::Description description;
      set->Describe(&description);
      statics = MaterialParameterSet::Pack(description.descriptor);
    }
    MaterialInstance* instance = nullptr;
    // Without a manager or a use the instance stays null, and SetEntry then drops whatever the
    // slot held before.
    if (manager != nullptr && records_[i].use != nullptr) {
      instance = manager->GetMaterialInstance(records_[i].use->handle, statics, set->Overrides(),
                                              useDefaultMaterial_ ? 1 : 0, 0);
    }
    renderState_->SetEntry(i, instance);
    // SetEntry took its own reference, so the one obtained above is given back and the render
    // state alone keeps the slot's reference.
    if (instance != nullptr) instance->Release();
    if (statics != nullptr) statics->Release();
  }
}

bool MaterialBinding::RebuildPassEntry(const void* const& renderContext) {
  return Rebuild(static_cast<const RenderContext*>(renderContext));
}

uint32_t MaterialBinding::RunRebuildList(const void* renderContext) {
  // The result is a difference of the shared counter: 40 before and 43 after gives 3. A missing or
  // empty list gives 0.
  const uint64_t before = RebuildCount();
  ComponentUpdateSystem* list = gMaterialRebuildHub.FindExistingList(0, RebuildPass());
  // The pass entry takes the context pointer by reference, hence the address of the local
  // parameter.
  if (list != nullptr && list->HasEntries()) RebuildPass().Invoke(*list, &renderContext);
  return static_cast<uint32_t>(RebuildCount() - before);
}
