/*
 * Keeps cloud trails from their creation to the end of their fade. CreateCloudTrail builds a trail
 * around an effect shared by parameter address and lists its handle in an active row. DetachTrail
 * then destroys it or moves it to the detached row, where FramePass destroys it once it has
 * shrunk. ScenePass submits both lists, and the row switches reach the trails through their
 * enabled flag. Initialise subscribes to the setting, whose deliveries use the same setters, and
 * Shutdown finishes only when no active handle is left.
 */
#include "game/effects/trail_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/render_feature_set.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"

TrailRenderer::TrailRenderer(TrailFragmentRenderer* fragments, ICloudTrailKit* kit)
    : fragments_(fragments), kit_(kit) {}

// Leaves the setting's target list so that no later delivery reaches a dead object. Trails are not
// destroyed here; that is Shutdown's work.
TrailRenderer::~TrailRenderer() {
  if (feature_ != nullptr) {
    auto& targets = feature_->targets;
    targets.erase(std::remove(targets.begin(), targets.end(), static_cast<ITrailTarget*>(this)), targets.end());
  }
}

bool TrailRenderer::SetFragments(TrailFragmentRenderer* fragments) {
  // Destroy unregisters each trail through fragments_, so the pointer must not be exchanged while
  // a handle registered with the previous renderer is still listed.
  for (uint32_t row = 0; row < kRows; ++row) {
    if (!active_[row].empty() || !detached_[row].empty()) return false;
  }
  fragments_ = fragments;
  return true;
}

void TrailRenderer::Unbind() {
  // Cleared before the loop below, so that Destroy deletes each registration itself instead of
  // calling a fragment renderer that has gone.
  fragments_ = nullptr;
  feature_ = nullptr;
  initialised_ = false;
  // The detached trails go; the active ones stay with the owners that hold
  // their handles (undrawn) until they are detached.
  for (uint32_t row = 1; row < kRows; ++row) {
    std::vector<TrailHandle*> handles;
    handles.swap(detached_[row]);
    for (TrailHandle* handle : handles) Destroy(handle);
  }
}

void TrailRenderer::Initialise(TrailsFeature* feature) {
  initialised_ = true;
  if (feature == nullptr) {
    // Nothing to follow: every row shown, scale 1, four steps and one level
    // of detail that updates every second frame at any distance.
    for (uint32_t row = 0; row < kRows; ++row) SetRowEnabled(row, true);
    SetLifetimeScale(1.0f);
    SetRayMarchSteps(4);
    SetDistanceLevels({TrailDistanceLevel{}});
    ObjectLogFormat(1, "TrailRenderer: no \"Trails\" setting; every row is shown with the default quality");
    return;
  }
  feature_ = feature;
  auto& targets = feature->targets;
  if (std::find(targets.begin(), targets.end(), static_cast<ITrailTarget*>(this)) == targets.end()) {
    targets.push_back(this);
  }
  // A new listener gets the current level at once.
  if (const TrailsLevel* level = feature->Current()) {
    const bool switches[kRows] = {level->enableStarTrails, level->enableEngineTrails, level->enableWeaponTrails,
                                  level->enableHyperspaceTrails};
    for (uint32_t row = 0; row < kRows; ++row) SetRowEnabled(row, switches[row]);
    SetLifetimeScale(level->lifetimeMultiplier);
    SetRayMarchSteps(level->rayMarchSteps);
    SetDistanceLevels(level->distances);
  }
}

void TrailRenderer::AddHandle(TrailHandle* handle) {
  if (handle == nullptr || handle->row >= kRows) return;
  handle->trail->enabled = rows_[handle->row];
  active_[handle->row].push_back(handle);
}

// Only forgets the handle; the trail stays alive with its owner. The last entry fills the gap, so
// row order is not kept: removing b from a, b, c, d leaves a, d, c.
void TrailRenderer::RemoveHandle(TrailHandle* handle) {
  if (handle == nullptr || handle->row >= kRows) return;
  std::vector<TrailHandle*>& list = active_[handle->row];
  auto it = std::find(list.begin(), list.end(), handle);
  if (it == list.end()) return;
  *it = list.back();
  list.pop_back();
}

