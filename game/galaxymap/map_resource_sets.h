// The map renderer's render objects made from the names of its settings
// record: the global set (made once, in the renderer's start checks, as
// far as the named materials have loaded), the per-view sets (made the
// first time a view is drawn) and their release at shutdown.
//
// The global set also holds the nine model instances of the record's
// model names (uniform scale 1.0), destroyed first at teardown.
//
// A per-view record holds twelve counted items: position 0 a billboard
// batch, 1 to 6, 8 and 9 billboard lists (9 of the line effect, 8 of its
// "_nodepth" variant), 10 and 11 sprite batches; position 7 is released
// with the others but made by neither set. Record 0 belongs to the global
// set. Items take the parameters of the renderer's layer binding their
// table names (1 to 14; a binding not given attaches nothing).
//
// Threads: the renderer's game-thread checks and its view drawing, one at
// a time. A material not loaded yet leaves its slot empty and the set is
// retried on the next call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/renderer/fragment_material.h"

class ItemFragmentRenderer;
class MapRenderItem;
class ModelInstance;
class MaterialParameterFilter;
class o3dDevice;
struct GalaxyMapResourcesRecord;

class MapResourceSets {
 public:
  static constexpr uint32_t kPositions = 12;
  static constexpr uint32_t kBindings = 15;  // 1 to 14 used
  static constexpr uint32_t kModels = 9;

  // The material of a resource name (a handle whose Data() is null while
  // it is not loaded).
  using MaterialLookup = std::function<FragmentMaterialHandle(const char* name)>;
  // Makes the instance of a model name at uniform scale 1.0: false while
  // the model's data is not loaded; true once it is, with the instance in
  // `out` (null when none can be made, as headless).
  using ModelLoader = std::function<bool(const char* name, ModelInstance** out)>;

  struct ViewRecord {
    MapRenderItem* items[kPositions] = {};
    uint32_t word = 0;
  };

  // names: the settings record (outlives the sets); bindings: the layer
  // bindings by number (entries may be null).
  MapResourceSets(ItemFragmentRenderer* renderer, o3dDevice* device, const GalaxyMapResourcesRecord& names,
                  MaterialLookup lookup, MaterialParameterFilter* const bindings[kBindings],
                  ModelLoader models = ModelLoader());
  ~MapResourceSets();
  MapResourceSets(const MapResourceSets&) = delete;
  MapResourceSets& operator=(const MapResourceSets&) = delete;

  // Creates what is still missing of the global set; true once all of it
  // exists.
  bool LoadGlobalSet();
  // For a view with flag bit 0, and bit 3 unless `singleView` is off:
  // makes its record on its first use; true. Other views get nothing.
  bool EnsureViewSet(uint32_t viewKey, uint32_t viewFlags, bool singleView);
  // Destroys the model instances, then releases every record's items and
  // the global layers.
  void Teardown();

  MapRenderItem* FullScreenLayer() const { return fullScreen_; }
  MapRenderItem* SpriteLayer(uint32_t i) const { return i < 3 ? sprites_[i] : nullptr; }
  MapRenderItem* DensityMap() const { return densityMap_; }
  ModelInstance* Model(uint32_t i) const { return i < kModels ? models_[i] : nullptr; }
  const std::vector<ViewRecord>& Records() const { return records_; }
  // The record of a view key; null when it has none.
  const ViewRecord* RecordOf(uint32_t viewKey) const;

 private:
  template <class Item>
  bool Load(MapRenderItem*& slot, const std::string& name, uint32_t binding);
  bool LoadViewRecord(ViewRecord& record);
  const std::string& Word(uint32_t k) const;

  ItemFragmentRenderer* renderer_;
  o3dDevice* device_;
  const GalaxyMapResourcesRecord& names_;
  MaterialLookup lookup_;
  ModelLoader modelLoader_;
  ModelInstance* models_[kModels] = {};
  bool modelsLoaded_[kModels] = {};
  MaterialParameterFilter* bindings_[kBindings] = {};
  std::string noDepthLine_;
  MapRenderItem* fullScreen_ = nullptr;
  MapRenderItem* sprites_[3] = {};
  MapRenderItem* densityMap_ = nullptr;
  std::vector<ViewRecord> records_;
  std::map<uint32_t, uint32_t> viewIndex_;
};
