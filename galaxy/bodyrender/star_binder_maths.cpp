/*
 * Turns a star's projected size into glare size, scale and alpha, and turns positions into the
 * frames of a billboard and of the limb ring. Both glare blends are one clamped cubic run over
 * different ranges, and both frames share a normalisation with a fixed fallback. Nothing is kept
 * between calls.
 */
#include "galaxy/bodyrender/star_binder_maths.h"

#include <cmath>

namespace {

oVector4 NormalisedOrZ(oVector4 v) {
  const float length = Length3f(v);
  // Testing the quotients catches a zero vector (0 / 0) as well as infinite or NaN components.
  const float x = v.x() / length, y = v.y() / length, z = v.z() / length;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  return oVector4(x, y, z, 0.0f);
}

}  // namespace

float StarFadeFactor(float p, float start, float end, float low, float high) {
  const float t = (p - start) / (end - start);
  float f = std::fmax(low, std::fmin(high, t * t * t));
  if (!(f > 0.0f)) f = 0.0f;
  return f < 1.0f ? f : 1.0f;
}

StarGlare StarGlareFor(float projectedSize, float glareNear, float glareFar, float scaleNear, float scaleFar) {
  StarGlare g;
  // Start lies above end, so the blend grows as the star shrinks: size 0.05 gives t = 0.5005 and
  // f1 = 0.125, an eighth of the way to the far values.
  g.f1 = StarFadeFactor(projectedSize, 0.1f, 0.0001f, 0.0f, 1.0f);
  g.f2 = StarGlareAlpha(projectedSize);
  g.size = glareNear + g.f1 * (glareFar - glareNear);
  g.scale = scaleNear + g.f1 * (scaleFar - scaleNear);
  g.drawn = g.f2 > 1.1920929e-7f;
  return g;
}

float StarGlareAlpha(float projectedSize) { return StarFadeFactor(projectedSize, 0.45f, 0.001f, 0.07f, 1.0f); }

oVector4 FaceCameraOrientation(oVector4 centre, oVector4 camera, oVector4* up) {
  const oVector4 d = NormalisedOrZ(centre - camera);
  oVector4 f;
  if (up->x() == 0.0f && up->y() == 0.0f && up->z() == 0.0f) {
    // A perpendicular of d: its smallest component goes, the other two swap
    // with one sign changed.
    const float ax = std::fabs(d.x()), ay = std::fabs(d.y()), az = std::fabs(d.z());
    // Dropping the smallest component keeps the perpendicular well away from zero length: d = (0,
    // 0, 1) gives f = (1, 0, 0).
    if (az <= ax && az <= ay) {
      f = oVector4(d.y(), -d.x(), 0.0f, 0.0f);
    } else if (ay <= ax) {
      f = oVector4(d.z(), 0.0f, -d.x(), 0.0f);
    } else {
      f = oVector4(0.0f, d.z(), -d.y(), 0.0f);
    }
    f = NormalisedOrZ(f);
  } else {
    f = NormalisedOrZ(Cross3(*up, d));
  }
  *up = NormalisedOrZ(Cross3(d, f));
  return f;
}

oMatrix44 StarEdgeRingTransform(oVector4 centre, float radius, oVector4 eye, oVector4 up) {
  const float g = Length3f(centre - eye);
  float ratio = radius / g;
  // An eye inside the star (or at its centre) sees it filling the view.
  if (!(ratio < 1.0f)) ratio = 1.0f;
  if (ratio < -1.0f) ratio = -1.0f;
  const float a = std::asin(ratio);
  const oVector4 z = NormalisedOrZ(centre - eye);
  const oVector4 x = NormalisedOrZ(Cross3(up, z));
  const oVector4 y = Cross3(z, x);
  const float c = std::cos(a);
  const float s = std::sin(a);
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = x * oVector4::Splat(c);
  // The ring's local Y points at the eye; the minus sign keeps the frame a rotation, not a mirror
  // image.
  m.rows[1] = -z * oVector4::Splat(c);
  m.rows[2] = y * oVector4::Splat(c);
  const oVector4 towardsEye = NormalisedOrZ(eye - centre);
  // For R = 3 and G = 5, s = 0.6 and the offset is 1.8, which is R^2 / G. This form stays finite
  // when g is 0.
  const float offset = std::isfinite(g) ? g * s * s : 0.0f;
  m.translation = centre + towardsEye * oVector4::Splat(offset);
  m.translation = oVector4(m.translation.x(), m.translation.y(), m.translation.z(), 1.0f);
  return m;
}
