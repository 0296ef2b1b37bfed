// MaterialInstance and MaterialVariant: the shared objects that render
// items draw with. An instance is a material plus optional filters, flags
// and a technique symbol; it holds per pass-kind slot a variant: the effect
// instance to draw with in one render layer of that pass kind. The fragment
// render manager caches both (MaterialCaches), so equal requests share
// objects; the caches hold no reference and an object leaves its cache when
// it dies. A variant is linked into its layer's variant list, which the
// manager numbers at begin-frame (the ordinal drives the item sort).
//
// Threads: instances are requested from the threads that build render
// items; every cache, variant list and count change runs under the one
// materials lock (MaterialLock). Variant counts are plain integers changed
// under that lock; an instance's count is atomic and drops to zero only
// under it; effect and filter counts are atomic.
// Bad input: null handles, filters and materials are answered with null
// variants; nothing here reads outside data.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "engine/renderer/fragment.h"
#include "engine/renderer/fragment_material.h"

class MaterialFeatureFilter;
class MaterialParameterFilter;
class oFragmentRenderManager;
class o3dxEffect;
class RenderLayer;
class MaterialInstance;
class MaterialVariant;

// The parent record of a readiness visit: {object, 0, label, parent}.
struct VisitParent {
  const void* object;
  uint32_t zero;
  const char* label;
  const VisitParent* parent;
};

// Lets resource and streaming code ask whether what a material uses is
// ready: each visited variant reports its effect instance.
class MaterialVisitor {
 public:
  virtual ~MaterialVisitor() = default;
  virtual bool VisitEffect(o3dxEffect* effect, const VisitParent& parent) = 0;
};

class MaterialVariant {
 public:
  virtual bool Visit(MaterialVisitor* visitor, const VisitParent* parent);
  virtual ~MaterialVariant();
  MaterialVariant(const MaterialVariant&) = delete;
  MaterialVariant& operator=(const MaterialVariant&) = delete;

  // Under the materials lock.
  void AddRef();
  void Release();

  int32_t RefCount() const { return refCount; }
  int32_t Ordinal() const { return link.ordinal; }

  int32_t refCount = 1;
  NumberedLink link{};  // in layer->variants
  o3dxEffect* instance = nullptr;
  o3dxEffect* effect = nullptr;
  MaterialParameterFilter* filterA = nullptr;
  MaterialFeatureFilter* filterB = nullptr;
  void* filterBData = nullptr;
  bool cached = false;
  RenderLayer* layer = nullptr;
  uint16_t passCount = 0;
  oFragmentRenderManager* manager = nullptr;

 private:
  friend class oFragmentRenderManager;
  friend struct MaterialCaches;
  MaterialVariant() = default;
};

class MaterialInstance {
 public:
  static constexpr uint32_t kVariants = 10;

  virtual bool Visit(MaterialVisitor* visitor, const VisitParent* parent);
  virtual ~MaterialInstance();
  MaterialInstance(const MaterialInstance&) = delete;
  MaterialInstance& operator=(const MaterialInstance&) = delete;

  void AddRef();
  void Release();

  int32_t RefCount() const { return refCount.load(std::memory_order_acquire); }
  MaterialVariant* Variant(uint32_t passKindSlot) const {
    return passKindSlot < kVariants ? variants[passKindSlot] : nullptr;
  }

  // Raised without the lock; it reaches 0 only under MaterialLock, where
  // the cache hands out references, so a cached instance never revives.
  std::atomic<int32_t> refCount{1};
  const char* name = "";
  uint16_t symbol = 0;
  bool cached = false;
  oFragmentRenderManager* manager = nullptr;
  MaterialVariant* variants[kVariants] = {};

 private:
  friend class oFragmentRenderManager;
  friend struct MaterialCaches;
  MaterialInstance() = default;
  // The cache key, kept to leave the cache.
  FragmentMaterial* key_material_ = nullptr;
  MaterialParameterFilter* key_a_ = nullptr;
  MaterialFeatureFilter* key_b_ = nullptr;
  uint16_t key_flags_ = 0;
};

// The manager's material state: both caches and the three default
// materials. Guarded by MaterialLock.
struct MaterialCaches {
  using VariantKey = std::tuple<uintptr_t, uintptr_t, uintptr_t, uintptr_t>;
  using InstanceKey = std::tuple<uintptr_t, uintptr_t, uintptr_t, uint16_t, uint16_t>;
  std::map<VariantKey, MaterialVariant*> variants;
  std::map<InstanceKey, MaterialInstance*> instances;
  // Made, replaced and destroyed outside the materials lock (a handle's ref
  // takes the resource lock, which the loader holds while it takes the
  // materials lock); only the pointers change under it.
  FragmentMaterialHandle* defaultMaterials[3] = {};

  MaterialCaches() = default;
  MaterialCaches(const MaterialCaches&) = delete;
  MaterialCaches& operator=(const MaterialCaches&) = delete;
  ~MaterialCaches();

  // Detaches every cached object (the manager goes; the layers with it).
  void DetachAll();
  // Takes the instances of a material out of the cache (the record goes; a
  // record loaded later at the same address must not meet them). Their
  // holders keep them.
  void ForgetMaterial(const FragmentMaterial* material);
};

// Case-insensitive ordering of material names.
struct MaterialNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
template <class T>
using MaterialNameMap = std::map<std::string, T, MaterialNameLess>;

// The request of GetMaterialInstanceByName. The three maps are optional: an
// alias map for the material name and maps that replace filter A and B.
struct MaterialInstanceRequest {
  const char* materialName = "";
  ResourceObject* owner = nullptr;
  MaterialParameterFilter* filterA = nullptr;
  MaterialFeatureFilter* filterB = nullptr;
  uint16_t flags = 0;
  const MaterialNameMap<std::string>* aliases = nullptr;
  const MaterialNameMap<MaterialParameterFilter*>* filterAMap = nullptr;
  const MaterialNameMap<MaterialFeatureFilter*>* filterBMap = nullptr;
};
