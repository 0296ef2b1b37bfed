/*
 * Keeps what the location's users hand over in plain lists and answers the parameter block from
 * its own array. Each setter or register call also adds its kind to one shared call list, so the
 * order across kinds can be read back.
 */
#include "game/lighting/standin_location_lighting.h"

#include <algorithm>

StandInLocationLighting::StandInLocationLighting(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The header gives block_ no initial value, so this must run before the colour words are set.
  for (float& word : block_) word = 0.0f;
  // White star light until a scene writes its colour.
  block_[kStarColourWord] = block_[kStarColourWord + 1] = block_[kStarColourWord + 2] = 1.0f;
}

// Only the maps are counted references; fields and models are borrowed pointers.
StandInLocationLighting::~StandInLocationLighting() {
  if (map_ != nullptr) map_->Release();
  if (secondaryMap_ != nullptr) secondaryMap_->Release();
}

void StandInLocationLighting::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationLighting>(registry, this, clearing);
  RegisterInterface<ISceneLightingBlock>(registry, this, clearing);
}

void StandInLocationLighting::RegisterFieldRenderer(DustMoteFieldRecord* field) {
  fields_.push_back(field);
  calls_.push_back("field");
}

void StandInLocationLighting::SetEnvironmentMap(EnvironmentMap* map) {
  // The new map is referenced before the old one is released, so setting the same map again cannot
  // drop its last reference.
  if (map != nullptr) map->AddRef();
  if (map_ != nullptr) map_->Release();
  map_ = map;
  calls_.push_back("environment map");
}

void StandInLocationLighting::SetSecondaryEnvironmentMap(EnvironmentMap* map) {
  if (map != nullptr) map->AddRef();
  if (secondaryMap_ != nullptr) secondaryMap_->Release();
  secondaryMap_ = map;
  calls_.push_back("secondary environment map");
}

void StandInLocationLighting::RegisterModelInstance(ModelInstance* instance) {
  // Null and repeats leave both lists untouched, calls_ included.
  if (instance == nullptr || std::find(models_.begin(), models_.end(), instance) != models_.end()) return;
  models_.push_back(instance);
  calls_.push_back("model instance");
}

void StandInLocationLighting::UnregisterModelInstance(ModelInstance* instance) {
  models_.erase(std::remove(models_.begin(), models_.end(), instance), models_.end());
}
