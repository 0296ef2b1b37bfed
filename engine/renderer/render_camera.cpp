/*
 * Builds projection matrices and keeps a camera's derived view, projection, view-projection and
 * frustum in step with its settings. An update method clears only its own dirty bit, and
 * UpdateViewProjection first refreshes the view and projection if their bits are set.
 * UpdateFrustum refreshes the projection when it needs it, but reads the transform directly and
 * not the view. An owner that moves the camera must therefore also set the view-projection and
 * frustum bits, not just the view bit.
 */
#include "engine/renderer/render_camera.h"

#include <cmath>

namespace {

void SetRows(oMatrix44* m, oVector4 r0, oVector4 r1, oVector4 r2, oVector4 r3) {
  m->rows[0] = r0;
  m->rows[1] = r1;
  m->rows[2] = r2;
  m->translation = r3;
}

// Column 2 of every row replaced by column 3 − column 2: a projection of
// forward depth turned into reversed depth.
void ReverseDepthColumn(oMatrix44* m) {
  // Since the new z is w - z, a depth of 0.25 after the divide becomes 0.75. All four rows are
  // changed, so it holds for any point.
  for (int i = 0; i < 4; ++i) {
    oVector4& row = m->Row(i);
    row = oVector4(row.x(), row.y(), row.w() - row.z(), row.w());
  }
}

oVector4 UnitEdge(oVector4 from, oVector4 to) { return Normalise3(ClearW(to - from)); }

}  // namespace

// The w output is the constant depthFactor, so depth stays linear. Reversed with near 1, far 5 and
// factor 1, d is 0.25 and m32 is 1.25: z = 1 gives depth 1 and z = 5 gives 0. farZ must differ
// from nearZ.
void MakeOrthographic(oMatrix44* out, float scale, float aspect, float nearZ, float farZ, float depthFactor,
                      bool reversed) {
  const float d = depthFactor / (farZ - nearZ);
  const float m22 = reversed ? -d : d;
  const float m32 = reversed ? depthFactor + d * nearZ : -d * nearZ;
  SetRows(out, oVector4(scale, 0.0f, 0.0f, 0.0f), oVector4(0.0f, scale * aspect, 0.0f, 0.0f),
          oVector4(0.0f, 0.0f, m22, 0.0f), oVector4(0.0f, 0.0f, m32, depthFactor));
}

void MakePerspective(oMatrix44* out, float fov, float aspect, float nearZ, float farZ, float shiftX, float shiftY,
                     bool reversed, bool infinite) {
  const float t = std::tan(fov / 2.0f);
  const float s = reversed ? -1.0f : 1.0f;
  const float q = farZ / (farZ - nearZ);
  // Reversed, this is 1 - q, and m32 becomes nearZ * q. For near 1 and far 5 they are -0.25 and
  // 1.25, so z = 1 gives depth 1 and z = 5 gives 0. With an infinite far plane they are 0 and
  // nearZ, and depth is nearZ / z.
  const float m22 = (infinite ? 1.0f : q) * s + (reversed ? 1.0f : 0.0f);
  const float m32 = (infinite ? -nearZ : -nearZ * q) * s;
  // The shifts sit in the z row, so after the divide by z they move the picture by the same amount
  // at any distance; 0.5 adds 1, half the screen width.
  SetRows(out, oVector4(1.0f / (t * aspect), 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f / t, 0.0f, 0.0f),
          oVector4(2.0f * shiftX, 2.0f * shiftY, m22, 1.0f), oVector4(0.0f, 0.0f, m32, 0.0f));
}

void MakePerspectiveClipPlane(oMatrix44* out, float fov, float aspect, oVector4 plane, bool reversed) {
  const float c = std::cos(fov / 2.0f) / std::sin(fov / 2.0f);
  SetRows(out, oVector4(c / aspect, 0.0f, plane.x(), 0.0f), oVector4(0.0f, c, plane.y(), 0.0f),
          oVector4(0.0f, 0.0f, reversed ? 1.0f - plane.z() : plane.z(), 1.0f),
          oVector4(0.0f, 0.0f, reversed ? -plane.w() : plane.w(), 0.0f));
}

void MakePerspectiveOffCentre(oMatrix44* out, float l, float r, float b, float t, float nearZ, float farZ,
                              bool infinite, bool reversed) {
  const float q = farZ / (farZ - nearZ);
  float m22 = infinite ? 1.0f : q;
  if (reversed) m22 = 1.0f - m22;
  float m32 = infinite ? -nearZ : -nearZ * q;
  if (reversed) m32 = -m32;
  // l, r, b and t are measured on the near plane. With l = -1, r = 3 and nearZ = 1 the x scale is
  // 0.5 and the offset -0.5, which sends -1 to -1 and 3 to 1.
  SetRows(out, oVector4(2.0f * nearZ / (r - l), 0.0f, 0.0f, 0.0f), oVector4(0.0f, 2.0f * nearZ / (t - b), 0.0f, 0.0f),
          oVector4(-(l + r) / (r - l), -(t + b) / (t - b), m22, 1.0f), oVector4(0.0f, 0.0f, m32, 0.0f));
}