TrailHandle* TrailRenderer::CreateCloudTrail(uint32_t row, const void* params, bool variant) {
  if (fragments_ == nullptr || kit_ == nullptr || row >= kRows) return nullptr;
  CloudEffectEntry* entry = nullptr;
  // Records are matched by address, not by content: two equal records at different addresses get
  // two effects. An address must not be reused for other data while its effect lives.
  for (CloudEffectEntry& e : effects_) {
    if (e.params == params) entry = &e;
  }
  if (entry == nullptr) {
    effects_.push_back(CloudEffectEntry{params, kit_->CreateEffect(), {}});
    entry = &effects_.back();
    kit_->ApplyEffectParams(entry->effect, params, rayMarchSteps_);
  }
  TrailPath* path = new TrailPath();
  ITrailObject* trail = kit_->CreateTrail();
  ITrailGeometry* geometry = kit_->CreateGeometry(trail);
  RegisteredTrail* registered = fragments_->RegisterTrail(entry->effect, path, trail, geometry);
  TrailHandle* handle = new TrailHandle{registered, row};
  // The lifetime scale is applied here alone, so a later SetLifetimeScale affects new trails and
  // leaves existing ones as they are.
  kit_->ApplyTrailParams(trail, variant, params, lifetimeScale_);
  entry->handles.push_back(handle);
  active_[row].push_back(handle);
  // Row 0 alone never obtains the material: a star row trail is drawn only
  // when another row shares its effect.
  if (row != 0) kit_->ObtainMaterial(entry->effect);
  registered->enabled = rows_[row];
  return handle;
}

