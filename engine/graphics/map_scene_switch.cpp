/*
 * Keeps what the galaxy map asks for until the graphics manager picks it up: a render of the main
 * view, the map mode and a final-pass value. Effect parameters are passed straight on instead, and
 * visibility is answered at once from the bound camera.
 */
#include "engine/graphics/map_scene_switch.h"

#include <cmath>

#include "engine/graphics/global_shader_params.h"
#include "engine/graphics/graphics_view_record.h"
#include "engine/graphics/named_target_map.h"
#include "engine/renderer/fragment_scene.h"

void MapSceneSwitch::SetEffectParameter(const char* name, float value) {
  if (globals_ != nullptr) globals_->SetFloat(name, value);
}

bool MapSceneSwitch::RenderMainViewInto(const char* target, float scale, uint32_t flags, bool viewFlag) {
  o3dTexture* texture = targets_ != nullptr && target != nullptr ? targets_->Find(target) : nullptr;
  if (texture == nullptr) return false;
  // One request is held at a time: a later one replaces it, while an unknown target leaves the
  // waiting one in place.
  request_ = RenderRequest{texture, scale, flags, viewFlag};
  return true;
}

MapSceneSwitch::RenderRequest MapSceneSwitch::TakeRequest() {
  const RenderRequest taken = request_;
  request_ = RenderRequest();
  return taken;
}

bool MapSceneSwitch::IsVisibleFrom(const oVector4& eye, const oVector4& direction, const oVector4& point) const {
  const oVector4 offset(point.x() - eye.x(), point.y() - eye.y(), point.z() - eye.z(), 0.0f);
  const float ahead = offset.x() * direction.x() + offset.y() * direction.y() + offset.z() * direction.z();
  // A point at the eye itself gives 0 and counts as not visible.
  if (!std::isfinite(ahead) || !(ahead > 0.0f)) return false;
  if (camera_ == nullptr) return true;
  // Inside the main camera's view volume: in front of it and within its
  // clip box (depth from the near to the far plane).
  const oVector4 position(point.x(), point.y(), point.z(), 1.0f);
  const oVector4 clip = camera_->projection.TransformVector4(camera_->view.TransformVector4(position));
  const float w = clip.w();
  if (!(w > 0.0f)) return false;
  // For w = 4, a point at clip (3, -2, 1) is seen and one at (5, 0, 1) is not.
  return std::fabs(clip.x()) <= w && std::fabs(clip.y()) <= w && clip.z() >= 0.0f && clip.z() <= w;
}

void MapSceneSwitch::ApplyTo(FragmentScene* scene) const {
  if (scene == nullptr) return;
  if (mapMode_) {
    scene->flags |= FragmentScene::kGalaxyMap;
  } else {
    scene->flags &= ~FragmentScene::kGalaxyMap;
  }
}