RenderCamera::RenderCamera()
    : transform(oMatrix44::Identity()),
      view(oMatrix44::Identity()),
      projection(oMatrix44::Identity()),
      viewProjection(oMatrix44::Identity()),
      clipPlane(0.0f, 1.0f, 0.0f, 0.0f),
      customProjection(oMatrix44::Identity()) {
  transform.translation = oVector4::Zero();
  frustum.SetCounts(6, 8);
  frustum.boundsTest = 8;
}

void RenderCamera::LookAt(oVector4 target) {
  const oVector4 position = ClearW(transform.translation);
  transform.SetBasisZX(ClearW(target - position), oVector4(0.0f, 1.0f, 0.0f, 0.0f));
  for (int i = 0; i < 3; ++i) transform.rows[i] = ClearW(transform.rows[i]);
  dirty = kDirtyAll;
}

// Inverts the transform by transposing its axes, which is right only while they are unit length
// and perpendicular. A camera at (0, 0, 5) with identity axes gets translation z = -5, so a point
// at z = 7 lands at 2.
void RenderCamera::UpdateView() {
  const oVector4 x = transform.rows[0], y = transform.rows[1], z = transform.rows[2];
  const oVector4 p = transform.translation;
  view.rows[0] = oVector4(x.x(), y.x(), z.x(), 0.0f);
  view.rows[1] = oVector4(x.y(), y.y(), z.y(), 0.0f);
  view.rows[2] = oVector4(x.z(), y.z(), z.z(), 0.0f);
  view.translation = oVector4(-Dot3f(p, x), -Dot3f(p, y), -Dot3f(p, z), 1.0f);
  dirty &= ~kDirtyView;
}

void RenderCamera::UpdateProjection() {
  const float n = nearDistance * (1.0f + nearScale);
  const float f = farDistance;
  switch (projectionKind) {
    case kOrthographic:
      MakeOrthographic(&projection, orthographicScale, aspectRatio, n, f, orthographicDepthFactor, true);
      break;
    case kPerspective:
    case kInfinitePerspective:
      // An enabled clip plane replaces the near, far and shift settings for both perspective
      // kinds.
      if (clipPlaneEnabled != 0) {
        MakePerspectiveClipPlane(&projection, fieldOfView, aspectRatio, clipPlane, true);
      } else {
        MakePerspective(&projection, fieldOfView, aspectRatio, n, f, shiftX, shiftY, true,
                        projectionKind == kInfinitePerspective);
      }
      break;
    case kCustom:
      // customProjection is expected with forward depth. Only the copy is reversed, so repeated
      // updates do not flip it back.
      projection = customProjection;
      ReverseDepthColumn(&projection);
      break;
    case kCustomRebuiltDepth: {
      const oMatrix44& c = customProjection;
      // Forward depth terms first, reversed below with the rest of the matrix. Near 1 and far 5
      // give 1.25 and -1.25; x, y and w still come from the custom matrix.
      const float m22 = infiniteFar != 0 ? 1.0f : f / (f - n);
      const float m32 = infiniteFar != 0 ? -n : f * n / (n - f);
      SetRows(&projection, c.rows[0], c.rows[1], oVector4(c.rows[2].x(), c.rows[2].y(), m22, c.rows[2].w()),
              oVector4(c.translation.x(), c.translation.y(), m32, c.translation.w()));
      ReverseDepthColumn(&projection);
      break;
    }
    default:
      // kBox ends here too: x and y pass through and depth is 1 - z.
      SetRows(&projection, oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f),
              oVector4(0.0f, 0.0f, -1.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 1.0f));
      break;
  }
  dirty &= ~kDirtyProjection;
}

void RenderCamera::UpdateViewProjection() {
  if ((dirty & kDirtyProjection) != 0) UpdateProjection();
  if ((dirty & kDirtyView) != 0) UpdateView();
  // Transforming each view row by the projection gives view times projection, the order that row
  // vectors need.
  for (int i = 0; i < 4; ++i) viewProjection.Row(i) = projection.TransformVector4(view.Row(i));
  dirty &= ~kDirtyViewProjection;
}

// Tests the view-projection bit alone; a camera with only kDirtyView set returns its old product.
const oMatrix44& RenderCamera::GetViewProjection() {
  if ((dirty & kDirtyViewProjection) != 0) UpdateViewProjection();
  return viewProjection;
}

// No divide by w is made: callers pass clip coordinates already scaled by the point's own w, so
// the xyz that comes back is final.
oVector4 RenderCamera::CameraPointOfClip(const oMatrix44& inverse, float x, float y, float z, float w) const {
  return ClearW(inverse.TransformVector4(oVector4(x, y, z, w)));
}

