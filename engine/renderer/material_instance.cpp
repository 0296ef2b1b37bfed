/*
 * Turns a request for a material, filters, flags and symbol into shared, counted drawing objects.
 * GetMaterialInstance resolves the material, drops filters nobody accepts and searches by key; on
 * a miss, GetVariant fills each slot by picking a render layer and FindOrCreateVariant shares or
 * builds the effect wrapper. The maps hold bare pointers, so a cached object erases its own entry
 * when its last reference goes. These calls nest under MaterialLock, which must therefore let its
 * owning thread enter again. DetachAll has to run while the layers still exist, because it unlinks
 * variants from them.
 */
#include "engine/renderer/material_instance.h"

#include <strings.h>

#include <new>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/material_filter.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/symbol.h"

namespace {

constexpr const char* kMaterialLabel = "oFragmentMaterial";

// Pointers become integers so the key tuples order with plain comparison and ForgetMaterial can
// use zeros as the lowest values behind a material.
uintptr_t Key(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Takes the variant out of its layer's circular list. A null layer marks a variant that is not
// linked, so a second call does nothing. Clearing variantsCounted mirrors the insertion in
// FindOrCreateVariant: either change to the list resets the pass kind's count.
void Unlink(MaterialVariant* v) {
  if (v->layer == nullptr) return;
  v->link.previous->next = v->link.next;
  v->link.next->previous = v->link.previous;
  v->link.next = v->link.previous = nullptr;
  if (v->layer->passKind != nullptr) v->layer->passKind->variantsCounted = 0;
  v->layer = nullptr;
}

}  // namespace

// Names that differ only in case compare equal, so "Rock" and "ROCK" reach the same map entry.
bool MaterialNameLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// ---- MaterialVariant

bool MaterialVariant::Visit(MaterialVisitor* visitor, const VisitParent* parent) {
  // The record lives on the stack, so a visitor may follow the parent chain only during the call.
  // The effect reported is the one drawn with, which is the clone when filters were applied.
  const VisitParent here{this, 0, kMaterialLabel, parent};
  return visitor->VisitEffect(instance, here);
}

// Runs under the materials lock when reached through Release. The key is rebuilt from the same
// four pointers it was stored under, so the erase must come before Unlink clears the layer. After
// DetachAll the cached flag is false and the manager is not touched.
MaterialVariant::~MaterialVariant() {
  if (cached && manager != nullptr && manager->materialCaches != nullptr) {
    manager->materialCaches->variants.erase({Key(layer), Key(effect), Key(filterA), Key(filterB)});
  }
  if (instance != nullptr) instance->Release();
  if (effect != nullptr) effect->Release();
  // The prepared data must be freed while filterB is still referenced, since the filter itself
  // does the freeing.
  if (filterB != nullptr && filterBData != nullptr) filterB->FreePrepared(filterBData);
  if (filterA != nullptr) filterA->Release();
  if (filterB != nullptr) filterB->Release();
  Unlink(this);
}

void MaterialVariant::AddRef() {
  oScopedLock<oCriticalSection> guard(MaterialLock());
  ++refCount;
}

void MaterialVariant::Release() {
  oScopedLock<oCriticalSection> guard(MaterialLock());
  // Deleting under the guard works because the lock is not a member of the variant.
  if (--refCount == 0) delete this;
}

// ---- MaterialInstance

bool MaterialInstance::Visit(MaterialVisitor* visitor, const VisitParent* parent) {
  const VisitParent here{this, 0, kMaterialLabel, parent};
  // The loop does not stop at the first false, so the visitor sees each variant even when an early
  // one is not ready. Null slots are skipped, and an instance without variants answers true.
  bool all = true;
  for (MaterialVariant* v : variants) {
    if (v != nullptr && !v->Visit(visitor, &here)) all = false;
  }
  return all;
}

// Erases its cache entry first, using the key fields GetMaterialInstance stored, then drops one
// reference per filled slot. A variant shared with another instance survives this.
MaterialInstance::~MaterialInstance() {
  if (cached && manager != nullptr && manager->materialCaches != nullptr) {
    manager->materialCaches->instances.erase({Key(key_material_), Key(key_a_), Key(key_b_), key_flags_, symbol});
  }
  for (MaterialVariant*& v : variants) {
    if (v != nullptr) v->Release();
    v = nullptr;
  }
  if (symbol != 0 && oSymbolTable::Global() != nullptr) oSymbolTable::Global()->Release(symbol);
}

void MaterialInstance::AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }

