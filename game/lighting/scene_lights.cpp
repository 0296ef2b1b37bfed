/*
 * Mirrors lights that callers hold by shared pointer into entries of the location's lists. A
 * create call takes an entry, stores it in links_ beside a weak reference to the new light and
 * copies the defaults over. Update later copies the lights marked dirty and drops the links whose
 * light has expired.
 */
#include "game/lighting/scene_lights.h"

#include <algorithm>
#include <utility>

#include "game/lighting/location_lights.h"

namespace {

void CopyHead(const SceneLight& light, PointLightHead* entry) {
  for (int i = 0; i < 4; ++i) {
    entry->position[i] = light.position.Lane(i);
    entry->colour[i] = light.colour.Lane(i);
  }
  entry->range = light.parameters[0];
  entry->falloff = light.parameters[1];
  entry->lightFlag = light.pointFlag ? 1 : 0;
}

}  // namespace

void SceneLights::Copy(SceneLight& light, Link& link) {
  if (PointLightEntry* point = link.point.Get()) CopyHead(light, point);
  if (SpotLightEntry* spot = link.spot.Get()) {
    CopyHead(light, spot);
    for (int i = 0; i < 4; ++i) spot->direction[i] = light.direction.Lane(i);
    spot->outerAngle = light.outerCone;
    spot->innerAngle = light.innerCone;
    spot->params.s = light.coneScale;
    spot->params.f = light.baseRange;
    // Runs after both s and f are written, because the range values are derived from them.
    spot->params.UpdateRange();
  }
  light.dirty = 0;
}

SceneLightRef SceneLights::CreatePointLight(bool flag, float value) {
  if (lists_ == nullptr) return nullptr;
  LightHandle<PointLightEntry> entry = lists_->AddPointLight(nullptr);
  if (!entry) return nullptr;
  auto light = std::make_shared<SceneLight>();
  light->pointFlag = flag;
  light->pointValue = value;
  Link& link = links_.emplace_back();
  // Stored as a weak reference: a shared one would keep the light alive here and Update could not
  // see its holders let go.
  link.light = light;
  link.point = std::move(entry);
  Copy(*light, link);
  return light;
}

SceneLightRef SceneLights::CreateSpotLight() {
  if (lists_ == nullptr) return nullptr;
  LightHandle<SpotLightEntry> entry = lists_->AddSpotLight();
  if (!entry) return nullptr;
  auto light = std::make_shared<SceneLight>();
  Link& link = links_.emplace_back();
  link.light = light;
  link.spot = std::move(entry);
  Copy(*light, link);
  return light;
}

void SceneLights::AddModel(ISceneModel* model) {
  if (model != nullptr && std::find(models_.begin(), models_.end(), model) == models_.end()) models_.push_back(model);
}

void SceneLights::Update() {
  // The index stays put after a removal, since the last link moves into the gap and needs its own
  // check. With A, B, C and A expired, C moves to slot 0 and is examined next.
  for (size_t i = 0; i < links_.size();) {
    if (SceneLightRef light = links_[i].light.lock()) {
      if (light->dirty != 0) Copy(*light, links_[i]);
      ++i;
      continue;
    }
    // Nobody holds the light: its entry goes in the next purge.
    if (i + 1 != links_.size()) links_[i] = std::move(links_.back());
    links_.pop_back();
  }
}

void SceneLights::Clear() {
  // Lights still held by their makers survive this, but later changes to them reach no entry.
  links_.clear();
  models_.clear();
}