void RenderCamera::UpdateFrustum() {
  oVector4 local[8];
  if (projectionKind == kBox) {
    const float r = farDistance;
    for (int i = 0; i < 8; ++i) {
      // Corner index bits choose the side: 1 is +x, 2 is +y, 4 is far. The inverse-projection
      // branch uses the same numbering, and the plane edges below depend on it.
      local[i] =
          oVector4((i & 1) != 0 ? r : -r, (i & 2) != 0 ? r : -r, (i & 4) != 0 ? farDistance : nearDistance, 0.0f);
    }
  } else {
    if ((dirty & kDirtyProjection) != 0) UpdateProjection();
    const float m23 = projection.rows[2].w();
    const float m33 = projection.translation.w();
    // Clip w at the near and far distance: the distance itself for a perspective matrix, the depth
    // factor for an orthographic one.
    const float wn = nearDistance * m23 + m33;
    const float wf = farDistance * m23 + m33;
    const oMatrix44 inverse = projection.Inverse();
    for (int i = 0; i < 8; ++i) {
      const bool isFar = (i & 4) != 0;
      const float w = isFar ? wf : wn;
      // Reversed depth puts z = w on the near plane and z = 0 on the far plane.
      local[i] = CameraPointOfClip(inverse, (i & 1) != 0 ? w : -w, (i & 2) != 0 ? w : -w, isFar ? 0.0f : w, w);
    }
  }
  const oVector4 x = ClearW(transform.rows[0]), y = ClearW(transform.rows[1]), z = ClearW(transform.rows[2]);
  const oVector4 position = ClearW(transform.translation);
  frustum.SetCounts(6, 8);
  frustum.apex = position;
  oVector4* world = frustum.corners;
  for (int i = 0; i < 8; ++i) {
    world[i] = SplatX(local[i]) * x + SplatY(local[i]) * y + SplatZ(local[i]) * z + position;
  }
  frustum.UpdateBounds();

  // The normal is found in camera space and then rotated to world space. Normals point outwards,
  // and a point is inside when its dot product with the normal is at most w; the order of the two
  // edges sets that direction.
  auto plane = [&](oVector4 e1, oVector4 e2, int point) {
    const oVector4 n = Normalise3(Cross3(e1, e2));
    const oVector4 nw = ClearW(SplatX(n) * x + SplatY(n) * y + SplatZ(n) * z);
    return SetW(nw, Dot3f(nw, world[point]));
  };
  oVector4* planes = frustum.planes;
  // The order is near, left, right, top, bottom, far.
  planes[0] = plane(UnitEdge(local[0], local[2]), UnitEdge(local[0], local[1]), 0);
  planes[1] = plane(UnitEdge(local[4], local[6]), UnitEdge(local[4], local[0]), 0);
  planes[2] = plane(UnitEdge(local[1], local[3]), UnitEdge(local[1], local[5]), 3);
  planes[3] = plane(UnitEdge(local[2], local[6]), UnitEdge(local[2], local[3]), 3);
  planes[4] = plane(UnitEdge(local[4], local[0]), UnitEdge(local[4], local[5]), 0);
  if (projectionKind != kInfinitePerspective && infiniteFar == 0) {
    planes[5] = plane(UnitEdge(local[5], local[7]), UnitEdge(local[5], local[4]), 4);
  } else {
    // No far plane: one that holds every point, so nothing is culled by it.
    planes[5] = oVector4(0.0f, 0.0f, 0.0f, 3.4028235e38f);
  }
  dirty &= ~kDirtyFrustum;
}

// Copies field by field, so a field added to the class must be added here. The dirty bits travel
// with the matrices, which leaves stale ones marked stale.
void RenderCamera::CopyFrom(const RenderCamera& source) {
  if (this == &source) return;
  transform = source.transform;
  frustum = source.frustum;
  view = source.view;
  projection = source.projection;
  viewProjection = source.viewProjection;
  dirty = source.dirty;
  nearDistance = source.nearDistance;
  farDistance = source.farDistance;
  nearScale = source.nearScale;
  aspectRatio = source.aspectRatio;
  projectionKind = source.projectionKind;
  infiniteFar = source.infiniteFar;
  clipPlaneEnabled = source.clipPlaneEnabled;
  clipPlane = source.clipPlane;
  fieldOfView = source.fieldOfView;
  orthographicScale = source.orthographicScale;
  orthographicDepthFactor = source.orthographicDepthFactor;
  shiftX = source.shiftX;
  shiftY = source.shiftY;
  customProjection = source.customProjection;
}

// With a 90 degree field of view, aspect 1 and depths 3 and 4, the diagonal at B is about 11.3 and
// the slanted distance about 9.9, so 11.3 is returned. A long, narrow slice makes the slanted one
// win.
float RenderCamera::DepthSliceDiameter(float depthA, float depthB) {
  if ((dirty & kDirtyProjection) != 0) UpdateProjection();
  const oMatrix44 inverse = projection.Inverse();
  const float m22 = projection.rows[2].z(), m23 = projection.rows[2].w();
  const float m32 = projection.translation.z(), m33 = projection.translation.w();
  auto corner = [&](float depth, float sign) {
    const float w = depth * m23 + m33;
    const float zc = depth * m22 + m32;
    return CameraPointOfClip(inverse, sign * w, sign * w, zc, w);
  };
  const float diagonalB = Length3f(corner(depthB, 1.0f) - corner(depthB, -1.0f));
  const float across = Length3f(corner(depthB, 1.0f) - corner(depthA, -1.0f));
  return diagonalB > across ? diagonalB : across;
}
