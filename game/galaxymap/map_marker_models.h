// The map's three marker-list models (the plane markers of ordinary stars,
// those of listed stars and the jump-range marks), models of the map's
// package "GalaxyMapResources" found in its data unit's scope as
// "<name>:mdl2". Each is held as what the instanced model batch reads of a
// model (omModelLods): its record is the table a batch begins with, every
// level of the record is a level of detail, used at any distance (the
// records carry no switch distances), and its drawing data is there once
// the part of every level holds its index and vertex buffers (never
// headless, where models load without buffers).
//
// Threads: the renderer's start checks and view drawing. Bad input: a name
// the scope does not hold leaves its list without a model (its markers are
// not drawn).
#pragma once

#include <cstdint>

#include "engine/models/instanced_model_batch.h"
#include "src/core/resource/resource_ref.h"

class ResourceObject;
struct omModel2Model;

class MapMarkerModel final : public omModelLods {
 public:
  explicit MapMarkerModel(const omModel2Model* record = nullptr) : record_(record) {}
  uint32_t LodCount() const override;
  float LodSwitchDistance(uint32_t lod) const override;
  bool HasRenderData() const override;
  const void* LodTable() const override { return record_; }
  const omModel2Model* Record() const { return record_; }

 private:
  const omModel2Model* record_;
};

class MapMarkerModels {
 public:
  static constexpr uint32_t kLists = 3;
  static constexpr const char* kNames[kLists] = {"MapPlaneMarker", "MapListedMarker", "MapJumpRangeMark"};

  // Takes the models the scope holds (they stay loaded while held); the
  // lists whose model is missing get none. Loading again replaces them.
  void Load(ResourceObject* scope);
  void Release();
  // The model of a list; null when it has none.
  const omModelLods* Model(uint32_t list) const;

 private:
  ResourceRef refs_[kLists];
  MapMarkerModel models_[kLists];
  bool found_[kLists] = {false, false, false};
};
