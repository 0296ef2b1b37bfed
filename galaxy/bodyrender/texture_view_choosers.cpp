/*
 * Decides when a body's textures must be remade, by comparing the current view or wanted size with
 * what was last kept, and widens transforms to double. Each chooser carries its last result
 * between calls, so an instance shared by two bodies would mix their histories.
 */
#include "galaxy/bodyrender/texture_view_choosers.h"

#include <cmath>

#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/systems/frame_maths.h"

namespace {

// Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN and the
// comparisons in Update would all fail.
float ACosClamped(float x) { return std::acos(x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x)); }
float ASinClamped(float x) { return std::asin(x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x)); }

}  // namespace

bool ViewSphereTracker::Update(oVector4 n, oVector4* out) {
  bool changed = !started_;
  if (!changed) {
    const oVector4 o = accepted_;
    const float ao = ACosClamped(1.0f / (o.w() + 1.0f));
    const float an = ACosClamped(1.0f / (n.w() + 1.0f));
    const float turn = ACosClamped(o.x() * n.x() + o.y() * n.y() + o.z() * n.z());
    // Measured from the accepted view, so slow drift adds up. At w = 1, ao is 60 degrees, and a
    // turn of just over 6 degrees is a change.
    changed = (std::fabs(ao - an) + turn) / ao > 0.1f;
    if (!changed) {
      const float grown = (2.0f * n.w() + n.w() * n.w()) / (o.w() + 1.0f);
      const float before = (2.0f * o.w() + o.w() * o.w()) / (o.w() + 1.0f);
      // The shared divisor cancels: from w = 1 the value 3 must pass 3.6, at w about 1.145. Only
      // moving away triggers this.
      changed = grown / before > 1.2f;
    }
  }
  if (changed) {
    started_ = true;
    accepted_ = n;
    reported_ = n;
    *out = n;
    return true;
  }
  *out = reported_;
  return false;
}

bool TextureResolutionChooser::Choose(float s, oVector4 n, uint32_t* resolution, uint32_t* halfResolution) {
  const float w = n.w();
  const float t = w * std::tan(2.0f * ASinClamped(1.0f / (1.0f + w)) / s);
  const float kf = 6.2831855f / t;
  // Limited before the cast, since converting NaN or an oversized float is undefined. With w = 1
  // and s = 100, kf is about 600 and r ends at 1024.
  const uint32_t k = kf >= 8192.0f || !(kf == kf) ? 8192u : (kf <= 0.0f ? 0u : static_cast<uint32_t>(kf));
  uint32_t r = 256;
  while (r < k && r < 4096) r *= 2;
  *resolution = r;
  *halfResolution = r / 2;
  const bool changed = r != last_;
  last_ = r;
  return changed;
}

bool TextureSizeChooser::Choose(float wanted, uint32_t* width, uint32_t* height) {
  uint32_t s = minimum_;
  if (wanted > static_cast<float>(s)) {
    while (s <= 256 && wanted > static_cast<float>(s)) s *= 2;
  }
  while (wanted > static_cast<float>(s) && s < maximum_) s += 128;
  if (s > maximum_) s = maximum_;
  *width = s;
  *height = s;
  const bool changed = s != last_;
  last_ = s;
  return changed;
}

oMatrix44d FromMatrix34(const oMatrix44& transform) {
  oMatrix44d out = oMatrix44d::Identity();
  for (int r = 0; r < 3; ++r) {
    out.rows[r][0] = transform.rows[r].x();
    out.rows[r][1] = transform.rows[r].y();
    out.rows[r][2] = transform.rows[r].z();
    out.rows[r][3] = 0.0;
  }
  return out;
}

oMatrix44d FromMatrix44(const oMatrix44& transform) { return frame_maths::DoubleFrame(transform); }

void ForwardSubscribePrimary(BodyRenderObject* object) { object->SubscribePrimary(); }
void ForwardUnsubscribePrimary(BodyRenderObject* object) { object->UnsubscribePrimary(); }
bool ForwardTeardown(BodyRenderObject* object) { return object->Teardown(); }
