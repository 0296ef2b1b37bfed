/*
 * Turns a dust-mote record into a drawable field and keeps the two in step. The constructor sets
 * up the colour source and its parameter sets, MakeField builds the field over them, Update copies
 * the record across, and SubmitTo queues the result with the field's own renderer. The record is
 * held by plain pointer, so it must stay valid for as long as MakeField or Update may run. Colour
 * and parameters live apart from the field, so MakeField can follow ReleaseField without setting
 * them up again.
 */
#include "game/graphics/in_flight_scene_lighting.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/material_instance.h"
#include "engine/startup_resources/rendering_service.h"
#include "src/core/text/symbol.h"

namespace {

MaterialParamVector ColourOf(const DustMoteFieldRecord& record) {
  return MaterialParamVector{{record.colour[0], record.colour[1], record.colour[2], 0.0f}};
}

// Callers filter NaN out first, because std::clamp would pass it straight through; 1.7 gives 1 and
// -0.2 gives 0.
float AlphaOf(float density) { return std::clamp(density, 0.0f, 1.0f); }

}  // namespace

InFlightSceneLighting::InFlightSceneLighting(DustMoteFieldRecord* record)
    : record_(record),
      colour_(new DustMoteColourParams(ColourOf(*record), AlphaOf(std::isnan(record->density) ? 1.0f : record->density),
                                       kMaterialName)) {
  colour_->Contribute(parameters_);
  parameters_.CompileAll();
}

InFlightSceneLighting::~InFlightSceneLighting() {
  ReleaseField();
  // The sets count the source's value records: they go first.
  parameters_.ClearAll();
  colour_->Release();
}

MaterialParamSet* InFlightSceneLighting::MaterialSet() const {
  return parameters_.Find(oSymbol(oStringA(kMaterialName)));
}

bool InFlightSceneLighting::MakeField(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material,
                                      o3dDevice* device, LightingEnvironment* environment) {
  if (field_ != nullptr) return true;
  if (renderer == nullptr || renderer->itemManager == nullptr || material.Data() == nullptr) return false;
  field_ = std::make_unique<DustMoteFieldInstance>(renderer, material, device, kMotes, kAtlasCells);
  // The instance of the material with the colour source's values over it.
  MaterialParamSet* set = MaterialSet();
  MaterialInstance* instance =
      renderer->itemManager->GetMaterialInstance(material, nullptr, set != nullptr ? set->Overrides() : nullptr, 0, 0);
  // The field may already hold an instance; its reference is given up before the pointer is
  // overwritten.
  if (field_->materialInstance != nullptr) field_->materialInstance->Release();
  field_->materialInstance = instance;
  field_->SetLightingEnvironment(environment);
  TakeSettings();
  field_->RequestRebuild();
  return true;
}

void InFlightSceneLighting::TakeSettings() {
  const float size = record_->size;
  // NaN fails the first comparison and infinity the second test, so either leaves the range alone.
  // A size of 4 gives motes from 2 to 4.
  if (field_ != nullptr && size > 0.0f && std::isfinite(size)) {
    field_->sizeMaximum = size;
    field_->sizeMinimum = 0.5f * size;
  }
}

void InFlightSceneLighting::Update(uint64_t frame) {
  // updatedFrame_ starts at 0, so updated_ is what lets a first call with frame 0 through.
  if (updated_ && frame == updatedFrame_) return;
  updated_ = true;
  updatedFrame_ = frame;
  const DustMoteFieldRecord& r = *record_;
  if (!std::isnan(r.colour[0]) && !std::isnan(r.colour[1]) && !std::isnan(r.colour[2])) {
    colour_->SetColour(ColourOf(r));
  }
  if (!std::isnan(r.density)) colour_->SetAlpha(AlphaOf(r.density));
  parameters_.SyncAll();
  // Returning here leaves a pending rebuild request set in the record until there is a field to
  // take it.
  if (field_ == nullptr) return;
  if (record_->rebuildRequested) {
    record_->rebuildRequested = false;
    TakeSettings();
    field_->RequestRebuild();
  }
  for (int i = 0; i < 3; ++i) field_->relativeDirection[i] = r.direction[i];
  field_->relativeSpeed = r.speed[0];
  field_->visible = r.fieldCreated;
  field_->SetCentre(oVector4(r.position[0], r.position[1], r.position[2], 1.0f));
  field_->x = r.position[0];
  field_->y = r.position[1];
  field_->z = r.position[2];
  // The distance from the centre of a cube to its corner: a half extent of 10 gives about 17.3, so
  // the sphere encloses the whole cube.
  field_->radius = field_->HalfExtent() * std::sqrt(3.0f);
}

void InFlightSceneLighting::SubmitTo(FragmentScene* scene) const {
  if (field_ == nullptr || scene == nullptr || field_->renderer == nullptr) return;
  field_->renderer->Submit(scene, field_.get(), 0xFFFFFFFFu);
}

void InFlightSceneLighting::ReleaseField() { field_.reset(); }