void MaterialInstance::Release() {
  // Above one the count drops without the lock; the last reference goes
  // under it, so a cache hit (which holds the lock) never meets a dying
  // instance.
  int32_t count = refCount.load(std::memory_order_relaxed);
  // A failed exchange reloads count. Example: two threads release at count 2; one exchanges 2 for
  // 1 and returns, the other then reads 1, leaves the loop and takes the lock.
  while (count > 1) {
    if (refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) return;
  }
  oScopedLock<oCriticalSection> guard(MaterialLock());
  // The count is tested again because a cache hit may have raised it while this thread waited. If
  // it went from 1 to 2, the subtraction returns 2 and the instance lives on.
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// Deletes nothing: holders may keep their objects longer than the manager. Clearing each cached
// flag stops later destructors from reaching back into the caches, and unlinking stops them from
// touching layers that are gone.
void MaterialCaches::DetachAll() {
  oScopedLock<oCriticalSection> guard(MaterialLock());
  for (auto& [key, v] : variants) {
    v->cached = false;
    Unlink(v);
  }
  variants.clear();
  for (auto& [key, instance] : instances) instance->cached = false;
  instances.clear();
}

void MaterialCaches::ForgetMaterial(const FragmentMaterial* material) {
  oScopedLock<oCriticalSection> guard(MaterialLock());
  // The material leads the key, so its instances are neighbours in the map and the smallest
  // possible key finds the first one. Variants need no such step: each holds a reference to the
  // effect in its key, so that address is not reused while the entry exists.
  auto it = instances.lower_bound({Key(material), 0, 0, 0, 0});
  while (it != instances.end() && std::get<0>(it->first) == Key(material)) {
    // Without this the old instance's destructor would erase by key, and could remove the entry of
    // a newer instance made for a material at the same address.
    it->second->cached = false;
    it = instances.erase(it);
  }
}

// ---- the manager's look-ups

MaterialCaches::~MaterialCaches() {
  for (FragmentMaterialHandle*& h : defaultMaterials) {
    delete h;
    h = nullptr;
  }
}

FragmentMaterial* oFragmentRenderManager::DefaultMaterial(uint32_t index) const {
  oScopedLock<oCriticalSection> guard(MaterialLock());
  if (materialCaches == nullptr || index >= 3 || materialCaches->defaultMaterials[index] == nullptr) return nullptr;
  return materialCaches->defaultMaterials[index]->DataLocked();
}

void oFragmentRenderManager::SetDefaultMaterial(uint32_t index, const FragmentMaterialHandle& handle) {
  if (materialCaches == nullptr || index >= 3) return;
  FragmentMaterialHandle* made = new FragmentMaterialHandle(handle);
  FragmentMaterialHandle* old = nullptr;
  {
    oScopedLock<oCriticalSection> guard(MaterialLock());
    old = materialCaches->defaultMaterials[index];
    materialCaches->defaultMaterials[index] = made;
  }
  // The old handle is deleted after the guard's scope has closed; the new one was likewise copied
  // before it opened.
  delete old;
}

FragmentMaterial* oFragmentRenderManager::ResolveMaterial(const FragmentMaterialHandle& handle, uint16_t flags) const {
  FragmentMaterial* m = handle.DataLocked();  // the look-ups hold the lock
  if (m != nullptr) return m;
  // Any bit in the low byte turns the fallback off. With an empty handle, flags 0x0100 give
  // default material 0, while flags 0x0001 give null.
  if ((flags & 0xFFu) != 0) return nullptr;
  return DefaultMaterial(0);
}

MaterialInstance* oFragmentRenderManager::GetMaterialInstance(const FragmentMaterialHandle& handle,
                                                              MaterialParameterFilter* filterA,
                                                              MaterialFeatureFilter* filterB, uint16_t flags,
                                                              uint16_t symbol) {
  oScopedLock<oCriticalSection> guard(MaterialLock());
  if (materialCaches == nullptr) return nullptr;
  FragmentMaterial* m = ResolveMaterial(handle, flags);
  // Filters that no pass effect accepts are dropped, so the request shares
  // the unfiltered instance.
  bool acceptA = false;
  bool acceptB = false;
  // Without a material or pass kinds nothing can accept, so both filters are dropped below and
  // such requests differ only by flags and symbol.
  if (m != nullptr && passKindCount > 0 && (filterA != nullptr || filterB != nullptr)) {
    for (uint32_t i = 0; i < passKindCount; ++i) {
      o3dxEffect* e = m->GetPassInstance(i);
      if (e == nullptr) continue;
      // One accepting effect keeps the filter for the whole instance; FindOrCreateVariant tests
      // again for each effect and drops it where it does not apply.
      if (filterA != nullptr && !acceptA) acceptA = filterA->Accepts(e);
      if (filterB != nullptr && !acceptB) acceptB = filterB->Accepts(e);
    }
  }
  if (!acceptA) filterA = nullptr;
  if (!acceptB) filterB = nullptr;
  if (symbol == 0 && m != nullptr) symbol = static_cast<uint16_t>(m->techniqueName & 0xFFFFu);
  // The key holds the resolved material, not the handle. After SetDefaultMaterial an empty handle
  // therefore leads to another key, while existing holders keep the instance of the former
  // default.
  const MaterialCaches::InstanceKey key{Key(m), Key(filterA), Key(filterB), flags, symbol};
  const auto found = materialCaches->instances.find(key);
  if (found != materialCaches->instances.end()) {
    found->second->refCount.fetch_add(1, std::memory_order_relaxed);
    return found->second;
  }
  // The lock stays held, so GetVariant, which resolves the handle again, meets the same default
  // material as the key above.
  MaterialInstance* instance = NewMaterialInstance(handle, filterA, filterB, flags, symbol);
  if (instance == nullptr) return nullptr;
  instance->key_material_ = m;
  instance->key_a_ = filterA;
  instance->key_b_ = filterB;
  instance->key_flags_ = flags;
  instance->cached = true;
  materialCaches->instances.emplace(key, instance);
  return instance;
}

// Builds a private instance: cached stays false and the instances map is neither searched nor
// filled. Its variants still come from the shared cache.
MaterialInstance* oFragmentRenderManager::CreateMaterialInstance(const FragmentMaterialHandle& handle,
                                                                 MaterialParameterFilter* filterA,
                                                                 MaterialFeatureFilter* filterB, uint16_t flags,
                                                                 uint16_t symbol) {
  oScopedLock<oCriticalSection> guard(MaterialLock());
  if (symbol == 0) {
    if (FragmentMaterial* m = ResolveMaterial(handle, flags))
      symbol = static_cast<uint16_t>(m->techniqueName & 0xFFFFu);
  }
  return NewMaterialInstance(handle, filterA, filterB, flags, symbol);
}

MaterialInstance* oFragmentRenderManager::NewMaterialInstance(const FragmentMaterialHandle& handle,
                                                              MaterialParameterFilter* filterA,
                                                              MaterialFeatureFilter* filterB, uint16_t flags,
                                                              uint16_t symbol) {
  MaterialInstance* instance = new (std::nothrow) MaterialInstance();
  if (instance == nullptr) return nullptr;
  instance->manager = this;
  instance->symbol = symbol;
  if (symbol != 0 && oSymbolTable::Global() != nullptr) {
    // The reference keeps the symbol for the instance's lifetime, because name points at the
    // table's text; the destructor gives it back.
    oSymbolTable::Global()->AddRef(symbol, false);
    instance->name = oSymbolTable::Global()->GetText(symbol);
  }
  // With 12 pass kinds only the first 10 get a slot; with 4, slots 4 to 9 stay null.
  const uint32_t slots = passKindCount < MaterialInstance::kVariants ? passKindCount : MaterialInstance::kVariants;
  for (uint32_t i = 0; i < slots; ++i) instance->variants[i] = GetVariant(i, handle, filterA, filterB, flags);
  return instance;
}

MaterialInstance* oFragmentRenderManager::GetMaterialInstanceByName(const MaterialInstanceRequest& request) {
  std::string name = request.materialName != nullptr ? request.materialName : "";
  MaterialParameterFilter* filterA = request.filterA;
  MaterialFeatureFilter* filterB = request.filterB;
  if (request.aliases != nullptr) {
    // The alias is applied first, so both filter maps are searched with the replaced name. If
    // "Rock" maps to "Stone", only a filter listed under "Stone" takes effect. A null map entry
    // removes the request's own filter.
    const auto it = request.aliases->find(name);
    if (it != request.aliases->end()) name = it->second;
  }
  if (request.filterAMap != nullptr) {
    const auto it = request.filterAMap->find(name);
    if (it != request.filterAMap->end()) filterA = it->second;
  }
  if (request.filterBMap != nullptr) {
    const auto it = request.filterBMap->find(name);
    if (it != request.filterBMap->end()) filterB = it->second;
  }
  const FragmentMaterialHandle handle = FragmentMaterialHandle::FromName(name.c_str(), request.owner, true);
  return GetMaterialInstance(handle, filterA, filterB, request.flags, 0);
}

// With fewer than two layers the first one present wins and the material is not asked. Otherwise
// the material's value replaces the default. Example with capacity 4: a default of -1 becomes 0,
// but a material value of 5 gives null instead of falling back.
RenderLayer* oFragmentRenderManager::SelectLayer(PassKind* kind, FragmentMaterial* m) const {
  if (kind->layerCount < 2) {
    for (uint32_t l = 0; l < kind->layerCapacity; ++l) {
      if (kind->layers[l] != nullptr) return kind->layers[l];
    }
    return nullptr;
  }
  int32_t value = kind->defaultLayer > 0 ? kind->defaultLayer : 0;
  int32_t fromMaterial = 0;
  if (renderLayerSymbol.Handle() != 0 && m->GetIntParameter(renderLayerSymbol.Handle(), &fromMaterial)) {
    value = fromMaterial;
  }
  if (value < 0 || static_cast<uint32_t>(value) >= kind->layerCapacity) return nullptr;
  return kind->layers[value];
}

MaterialVariant* oFragmentRenderManager::GetVariant(uint32_t slot, const FragmentMaterialHandle& handle,
                                                    MaterialParameterFilter* filterA, MaterialFeatureFilter* filterB,
                                                    uint16_t flags) {
  oScopedLock<oCriticalSection> guard(MaterialLock());
  if (materialCaches == nullptr) return nullptr;
  FragmentMaterial* m = ResolveMaterial(handle, flags);
  PassKind* kind = PassKindAt(slot);
  if (m == nullptr || kind == nullptr) return nullptr;
  o3dxEffect* e = m->GetPassInstance(slot);
  if (e == nullptr) return nullptr;
  RenderLayer* layer = nullptr;
  int32_t value = 0;
  // The filter's layer outranks the material's, even where this slot's effect does not accept the
  // filter. With a capacity of 1 any value means layer 0; an out-of-range value or an empty layer
  // falls through to SelectLayer.
  if (filterA != nullptr && renderLayerSymbol.Handle() != 0 && filterA->GetInt(&value, renderLayerSymbol.Handle())) {
    if (kind->layerCapacity == 1) {
      layer = kind->layers[0];
    } else if (value >= 0 && static_cast<uint32_t>(value) < kind->layerCapacity) {
      layer = kind->layers[value];
    }
  }
  if (layer == nullptr) layer = SelectLayer(kind, m);
  if (layer == nullptr) return nullptr;
  return FindOrCreateVariant(layer, e, filterA, filterB);
}

// The caller must hold the materials lock and have checked materialCaches. The caller owns one
// reference to the result, whether found or new; the map takes none.
MaterialVariant* oFragmentRenderManager::FindOrCreateVariant(RenderLayer* layer, o3dxEffect* e,
                                                             MaterialParameterFilter* filterA,
                                                             MaterialFeatureFilter* filterB) {
  // Dropping an unaccepted filter before the key is built lets this effect share its unfiltered
  // variant.
  if (filterA != nullptr && !filterA->Accepts(e)) filterA = nullptr;
  if (filterB != nullptr && !filterB->Accepts(e)) filterB = nullptr;
  const MaterialCaches::VariantKey key{Key(layer), Key(e), Key(filterA), Key(filterB)};
  const auto found = materialCaches->variants.find(key);
  if (found != materialCaches->variants.end()) {
    ++found->second->refCount;
    return found->second;
  }
  MaterialVariant* v = new (std::nothrow) MaterialVariant();
  if (v == nullptr) return nullptr;
  v->manager = this;
  v->link.ordinal = -1;
  const o3dxEffectDefinition* definition = e->Definition();
  v->passCount = definition != nullptr ? static_cast<uint16_t>(definition->Techniques().size()) : 0;
  v->layer = layer;
  // Appends at the tail: the layer's own link is the head of the ring, and its previous pointer is
  // the last variant.
  v->link.next = &layer->variants;
  v->link.previous = layer->variants.previous;
  layer->variants.previous->next = &v->link;
  layer->variants.previous = &v->link;
  if (layer->passKind != nullptr) layer->passKind->variantsCounted = 0;
  // The variant takes separate references for effect and instance, even when both are the same
  // object, so the destructor can release each without comparing them.
  e->AddRef();
  v->effect = e;
  if (filterA != nullptr || filterB != nullptr) {
    // Without a clone the filters cannot be written: the variant draws the
    // material's own instance (it still holds the filters of its key).
    v->instance = o3dxEffect::Clone(e);
    const bool cloned = v->instance != nullptr;
    if (!cloned) {
      e->AddRef();
      v->instance = e;
    }
    if (filterA != nullptr) {
      filterA->AddRef();
      v->filterA = filterA;
      // Filter values go only into the clone. Writing them to the material's own effect would
      // change it for its other users.
      if (cloned) filterA->Apply(v->instance);
    }
    if (filterB != nullptr) {
      filterB->AddRef();
      v->filterB = filterB;
      if (cloned) v->filterBData = filterB->Prepare(v->instance);
    }
  } else {
    e->AddRef();
    v->instance = e;
  }
  v->cached = true;
  materialCaches->variants.emplace(key, v);
  return v;
}
