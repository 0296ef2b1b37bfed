/*
 * Turns screen sizes, angles, switches and mode lists into values for the graphics code. Each
 * function works from its arguments alone and shares no state, so there is no order of calls to
 * keep. Several answer zero or empty input with a neutral value: the given height, a zero size, a
 * scale of 1 or index -1. TrackMinimalTwistFrame alone changes its arguments, through the small
 * vector helpers above it.
 */
#include "engine/graphics/graphics_manager_rules.h"

#include <cmath>

float AdjustFieldOfView(float angle, float aspectRatio, bool hmdStereo, bool keepField) {
  if (hmdStereo || keepField) return angle;
  // An angle of 90 degrees on a 4:3 screen gives a = 1.333 and a result of 2 atan(1.333), about
  // 106.3 degrees.
  float a = kReferenceAspectRatio / aspectRatio;
  // The negated test also turns a NaN ratio into 1, which a plain a < 1 would let through.
  if (!(a >= 1.0f)) a = 1.0f;
  return 2.0f * std::atan(std::tan(angle * 0.5f) * a);
}

float ComputeAspectRatio(uint32_t width, uint32_t height, bool hmdStereo, bool fixedAspect, float minimumAspect,
                         int32_t stereoMode, float current) {
  const float r = static_cast<float>(width) / static_cast<float>(height);
  if (hmdStereo) return r;
  if (fixedAspect) return current;
  const float wanted = stereoMode == 2 ? 2.0f * r : r;
  return minimumAspect > wanted ? minimumAspect : wanted;
}

uint32_t EnvmapCaptureSize(uint32_t size) { return size < 257 ? 256 : size; }

uint8_t EnvmapCaptureFlags(const bool switches[7]) {
  uint8_t flags = 0;
  for (uint32_t k = 0; k < 7; ++k) {
    if (switches[k]) flags |= static_cast<uint8_t>(1u << k);
  }
  return flags;
}

EnvmapKindFlagPair EnvmapKindFlags(uint32_t kind) {
  return EnvmapKindFlagPair{kind != 0 && kind != 2 && kind != 4, kind == 3 || kind == 4};
}

int32_t LimitTextureQuality(int32_t quality, bool adapterKnown, uint64_t dedicatedBytes) {
  const int32_t limit = adapterKnown && dedicatedBytes < kSmallAdapterBytes ? 0 : 1;
  return quality > limit ? limit : quality;
}

int32_t HighestRefreshMode(const DisplayModeEntry* modes, uint32_t count) {
  int32_t best = -1;
  double bestRate = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    const double rate = modes[i].refreshDenominator != 0
                            ? static_cast<double>(modes[i].refreshNumerator) / modes[i].refreshDenominator
                            : 0.0;
    // Testing best < 0 takes the first entry even at a rate of 0, so a list with entries never
    // answers -1.
    if (best < 0 || rate > bestRate) {
      best = static_cast<int32_t>(i);
      bestRate = rate;
    }
  }
  return best;
}

namespace {

struct Vec3 {
  float x, y, z;
};
Vec3 Of(oVector4 v) { return {v.Lane(0), v.Lane(1), v.Lane(2)}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// v rotated by the unit quaternion (q, w).
Vec3 Rotate(Vec3 v, Vec3 q, float w) {
  // Needs no matrix: the result is v + w t + q x t. A quarter turn about z (q.z = w = 0.7071)
  // takes (1, 0, 0) to t = (0, 1.414, 0) and then to (0, 1, 0).
  const Vec3 t = Scale(Cross(q, v), 2.0f);
  return Add(Add(v, Scale(t, w)), Cross(q, t));
}

}  // namespace

void TrackMinimalTwistFrame(oVector4* forward, oVector4* up, const oMatrix44& cameraTransform) {
  const Vec3 f = Of(*forward);
  const Vec3 u = Of(*up);
  const Vec3 target = Scale(Of(cameraTransform.rows[2]), -1.0f);
  float cosine = Dot(target, f);
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return
  // NaN.
  if (cosine > 1.0f) cosine = 1.0f;
  if (cosine < -1.0f) cosine = -1.0f;
  const float angle = std::acos(cosine);
  Vec3 axis = Cross(f, target);
  const float length = std::sqrt(Dot(axis, axis));
  axis = Scale(axis, 1.0f / length);
  // Parallel vectors have a zero cross product, so the division above yields NaN. With equal
  // directions the angle is 0 and the axis has no effect; with opposite ones the frame makes a
  // half turn about up.
  if (std::isnan(axis.x) || std::isnan(axis.y) || std::isnan(axis.z) || std::isinf(axis.x)) axis = u;
  const Vec3 q = Scale(axis, std::sin(angle * 0.5f));
  const float w = std::cos(angle * 0.5f);
  const Vec3 f2 = Rotate(f, q, w);
  const Vec3 u2 = Rotate(u, q, w);
  *forward = oVector4(f2.x, f2.y, f2.z, forward->Lane(3));
  *up = oVector4(u2.x, u2.y, u2.z, up->Lane(3));
}

uint32_t LimitHeightToMinimumAspect(uint32_t width, uint32_t height, float minimumAspect, float aspectRatio,
                                    bool keepField, int32_t stereoMode) {
  if (keepField || stereoMode != 0 || height == 0) return height;
  if (!(minimumAspect > static_cast<float>(width) / static_cast<float>(height))) return height;
  if (!(aspectRatio > 0.0f) || !std::isfinite(aspectRatio)) return height;
  const float limited = static_cast<float>(width) / aspectRatio;
  // Converting a float beyond the uint32_t range is undefined, so such a height is not used. In
  // range, 1200 x 1000 with both ratios at 1.5 gives 800.
  return limited < 4294967040.0f ? static_cast<uint32_t>(limited) : height;
}

EyeRenderSize HmdEyeRenderSize(int32_t eyeWidth, int32_t eyeHeight, int32_t displayWidth, uint32_t backBufferWidth) {
  EyeRenderSize size;
  if (eyeWidth <= 0 || eyeHeight <= 0 || displayWidth < 2) return size;
  const double aspect = static_cast<double>(eyeWidth) / static_cast<double>(eyeHeight);
  const double scale = static_cast<double>(eyeWidth) / (static_cast<double>(displayWidth) / 2.0);
  // Eyes of 1200 x 1500 on a 2000 wide display with a 1000 wide back buffer: scale 1.2, width 1.2
  // x 500 = 600, height 600 / 0.8 = 750.
  const double width = std::nearbyint(scale * (static_cast<double>(backBufferWidth) / 2.0));
  const double height = std::nearbyint(width / aspect);
  size.width = width > 0.0 && width < 65536.0 ? static_cast<uint32_t>(width) : 0;
  size.height = height > 0.0 && height < 65536.0 ? static_cast<uint32_t>(height) : 0;
  return size;
}

float ResolutionScaleOf(uint32_t width, uint32_t height, uint32_t backBufferWidth, uint32_t backBufferHeight) {
  // The integer halving makes a back buffer 1 pixel wide count as 0, which the next line answers
  // before the division.
  const double half = static_cast<double>(backBufferWidth / 2) * static_cast<double>(backBufferHeight);
  if (half <= 0.0) return 1.0f;
  const double scale = static_cast<double>(width) * static_cast<double>(height) / half;
  return scale > 1.0 ? static_cast<float>(scale) : 1.0f;
}
