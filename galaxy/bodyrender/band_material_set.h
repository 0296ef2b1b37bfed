// Band material sets: what the rocks of one band (composition: 0 icy,
// 1 rocky, 2 metal-rich, 3 metallic) of a ring or cluster draw with.
//
// A band takes its definition from the owner chain's IRingBandMaterials:
// the band's materials in slot order, each a name in its own resource
// context, and the resources that hold them. Once every resource has
// loaded, the band builds one material binding per definition entry
// (named in the entry's context, rebuilt on the render context) and keeps
// the list with the body index it was made for. The rocks' renderers draw
// slot i with the first material of binding i's technique set.
//
// A resource still loading is a pending load: the owner's teardown waits
// for those. A missing resource is not pending: it will not load, and the
// band is never built from it.
//
// The owner's update thread; the definition and its resources must
// outlive the band's hold on them (until Clear).
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/bodyrender/planet_ring_renderer.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/string.h"

class MaterialBindingProvider;
class RenderContext;
class ResourceObject;
struct Model2Material;

struct BandMaterialEntry {
  oStringA name;
  ResourceObject* context = nullptr;
};

enum class BandLoadState : uint8_t { kLoading, kLoaded, kMissing };

// One resource a band waits on.
class IBandResource {
 public:
  virtual BandLoadState LoadState() const = 0;

 protected:
  ~IBandResource() = default;
};

// A filed resource by name: loaded while the ref has data, loading while
// its name binds a filed entry that has none yet, missing when it binds
// no entry.
class BandResourceRef final : public IBandResource {
 public:
  BandResourceRef(const char* name, ResourceObject* scope) : ref_(oStringA(name), scope) {}
  BandLoadState LoadState() const override;
  const ResourceRef& Ref() const { return ref_; }

 private:
  ResourceRef ref_;
};

struct BandMaterialDefinition {
  std::vector<BandMaterialEntry> entries;
  std::vector<const IBandResource*> resources;
};

// The bands' definitions, offered by the program that knows the band
// materials' items (found through the owners' lookup).
class IRingBandMaterials {
 public:
  static constexpr const char* kInterfaceName = "IRingBandMaterials";
  // The definition of a band of rings (cluster false) or clusters; null:
  // none.
  virtual const BandMaterialDefinition* BandDefinition(uint32_t band, bool cluster) const = 0;

 protected:
  ~IRingBandMaterials() = default;
};

// What a band's bindings are made with (either null: no bindings made).
struct BandMaterialServices {
  MaterialBindingProvider* bindings = nullptr;
  const RenderContext* context = nullptr;
};

class BandMaterialSet {
 public:
  BandMaterialSet() = default;
  BandMaterialSet(const BandMaterialSet&) = delete;
  BandMaterialSet& operator=(const BandMaterialSet&) = delete;
  ~BandMaterialSet() { Clear(); }

  // Takes the definition; nothing while one is held (or for null).
  void Take(const BandMaterialDefinition* definition);
  const BandMaterialDefinition* Definition() const { return definition_; }
  bool HasDefinition() const { return definition_ != nullptr; }

  // The definition's resources still loading.
  uint32_t PendingLoads() const;
  // A definition is held and every one of its resources has data.
  bool ResourcesLoaded() const;

  // Unless built: with a definition whose resources are all loaded and
  // the services there, one binding per entry, the list kept for
  // bodyIndex. True when the list was made by this call.
  bool Build(const BandMaterialServices& services, uint32_t bodyIndex);
  bool Built() const { return built_; }
  uint32_t BodyIndex() const { return bodyIndex_; }
  const std::vector<RingMaterialBinding>& Bindings() const { return bindings_; }
  // Slot by slot: the first material of each binding's set (null where a
  // binding holds none); empty until built.
  std::vector<const Model2Material*> Materials() const;

  // The bindings returned to the material system they came from and
  // erased, the definition let go: the band is free to take one again.
  void Clear();

 private:
  const BandMaterialDefinition* definition_ = nullptr;
  std::vector<RingMaterialBinding> bindings_;
  MaterialBindingProvider* provider_ = nullptr;
  uint32_t bodyIndex_ = 0;
  bool built_ = false;
};

class ComponentBase;
class IRenderingService;

// The services a body render object's bands are built with: the material
// system of the owner chain and the render context of the rendering
// service's manager.
BandMaterialServices BandServicesFor(IRenderingService* rendering, ComponentBase* owner);

// The four bands of a ring or cluster.
class BandMaterialSets {
 public:
  static constexpr uint32_t kBandCount = 4;

  explicit BandMaterialSets(bool cluster) : cluster_(cluster) {}

  void SetSource(const IRingBandMaterials* source) { source_ = source; }
  const IRingBandMaterials* Source() const { return source_; }
  // Each band without a definition takes the source's; then each band
  // whose resources have loaded and that has no list yet builds one for
  // bodyIndex (the services looked up only when one is due).
  void Update(IRenderingService* rendering, ComponentBase* owner, uint32_t bodyIndex);
  // The pending loads of all four bands.
  uint32_t PendingLoads() const;
  // Every band cleared.
  void Clear();

  // Null past the fourth band.
  BandMaterialSet* Band(uint32_t band) { return band < kBandCount ? &bands_[band] : nullptr; }
  const BandMaterialSet* Band(uint32_t band) const { return band < kBandCount ? &bands_[band] : nullptr; }
  bool HasDefinition(uint32_t band) const { return band < kBandCount && bands_[band].HasDefinition(); }

 private:
  bool cluster_;
  const IRingBandMaterials* source_ = nullptr;
  BandMaterialSet bands_[kBandCount];
};