// The caller must already have taken the handle out of its row, since only the effect entries are
// searched here. The handle is deleted, so no pointer to it may be used afterwards.
void TrailRenderer::Destroy(TrailHandle* handle) {
  RegisteredTrail* registered = handle->trail;
  ITrailEffect* effect = registered->effect;
  ITrailEffect* emptied = nullptr;
  for (size_t i = 0; i < effects_.size(); ++i) {
    std::vector<TrailHandle*>& handles = effects_[i].handles;
    auto it = std::find(handles.begin(), handles.end(), handle);
    if (it == handles.end()) continue;
    *it = handles.back();
    handles.pop_back();
    // The last trail of a record takes the effect with it. The effect is only noted here and
    // destroyed at the very end, after the trail that was registered with it.
    if (handles.empty()) {
      emptied = effects_[i].effect;
      effects_.erase(effects_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    break;
  }
  // Copied out first, because registered must not be read after either branch below.
  ITrailObject* trail = registered->trail;
  ITrailGeometry* geometry = registered->geometry;
  TrailPath* path = registered->path;
  if (fragments_ != nullptr) {
    fragments_->UnregisterTrail(registered);
  } else {
    delete registered;  // its fragment renderer has gone already
  }
  kit_->DestroyTrail(trail, geometry, path);
  delete handle;
  if (emptied != nullptr) kit_->DestroyEffect(effect);
}

// Ends the owner's use of the handle. With fade the trail is still submitted by ScenePass until
// FramePass destroys it; a handle that is not in its active row is ignored.
void TrailRenderer::DetachTrail(TrailHandle* handle, bool fade) {
  if (handle == nullptr || handle->row >= kRows) return;
  std::vector<TrailHandle*>& list = active_[handle->row];
  auto it = std::find(list.begin(), list.end(), handle);
  if (it == list.end()) return;
  list.erase(it);
  if (!fade) {
    Destroy(handle);
    return;
  }
  handle->trail->trail->Stop();
  detached_[handle->row].push_back(handle);
}

void TrailRenderer::DestroyAllTrails() {
  for (std::vector<TrailHandle*>* arrays : {active_, detached_}) {
    for (uint32_t row = 1; row < kRows; ++row) {
      std::vector<TrailHandle*> handles;
      handles.swap(arrays[row]);
      for (TrailHandle* handle : handles) Destroy(handle);
    }
  }
}

void TrailRenderer::SetRowEnabled(uint32_t row, bool on) {
  // A repeated delivery of the same value must stop here; going on would reset every trail of a
  // row that is already shown.
  if (row >= kRows || (rows_[row] != 0) == on) return;
  rows_[row] = on ? 1 : 0;
  for (std::vector<TrailHandle*>* arrays : {active_, detached_}) {
    for (TrailHandle* handle : arrays[row]) {
      handle->trail->enabled = rows_[row];
      // A row shown again starts with empty trails.
      if (on) handle->trail->trail->Reset();
    }
  }
}

void TrailRenderer::SetLifetimeScale(float scale) {
  // The negated comparison sends NaN to 0 as well: NaN and -2 give 0, 0.4 stays 0.4 and 1.7 gives
  // 1.
  if (!(scale > 0.0f)) {
    lifetimeScale_ = 0.0f;
  } else if (!(scale < 1.0f)) {
    lifetimeScale_ = 1.0f;
  } else {
    lifetimeScale_ = scale;
  }
}

void TrailRenderer::SetRayMarchSteps(int32_t steps) {
  rayMarchSteps_ = steps;
  if (kit_ == nullptr) return;
  for (CloudEffectEntry& e : effects_) kit_->SetRayMarchSteps(e.effect, steps);
}

void TrailRenderer::SetLodTable(const std::vector<TrailLodStep>& table) {
  // The table is not stored. One set without a fragment renderer is dropped, and a renderer bound
  // later gets its table from the next delivery.
  if (fragments_ != nullptr) fragments_->SetLodTable(table);
}

void TrailRenderer::SetDistanceLevels(const std::vector<TrailDistanceLevel>& levels) {
  std::vector<TrailLodStep> table;
  table.reserve(levels.size());
  for (const TrailDistanceLevel& level : levels) {
    TrailLodStep step;
    step.distance = std::max(level.distance, TrailDistanceLevel::kMinimumDistance);
    step.divisor = static_cast<uint32_t>(
        std::clamp(level.updateRateRcp, TrailDistanceLevel::kMinimumRate, TrailDistanceLevel::kMaximumRate));
    table.push_back(step);
  }
  SetLodTable(table);
}

void TrailRenderer::FramePass(float dt, const float* camera) {
  if (fragments_ != nullptr) fragments_->SetFrameTime(dt);
  for (uint32_t row = 0; row < kRows; ++row) {
    std::vector<TrailHandle*>& list = detached_[row];
    // The index stays put after an erase because the next handle slides into its place: if a and b
    // of a, b, c have faded, both go at index 0 and c is looked at next.
    for (size_t i = 0; i < list.size();) {
      if (list[i]->trail->trail->SegmentCount() <= 1) {
        TrailHandle* handle = list[i];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        Destroy(handle);
      } else {
        ++i;
      }
    }
  }
  // Tested only after the clean-up, so faded trails go even in frames without a main view.
  if (camera == nullptr) return;
  for (std::vector<TrailHandle*>* arrays : {active_, detached_}) {
    for (uint32_t row = 1; row < kRows; ++row) {
      for (TrailHandle* handle : arrays[row]) handle->trail->trail->SetCamera(camera);
    }
  }
}

void TrailRenderer::ScenePass(TrailScene* scene, bool accepted, const uint8_t* filter) {
  if (fragments_ == nullptr || scene == nullptr || !scene->active || !accepted) return;
  for (std::vector<TrailHandle*>* arrays : {active_, detached_}) {
    for (uint32_t row = 0; row < kRows; ++row) {
      // A filter of {1, 0} submits rows 1 to 3 and skips the star row. The row switches are not
      // tested here.
      if (filter != nullptr && !(row == 0 ? filter[1] : filter[0])) continue;
      for (TrailHandle* handle : arrays[row]) fragments_->SubmitToScene(scene, handle->trail);
    }
  }
}

void TrailRenderer::TransformPass(const float rows[16]) {
  std::copy(rows, rows + 16, transform_);
  transformPending_ = true;
}

void TrailRenderer::TransformApplyPass() {
  if (!transformPending_) return;
  for (std::vector<TrailHandle*>* arrays : {active_, detached_}) {
    for (uint32_t row = 0; row < kRows; ++row) {
      for (TrailHandle* handle : arrays[row]) handle->trail->trail->ApplyTransform(transform_);
    }
  }
  // One stored matrix moves the trails once. A second TransformPass before this point replaces the
  // first matrix; the two are not combined.
  transformPending_ = false;
}

// Meant to be called again until it succeeds. While any row, row 0 included, has an active handle,
// it reports the first such row, for example "m_registeredTrails[2]", and changes nothing else.
bool TrailRenderer::Shutdown(ReadinessReporter& reporter) {
  for (uint32_t row = 0; row < kRows; ++row) {
    if (!active_[row].empty()) {
      return reporter.AppendArrayWait(oStringA::FromFormat("m_registeredTrails[%d]", static_cast<int>(row)).Text(),
                                      active_[row]);
    }
  }
  DestroyAllTrails();
  if (feature_ != nullptr) {
    auto& targets = feature_->targets;
    targets.erase(std::remove(targets.begin(), targets.end(), static_cast<ITrailTarget*>(this)), targets.end());
    feature_ = nullptr;
  }
  return true;
}
