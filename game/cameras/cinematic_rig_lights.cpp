/*
 * Builds three sets of scene lights from lighting data and keeps them on named points of a pose.
 * Apply fills one map per kind, keyed by point name, so a point can carry one light of each kind
 * at once. Each frame MarkPoints has to run before the pose is evaluated and Follow after it,
 * because Follow reads the world transforms of the points that were marked.
 */
#include "game/cameras/cinematic_rig_lights.h"

#include "game/interfaces/skeleton_pose.h"

namespace {

bool OnRig(const ISkeletonPose& pose, const char* point) {
  return point != nullptr && pose.FindPoint(point) != ISkeletonPose::kNoPoint;
}

// The point's world transform, and whether the rig has the point.
bool PointFrame(const ISkeletonPose& pose, const oStringA& point, oMatrix44* frame) {
  // On false the frame is left untouched, so callers that reuse one matrix must test the result or
  // they would place a light with the previous point's transform.
  const uint8_t index = pose.FindPoint(point.Text());
  if (index == ISkeletonPose::kNoPoint) return false;
  pose.PointWorldTransform(index, frame);
  return true;
}

}  // namespace

void CinematicRigLights::Apply(const CinematicLighting& lighting, const ISkeletonPose& pose, ILightService* service) {
  if (service == nullptr) return;
  // Points are checked before the service is asked, so a skipped entry creates nothing. Storing
  // comes last: when creation fails, a light already held on that point stays. Lights from an
  // earlier call also stay unless the same kind and point comes up again.
  for (const DescribedLightEntry& entry : lighting.described) {
    if (!OnRig(pose, entry.point)) continue;
    SceneLightRef light = service->CreateLight(entry.description);
    if (!light) continue;
    light->parameters[0] = entry.firstParameter;
    light->parameters[1] = entry.secondParameter;
    light->flags[0] = 0;
    light->dirty = 1;
    described_[oStringA(entry.point)] = std::move(light);
  }
  for (const CinematicPointLightEntry& entry : lighting.points) {
    if (!OnRig(pose, entry.point)) continue;
    SceneLightRef light = service->CreatePointLight(entry.flag, kPointLightValue);
    if (!light) continue;
    light->colour = entry.colour;
    light->dirty = 1;
    points_[oStringA(entry.point)] = std::move(light);
  }
  for (const CinematicSpotLightEntry& entry : lighting.spots) {
    if (!OnRig(pose, entry.point)) continue;
    SceneLightRef light = service->CreateSpotLight();
    if (!light) continue;
    light->colour = entry.colour;
    light->parameters[0] = entry.parameter;
    light->outerCone = entry.coneAngle;
    light->coneScale = entry.coneScale;
    light->UpdateRange();
    light->baseRange = entry.baseRange;
    light->UpdateRange();
    light->mode = SceneLight::kSpotMode;
    light->parameters[1] = entry.secondParameter;
    light->flags[0] = light->flags[1] = 0;
    light->dirty = 1;
    spots_[oStringA(entry.point)] = std::move(light);
  }
}

void CinematicRigLights::MarkPoints(ISkeletonPose& pose) const {
  for (const Lights* lights : {&described_, &points_, &spots_}) {
    for (const auto& [point, light] : *lights) {
      const uint8_t index = pose.FindPoint(point.Text());
      if (index != ISkeletonPose::kNoPoint) pose.MarkPoint(index);
    }
  }
}

void CinematicRigLights::Follow(const ISkeletonPose& pose) const {
  oMatrix44 frame;
  for (const auto& [point, light] : described_) {
    if (PointFrame(pose, point, &frame)) light->position = frame.translation;
  }
  for (const auto& [point, light] : points_) {
    if (!PointFrame(pose, point, &frame)) continue;
    light->position = frame.translation;
    light->direction = frame.rows[2];
  }
  for (const auto& [point, light] : spots_) {
    if (!PointFrame(pose, point, &frame)) continue;
    light->position = frame.translation;
    // Row 2 of the frame is the point's z axis in world space.
    light->direction = frame.rows[2];
    light->dirty = 1;
  }
}

void CinematicRigLights::Clear() {
  described_.clear();
  points_.clear();
  spots_.clear();
}
