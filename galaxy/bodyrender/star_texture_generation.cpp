/*
 * Chooses one star per round, the nearest bright one in front of the named view, and runs the
 * particle sets for it. Between two Simulate calls the SelectStar calls compete; Simulate steps
 * the sets for the winner, clears active_ to open the next round and raises submit_, which Submit
 * uses up when it hands the sets to the pass. The selected position, frame and up vector outlast
 * the round, so Simulate still writes them when no star was chosen.
 */
#include "galaxy/bodyrender/star_texture_generation.h"

#include <cmath>

#include "engine/graphics/normal_map_filter.h"
#include "galaxy/bodyrender/render_services.h"

StarTextureGeneration::StarTextureGeneration() : viewName_(kMainView) {}

StarTextureGeneration::~StarTextureGeneration() = default;

void StarTextureGeneration::PushViewName(const char* name) {
  savedViewNames_.push_back(viewName_);
  viewName_ = oStringA(name);
}

void StarTextureGeneration::PopViewName() {
  // A pop without a matching push leaves the current name in place.
  if (savedViewNames_.empty()) return;
  viewName_ = savedViewNames_.back();
  savedViewNames_.pop_back();
}

void StarTextureGeneration::ResetViewNames() {
  viewName_ = oStringA(kMainView);
  savedViewNames_.clear();
}

void StarTextureGeneration::SelectStar(uint32_t key, const oVector4& position, const float* brightness,
                                       const oMatrix44& frame, const oVector4& billboardUp) {
  oMatrix44 camera;
  if (views_ == nullptr || viewName_.Text() == nullptr || !views_->GetViewTransform(viewName_.Text(), &camera)) {
    return;
  }
  const float d[3] = {position.Lane(0) - camera.translation.Lane(0), position.Lane(1) - camera.translation.Lane(1),
                      position.Lane(2) - camera.translation.Lane(2)};
  const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const oVector4& forward = camera.rows[2];
  const float facing =
      (d[0] * forward.Lane(0) + d[1] * forward.Lane(1) + d[2] * forward.Lane(2)) / distance;  // NaN at the camera
  // The tests are negated so that NaN is refused too; facing <= 0 would be false for NaN and let
  // the star through.
  if (!(facing > 0.0f) || brightness == nullptr || !(*brightness > kMinimumBrightness)) return;
  // bestDistance_ counts only while active_ is set, so the first accepted star of a round wins
  // over any old distance. Stars at 50, 80 and 30 select 50, keep it, then take 30; a tie keeps
  // the earlier one.
  if (active_ && !(distance < bestDistance_)) return;
  if (FlowMapEntry* entry = Find(key)) currentFlowMap_ = entry->map.get();
  bestDistance_ = distance;
  selectedPosition_ = position;
  selectedFrame_ = frame;
  selectedUp_ = billboardUp;
  active_ = true;
}

StarTextureGeneration::FlowMapEntry* StarTextureGeneration::Find(uint32_t key) {
  for (FlowMapEntry& entry : flowMaps_) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

void StarTextureGeneration::AddFlowMap(uint32_t key, o3dTexture* flow, o3dTexture* weight) {
  if (flow == nullptr || Find(key) != nullptr) return;
  AddFlowMap(key, FlowMap::FromTextures(flow, weight));
}

void StarTextureGeneration::AddFlowMap(uint32_t key, FlowMap map) {
  if (Find(key) != nullptr) return;
  // Each map has its own allocation, so currentFlowMap_ stays valid when the vector grows or moves
  // its entries.
  flowMaps_.push_back({key, std::make_unique<FlowMap>(std::move(map))});
}

void StarTextureGeneration::RemoveFlowMap(uint32_t key) {
  for (auto it = flowMaps_.begin(); it != flowMaps_.end(); ++it) {
    if (it->key != key) continue;
    if (currentFlowMap_ == it->map.get()) currentFlowMap_ = nullptr;
    // The sets hold the current map only between their flow-map call and
    // their update, both inside Simulate.
    flowMaps_.erase(it);
    return;
  }
}

void StarTextureGeneration::CreateParticleSets(const star_texgen::Config& config) {
  // Sets are made once; a further call does nothing until Teardown has emptied the list.
  if (!sets_.empty()) return;
  for (const star_texgen::ParticleSetEntry& entry : config.sets) {
    sets_.push_back(std::make_unique<StarParticleSim>(entry.settings));
    setNames_.push_back(
        oStringA::FromFormat("StarTexGenParticles_%s", entry.name.Text() != nullptr ? entry.name.Text() : ""));
  }
}

void StarTextureGeneration::Simulate(float dt, const StarTextureTargets& targets) {
  if (targets.filter != nullptr) targets.filter->SetEnabled(active_);
  if (targets.globals != nullptr) {
    const bool burn = active_ && targets.filter != nullptr && targets.filter->GetTexture(0) != nullptr;
    targets.globals->SetBurnTextureAvailable(burn ? 1.0f : 0.0f);
  }
  if (active_) {
    for (const std::unique_ptr<StarParticleSim>& set : sets_) {
      set->SetFlowMap(currentFlowMap_);
      set->Update(dt);
    }
    // Cleared only after the filter, the burn flag and the sets have used it.
    active_ = false;
    submit_ = true;
  }
  oMatrix44 camera;
  const IViewService* views = targets.views != nullptr ? targets.views : views_;
  if (views != nullptr && viewName_.Text() != nullptr && views->GetViewTransform(viewName_.Text(), &camera)) {
    if (targets.globals != nullptr) {
      targets.globals->SetCameraPosition(camera.translation);
      targets.globals->SetStarPosition(selectedPosition_);
      targets.globals->SetBillboardUp(selectedUp_);
    }
    if (targets.pass != nullptr) targets.pass->SetWorldRows(selectedFrame_);
  }
}

void StarTextureGeneration::Submit(uint32_t passFlags, IStarTexturePass* pass) {
  if ((passFlags & kStarTexturePassFlags) != kStarTexturePassFlags || pass == nullptr) return;
  // The items go even when nothing new was simulated, so the pass does not keep those of an
  // earlier submission.
  pass->ClearItems();
  if (!submit_) return;
  for (const std::unique_ptr<StarParticleSim>& set : sets_) pass->AddItem(set.get());
  submit_ = false;
}

void StarTextureGeneration::Teardown(const StarTextureTargets& targets) {
  // The pass was given raw pointers to the sets, so it must drop them before the sets are
  // destroyed.
  if (targets.pass != nullptr) targets.pass->ClearItems();
  sets_.clear();
  setNames_.clear();
  currentFlowMap_ = nullptr;
  flowMaps_.clear();
  active_ = false;
  submit_ = false;
  if (targets.filter != nullptr) targets.filter->SetEnabled(false);
}
