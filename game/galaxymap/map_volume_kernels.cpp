#include "game/galaxymap/map_volume_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/galaxymap/map_kernel_common.h"

namespace map_volume_kernels {
namespace {

// The vertex stage's registers, then the pixel stage's.
constexpr uint32_t kMatrix = 0, kEye = 64;
constexpr uint32_t kMarch = 0;
// The box item's pixel stage: the sample count (an integer), the density.
constexpr uint32_t kBoxSamples = 0, kBoxDensity = 16;

using map_kernels::Load;

float Row(const float row[4], const float p[3]) { return row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3]; }

// The eye of a perspective view's matrix m (rows): the point whose clip x,
// y and w are all 0; the origin when the matrix has no such point (a
// parallel projection).
void EyeOfTransform(const float m[16], float eye[3]) {
  // Columns 0, 1 and 3: a[c] . e = -m[12 + c].
  const int cols[3] = {0, 1, 3};
  double a[3][3], b[3];
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) a[r][k] = m[4 * k + cols[r]];
    b[r] = -m[12 + cols[r]];
  }
  const auto det3 = [](const double q[3][3]) {
    return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
           q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
  };
  const double d = det3(a);
  if (!(std::fabs(d) > 1e-30)) {
    eye[0] = eye[1] = eye[2] = 0.0f;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    double q[3][3];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) q[r][c] = c == k ? b[r] : a[r][c];
    }
    eye[k] = static_cast<float>(det3(q) / d);
  }
}

// The corner through the view's matrix m (rows), with what the pixel stage
// marches by: the corner and the eye in the box's frame and the map units
// per unit of that frame along the ray.
void BoxCorner(const float m[16], const float eye[3], const float (*in)[4], float (*out)[4]) {
  const float corner[3] = {in[0][0], in[0][1], in[0][2]};
  const float world[3] = {Row(in[1], corner), Row(in[2], corner), Row(in[3], corner)};
  for (int c = 0; c < 4; ++c) out[0][c] = world[0] * m[c] + world[1] * m[4 + c] + world[2] * m[8 + c] + m[12 + c];
  out[1][0] = corner[0];
  out[1][1] = corner[1];
  out[1][2] = corner[2];
  out[1][3] = 0.0f;
  const float e[3] = {eye[0], eye[1], eye[2]};
  out[2][0] = Row(in[4], e);
  out[2][1] = Row(in[5], e);
  out[2][2] = Row(in[6], e);
  // Map units per unit of the box's frame along the ray to this corner.
  const float mx = world[0] - eye[0], my = world[1] - eye[1], mz = world[2] - eye[2];
  const float ox = corner[0] - out[2][0], oy = corner[1] - out[2][1], oz = corner[2] - out[2][2];
  const float objectLength = std::sqrt(ox * ox + oy * oy + oz * oz);
  out[2][3] = objectLength > 0.0f ? std::sqrt(mx * mx + my * my + mz * mz) / objectLength : 1.0f;
}

void VolumeVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  static const float kNoEye[4] = {0, 0, 0, 1};
  float m[16], eye[4];
  Load(inputs, kMatrix, 16, map_kernels::kIdentity, m);
  Load(inputs, kEye, 4, kNoEye, eye);
  BoxCorner(m, eye, in, out);
}

void BoxVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  float m[16], eye[3];
  map_kernels::LoadDrawTransform(inputs, m);
  EyeOfTransform(m, eye);
  BoxCorner(m, eye, in, out);
}

// The march through the box: `samples` evenly spaced samples, alpha by
// `density` per map unit.
bool March(const sd3d::KernelInputs& inputs, const float march[2], const float (*in)[4], float (*out)[4]) {
  const float* p = in[0];
  const float* e = in[1];
  float d[3] = {p[0] - e[0], p[1] - e[1], p[2] - e[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(length > 0.0f)) return false;
  for (float& c : d) c /= length;
  // The ray's span inside the cube (slabs).
  float enter = 0.0f, leave = 1.0e30f;
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(d[a]) < 1.0e-12f) {
      if (e[a] < -1.0f || e[a] > 1.0f) return false;
      continue;
    }
    float t0 = (-1.0f - e[a]) / d[a], t1 = (1.0f - e[a]) / d[a];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  if (!(leave > enter)) return false;
  const uint32_t samples =
      std::isfinite(march[0]) ? static_cast<uint32_t>(std::clamp(march[0], 1.0f, float(kMostSamples))) : 1u;
  const float density = std::isfinite(march[1]) ? std::max(march[1], 0.0f) : 0.0f;
  const float step = (leave - enter) / static_cast<float>(samples);
  // The step in map units, which the density is given in.
  const float mapStep = step * (std::isfinite(e[3]) && e[3] > 0.0f ? e[3] : 1.0f);
  float colour[3] = {0.0f, 0.0f, 0.0f}, cover = 0.0f;
  for (uint32_t i = 0; i < samples; ++i) {
    const float t = enter + (static_cast<float>(i) + 0.5f) * step;
    const float uvw[3] = {std::clamp((e[0] + d[0] * t + 1.0f) * 0.5f, 0.0f, 1.0f),
                          std::clamp((e[1] + d[1] * t + 1.0f) * 0.5f, 0.0f, 1.0f),
                          std::clamp((e[2] + d[2] * t + 1.0f) * 0.5f, 0.0f, 1.0f)};
    float value[4] = {}, tf[4] = {};
    inputs.SampleVolume(0, 0, uvw, value);
    inputs.Sample(1, 1, value[0], 0.5f, tf);
    const float a = 1.0f - std::exp(-tf[3] * density * mapStep);
    for (int k = 0; k < 3; ++k) colour[k] += (1.0f - cover) * a * tf[k];
    cover += (1.0f - cover) * a;
  }
  // Blended by its cover: the colour is the sum over the cover.
  if (!(cover > 0.0f)) return false;
  for (int k = 0; k < 3; ++k) out[0][k] = colour[k] / cover;
  out[0][3] = cover;
  return true;
}

bool VolumePixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  static const float kDefaultMarch[4] = {8, 4, 0, 0};
  float march[4];
  Load(inputs, kMarch, 4, kDefaultMarch, march);
  return March(inputs, march, in, out);
}

bool BoxPixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  // The sample count is the block's integer; 0 (never set) marches once.
  static const float kNoSamples[1] = {0.0f};
  static const float kDefaultDensity[1] = {4.0f};
  float bits = 0.0f, density = 0.0f;
  Load(inputs, kBoxSamples, 1, kNoSamples, &bits);
  Load(inputs, kBoxDensity, 1, kDefaultDensity, &density);
  int32_t samples = 0;
  std::memcpy(&samples, &bits, sizeof samples);
  const float march[2] = {static_cast<float>(samples), density};
  return March(inputs, march, in, out);
}

}  // namespace
}  // namespace map_volume_kernels

void RegisterMapVolumeKernels() {
  map_kernels::Register(map_volume_kernels::kName, map_volume_kernels::VolumeVertex, map_volume_kernels::VolumePixel);
  map_kernels::Register(map_volume_kernels::kBoxName, map_volume_kernels::BoxVertex, map_volume_kernels::BoxPixel);
}

void UnregisterMapVolumeKernels() {
  map_kernels::Unregister(map_volume_kernels::kName);
  map_kernels::Unregister(map_volume_kernels::kBoxName);
}
