/*
 * Turns band definitions into material bindings once their resources have loaded, and hands the
 * bindings back on Clear. Update is made to be called repeatedly: it takes definitions as the
 * source offers them, and builds the bands that have become ready. A built band stays as it is
 * until Clear, which also lets it take a new definition.
 */
#include "galaxy/bodyrender/band_material_set.h"

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/objects/component_base.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/startup_resources/rendering_service.h"
#include "src/core/resource/resource_entry.h"

void BandMaterialSet::Take(const BandMaterialDefinition* definition) {
  if (definition_ != nullptr || definition == nullptr) return;
  definition_ = definition;
}

BandLoadState BandResourceRef::LoadState() const {
  if (ref_.HasData()) return BandLoadState::kLoaded;
  const ResourceEntry* entry = ref_.Entry();
  // A null entry and the shared NullResourceEntry both mean the name is bound to nothing, so
  // PendingLoads does not count it.
  return entry != nullptr && entry != &NullResourceEntry ? BandLoadState::kLoading : BandLoadState::kMissing;
}

uint32_t BandMaterialSet::PendingLoads() const {
  uint32_t pending = 0;
  if (definition_ == nullptr) return 0;
  for (const IBandResource* resource : definition_->resources) {
    // A null resource is not pending, yet ResourcesLoaded refuses it, so such a band is neither
    // waited for nor built.
    if (resource != nullptr && resource->LoadState() == BandLoadState::kLoading) ++pending;
  }
  return pending;
}

bool BandMaterialSet::ResourcesLoaded() const {
  if (definition_ == nullptr) return false;
  // An empty resource list passes, which makes the band ready at once.
  for (const IBandResource* resource : definition_->resources) {
    if (resource == nullptr || resource->LoadState() != BandLoadState::kLoaded) return false;
  }
  return true;
}

bool BandMaterialSet::Build(const BandMaterialServices& services, uint32_t bodyIndex) {
  // Nothing has changed when this returns false, so a call made before the services exist can be
  // repeated later. ResourcesLoaded also guarantees the definition read below.
  if (built_ || !ResourcesLoaded() || services.bindings == nullptr || services.context == nullptr) return false;
  bindings_.resize(definition_->entries.size());
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const BandMaterialEntry& entry = definition_->entries[i];
    bindings_[i].Create(entry.name.Text(), services.context, services.bindings, entry.context);
  }
  // Kept because Clear must release the bindings through the provider that made them.
  provider_ = services.bindings;
  bodyIndex_ = bodyIndex;
  built_ = true;
  return true;
}

std::vector<const Model2Material*> BandMaterialSet::Materials() const {
  std::vector<const Model2Material*> materials;
  if (!built_) return materials;
  materials.reserve(bindings_.size());
  for (const RingMaterialBinding& binding : bindings_) {
    const Model2MaterialBlock* block = binding.set != nullptr ? &binding.set->DrawBlock() : nullptr;
    // Null is pushed rather than skipped, so an index in the result remains the slot number.
    materials.push_back(block != nullptr && !block->table.empty() ? block->table[0] : nullptr);
  }
  return materials;
}

void BandMaterialSet::Clear() {
  // Runs before provider_ is reset. An unbuilt band has no bindings, so its null provider is not
  // used.
  for (RingMaterialBinding& binding : bindings_) binding.Release(provider_);
  bindings_.clear();
  provider_ = nullptr;
  definition_ = nullptr;
  bodyIndex_ = 0;
  built_ = false;
}

BandMaterialServices BandServicesFor(IRenderingService* rendering, ComponentBase* owner) {
  BandMaterialServices services;
  oFragmentRenderManager* manager = rendering != nullptr ? rendering->GetRenderManager() : nullptr;
  services.context = manager != nullptr ? manager->GetRenderContext(true) : nullptr;
  services.bindings = owner != nullptr ? owner->LookupInterface<MaterialBindingProvider>() : nullptr;
  return services;
}

void BandMaterialSets::Update(IRenderingService* rendering, ComponentBase* owner, uint32_t bodyIndex) {
  bool due = false;
  for (uint32_t b = 0; b < kBandCount; ++b) {
    if (!bands_[b].HasDefinition() && source_ != nullptr) bands_[b].Take(source_->BandDefinition(b, cluster_));
    // Checked right after Take, so a definition whose resources are already loaded is built in
    // this same call.
    due = due || (!bands_[b].Built() && bands_[b].ResourcesLoaded());
  }
  if (!due) return;
  const BandMaterialServices services = BandServicesFor(rendering, owner);
  // Bands that are built or still loading turn the call down themselves. If a service is null, the
  // band stays due and the next Update tries again.
  for (BandMaterialSet& band : bands_) band.Build(services, bodyIndex);
}

uint32_t BandMaterialSets::PendingLoads() const {
  uint32_t pending = 0;
  for (const BandMaterialSet& band : bands_) pending += band.PendingLoads();
  return pending;
}

// The source is kept, so a later Update takes the definitions anew.
void BandMaterialSets::Clear() {
  for (BandMaterialSet& band : bands_) band.Clear();
}
