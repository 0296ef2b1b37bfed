/*
 * Turns one camera into two by copying it into each eye, then overwriting only the position and
 * the projection, so whatever else was copied stays common to both. The eyes' windows are mirror
 * images of each other, which is why one near-plane shift serves both with opposite signs. A
 * separation of zero leaves both eyes at the camera's own position with a centred window.
 */
#include "engine/renderer/stereo_eye_cameras.h"

#include <cmath>

#include "engine/renderer/render_camera.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/platform/engine_assert.h"

namespace {

// Stores the eye's window as a custom projection whose depth terms are
// rebuilt from near and far.
void SetEyeProjection(RenderCamera* eye, float l, float r, float b, float t) {
  MakePerspectiveOffCentre(&eye->customProjection, l, r, b, t, eye->nearDistance, eye->farDistance,
                           eye->infiniteFar != 0, false);
  eye->projectionKind = RenderCamera::kCustomRebuiltDepth;
  // An infinite far distance leaves no far plane to test, so five planes bound the frustum instead
  // of six.
  eye->frustum.planeCount = eye->infiniteFar != 0 ? 5 : 6;
  eye->dirty |= RenderCamera::kDirtyFrustum | RenderCamera::kDirtyProjection | RenderCamera::kDirtyViewProjection;
}

}  // namespace

void MakeStereoEyeCameras(float separation, float convergenceDistance, const RenderCamera& camera,
                          RenderCamera* leftEye, RenderCamera* rightEye) {
  ENGINE_ASSERT(leftEye != nullptr && rightEye != nullptr && leftEye != rightEye);
  ENGINE_ASSERT(leftEye != &camera && rightEye != &camera);
  ENGINE_ASSERT(convergenceDistance > 0.0f && std::isfinite(convergenceDistance));
  leftEye->CopyFrom(camera);
  rightEye->CopyFrom(camera);

  const float s = separation * 0.5f;
  const oVector4 right = camera.transform.rows[0];
  const oVector4 position = camera.transform.translation;
  leftEye->transform.translation = position - right * s;
  rightEye->transform.translation = position + right * s;
  // The shift along the right axis also runs through w, so the camera's own w is put back.
  leftEye->transform.translation = oVector4(leftEye->transform.translation.x(), leftEye->transform.translation.y(),
                                            leftEye->transform.translation.z(), position.w());
  rightEye->transform.translation = oVector4(rightEye->transform.translation.x(), rightEye->transform.translation.y(),
                                             rightEye->transform.translation.z(), position.w());
  leftEye->dirty = RenderCamera::kDirtyAll;
  rightEye->dirty = RenderCamera::kDirtyAll;

  const float n = camera.nearDistance;
  const float t = n * TanScalar(oVector4(camera.fieldOfView * 0.5f, 0.0f, 0.0f, 0.0f)).x();
  const float w = camera.aspectRatio * t;
  // By similar triangles, a point straight ahead at the convergence distance crosses the near
  // plane this far off each eye's axis. With separation 0.06, near 0.1 and convergence 3, s is
  // 0.03 and d is 0.001: the left window moves right by that much, the right window left.
  const float d = s * n / convergenceDistance;
  SetEyeProjection(leftEye, d - w, d + w, -t, t);
  SetEyeProjection(rightEye, -d - w, -d + w, -t, t);
}
