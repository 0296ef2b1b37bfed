/*
 * Copies camera records and carries one over to a view's render camera, reading the record without
 * changing it.
 */
#include "game/interfaces/camera_stack.h"

#include "engine/renderer/render_camera.h"
#include "src/core/maths/render_transform.h"

bool CameraSettings::Assign(const CameraSettings& other) {
  // Self-assignment succeeds at once, so the weights are never assigned from themselves.
  if (&other == this) return true;
  fieldOfView = other.fieldOfView;
  nearDistance = other.nearDistance;
  farDistance = other.farDistance;
  firstFlag = other.firstFlag;
  secondFlag = other.secondFlag;
  transform = other.transform;
  secondTransform = other.secondTransform;
  thirdTransform = other.thirdTransform;
  mapView = other.mapView;
  // Only this step can fail, so it comes last, when the plain fields are already in place.
  return objectWeights.Assign(other.objectWeights);
}

uint32_t MapCameraOntoRenderCamera(const CameraSettings& camera, float fieldOfView, float aspect, RenderCamera* out) {
  out->fieldOfView = fieldOfView;
  out->nearDistance = camera.nearDistance;
  out->farDistance = camera.farDistance;
  out->aspectRatio = aspect;
  if (out->projectionKind != RenderCamera::kCustomRebuiltDepth) {
    out->projectionKind = camera.firstFlag != 0 ? RenderCamera::kInfinitePerspective : RenderCamera::kPerspective;
  }
  maths::RenderTransform source;
  for (int r = 0; r < 4; ++r) camera.transform.Row(r).Store(source.rows[r]);
  maths::RenderTransform frame;
  frame.SetOrthonormalFrom(source);
  for (int r = 0; r < 4; ++r) out->transform.Row(r) = oVector4::Load(frame.rows[r]);
  out->dirty = RenderCamera::kDirtyAll;
  // The answer follows the flag alone, even when the projection kind was kept above: a camera at
  // kCustomRebuiltDepth with firstFlag 0 keeps that kind and still answers
  // kCameraDepthCompareClear, 6.
  return camera.firstFlag != 0 ? kCameraDepthCompareSet : kCameraDepthCompareClear;
}
