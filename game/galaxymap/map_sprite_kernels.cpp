#include "game/galaxymap/map_sprite_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/galaxymap/map_kernel_common.h"

namespace map_sprite_kernels {
namespace {

// The vertex stage's registers (byte offsets in constant buffer 0).
constexpr uint32_t kMatrix = 0, kRight = 64, kUp = 80, kScreen = 96, kVertexBytes = 112;
// The billboard kernel's one own register: the screen.
constexpr uint32_t kItemScreen = 0;
// The pixel stage's.
constexpr uint32_t kRadiusPower = 0, kAlphaPower = 16, kGlow = 32, kPixelBytes = 36;

// The four floats at `offset` of the stage's constants; the effect's
// defaults where the buffer is shorter.
using map_kernels::Load;

void Transform(const float m[16], const float p[3], float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

// The camera a sprite's corners are placed for: the view's matrix, the
// camera's right and up axes and (width, height, least radius in pixels).
struct SpriteCamera {
  float m[16];
  float right[4], up[4], screen[4];
};

// One corner (x, y) of a sprite at `centre`, `diameter` across, in `colour`.
void Corner(const SpriteCamera& camera, float x, float y, const float centre[3], float diameter, const float colour[4],
            float (*out)[4]) {
  const float* m = camera.m;
  const float* right = camera.right;
  const float* up = camera.up;
  const float* screen = camera.screen;
  float half = 0.5f * diameter;
  // The sprite's radius on screen: its centre and a point half a diameter
  // up from it, in pixels apart.
  float c[4], top[4];
  Transform(m, centre, c);
  const float above[3] = {centre[0] + up[0] * half, centre[1] + up[1] * half, centre[2] + up[2] * half};
  Transform(m, above, top);
  if (c[3] > 0.0f && top[3] > 0.0f && half > 0.0f) {
    const float dx = (top[0] / top[3] - c[0] / c[3]) * 0.5f * screen[0];
    const float dy = (top[1] / top[3] - c[1] / c[3]) * 0.5f * screen[1];
    const float pixels = std::sqrt(dx * dx + dy * dy);
    if (pixels > 0.0f && pixels < screen[2]) half *= screen[2] / pixels;
  }
  const float corner[3] = {centre[0] + (right[0] * x + up[0] * y) * half, centre[1] + (right[1] * x + up[1] * y) * half,
                           centre[2] + (right[2] * x + up[2] * y) * half};
  Transform(m, corner, out[0]);
  std::memcpy(out[1], colour, sizeof(float) * 4);
  out[2][0] = x;
  out[2][1] = y;
  out[2][2] = 0.0f;
  out[2][3] = 0.0f;
}

// The sprite pass's camera: all of it from its own constants.
SpriteCamera PassCamera(const sd3d::KernelInputs& inputs) {
  static const float kDefaults[12] = {1, 0, 0, 0, 0, 1, 0, 0, 1280, 720, 1, 0};
  static_assert(kUp == kRight + 16 && kScreen == kUp + 16 && kVertexBytes == kScreen + 16, "the vertex registers");
  SpriteCamera camera;
  float axes[12];
  Load(inputs, kMatrix, 16, map_kernels::kIdentity, camera.m);
  Load(inputs, kRight, 12, kDefaults, axes);
  std::memcpy(camera.right, axes, sizeof(camera.right));
  std::memcpy(camera.up, axes + 4, sizeof(camera.up));
  std::memcpy(camera.screen, axes + 8, sizeof(camera.screen));
  return camera;
}

// A render item's camera: the draw's transform from the per-draw
// registers, the axes it faces the eye with, and the screen from the
// effect's own constant.
SpriteCamera ItemCamera(const sd3d::KernelInputs& inputs) {
  static const float kDefaultScreen[4] = {1280, 720, 1, 0};
  SpriteCamera camera;
  map_kernels::LoadDrawTransform(inputs, camera.m);
  map_kernels::CameraAxes(camera.m, camera.right, camera.up);
  camera.right[3] = camera.up[3] = 0.0f;
  Load(inputs, kItemScreen, 4, kDefaultScreen, camera.screen);
  return camera;
}

void SpriteVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const float centre[3] = {in[1][0], in[1][1], in[1][2]};
  Corner(PassCamera(inputs), in[0][0], in[0][1], centre, in[1][3], in[2], out);
}

// A star batch's record: the corner in lanes 2 and 3 of the quad's first
// texcoord, the place, the diameter in the first lane of texcoord 3, the
// colour.
void BillboardVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const float centre[3] = {in[1][0], in[1][1], in[1][2]};
  Corner(ItemCamera(inputs), in[0][2], in[0][3], centre, in[2][0], in[3], out);
}

// A point batch's record: the star billboard's inputs, then position 1
// (the point's two radii and its blend width); the colour's alpha takes the
// point's fade at its depth.
void PointVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  BillboardVertex(inputs, in, out);
  const SpriteCamera camera = ItemCamera(inputs);
  const float centre[3] = {in[1][0], in[1][1], in[1][2]};
  float c[4];
  Transform(camera.m, centre, c);
  out[1][3] *= PointFade(c[3], in[4][0], in[4][1], in[4][2]);
}

// v turned by the unit quaternion q (x, y, z, w).
void Turn(const float q[4], const float v[3], float out[3]) {
  const float t[3] = {2.0f * (q[1] * v[2] - q[2] * v[1]), 2.0f * (q[2] * v[0] - q[0] * v[2]),
                      2.0f * (q[0] * v[1] - q[1] * v[0])};
  out[0] = v[0] + q[3] * t[0] + (q[1] * t[2] - q[2] * t[1]);
  out[1] = v[1] + q[3] * t[1] + (q[2] * t[0] - q[0] * t[2]);
  out[2] = v[2] + q[3] * t[2] + (q[0] * t[1] - q[1] * t[0]);
}

// A dark nebula's sprite: the corner in lanes 2 and 3 of the quad's first
// texcoord, the place, position 1 (r, the fourth level value), position 2
// (three level values, the size) and the orientation (texcoord 9). The
// quad lies along the orientation's x and y axes, the size across.
void DarkNebulaVertex(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  const SpriteCamera camera = ItemCamera(inputs);
  const float x = in[0][2], y = in[0][3];
  const float half = 0.5f * in[3][3];
  static const float kX[3] = {1.0f, 0.0f, 0.0f}, kY[3] = {0.0f, 1.0f, 0.0f};
  float ax[3], ay[3];
  Turn(in[4], kX, ax);
  Turn(in[4], kY, ay);
  const float corner[3] = {in[1][0] + (ax[0] * x + ay[0] * y) * half, in[1][1] + (ax[1] * x + ay[1] * y) * half,
                           in[1][2] + (ax[2] * x + ay[2] * y) * half};
  Transform(camera.m, corner, out[0]);
  out[1][0] = in[3][0];
  out[1][1] = in[3][1];
  out[1][2] = in[3][2];
  out[1][3] = in[2][1];
  out[2][0] = x;
  out[2][1] = y;
  out[2][2] = 0.0f;
  out[2][3] = 0.0f;
}

// The level values' colour over a soft disc: alpha (the fourth value) x
// (1 - r^2), nothing outside the disc.
bool DarkNebulaPixel(const sd3d::KernelInputs&, const float (*in)[4], float (*out)[4]) {
  const float r2 = in[1][0] * in[1][0] + in[1][1] * in[1][1];
  if (!(r2 < 1.0f)) return false;
  for (int k = 0; k < 3; ++k) out[0][k] = std::clamp(in[0][k], 0.0f, 1.0f);
  out[0][3] = std::clamp(in[0][3], 0.0f, 1.0f) * (1.0f - r2);
  return true;
}

bool SpritePixel(const sd3d::KernelInputs& inputs, const float (*in)[4], float (*out)[4]) {
  static const float kDefaults[9] = {1.357f, 0, 0, 0, 1.838f, 0, 0, 0, 3.0f};
  float values[9];
  Load(inputs, kRadiusPower, 9, kDefaults, values);
  static_assert(kAlphaPower == 16 && kGlow == 32 && kPixelBytes == 36, "the pixel stage's registers");
  const float r = std::sqrt(in[1][0] * in[1][0] + in[1][1] * in[1][1]);
  const float a = Profile(r, values[0], values[4]);
  if (!(a > 0.0f)) return false;
  const float glow = values[8];
  for (int k = 0; k < 3; ++k) out[0][k] = in[0][k] * glow * a;
  out[0][3] = in[0][3] * a;
  return true;
}

}  // namespace

float PointFade(float depth, float radiusA, float radiusB, float blendWidth) {
  if (!std::isfinite(depth) || std::isnan(radiusA) || std::isnan(radiusB)) return 0.0f;
  const float inner = std::min(radiusA, radiusB), outer = std::max(radiusA, radiusB);
  if (!(blendWidth > 0.0f) || !std::isfinite(blendWidth)) return depth >= inner && depth <= outer ? 1.0f : 0.0f;
  return std::clamp((depth - inner) / blendWidth, 0.0f, 1.0f) * std::clamp((outer - depth) / blendWidth, 0.0f, 1.0f);
}

float Profile(float r, float radiusPower, float alphaPower) {
  if (!(r < 1.0f)) return 0.0f;
  const float inner = 1.0f - std::pow(std::max(r, 0.0f), radiusPower);
  return inner > 0.0f ? std::pow(inner, alphaPower) : 0.0f;
}

}  // namespace map_sprite_kernels

void RegisterMapSpriteKernels() {
  map_kernels::Register(map_sprite_kernels::kName, map_sprite_kernels::SpriteVertex, map_sprite_kernels::SpritePixel);
  map_kernels::Register(map_sprite_kernels::kBillboardName, map_sprite_kernels::BillboardVertex,
                        map_sprite_kernels::SpritePixel);
  map_kernels::Register(map_sprite_kernels::kDarkNebulaName, map_sprite_kernels::DarkNebulaVertex,
                        map_sprite_kernels::DarkNebulaPixel);
  map_kernels::Register(map_sprite_kernels::kPointName, map_sprite_kernels::PointVertex,
                        map_sprite_kernels::SpritePixel);
}

void UnregisterMapSpriteKernels() {
  map_kernels::Unregister(map_sprite_kernels::kName);
  map_kernels::Unregister(map_sprite_kernels::kBillboardName);
  map_kernels::Unregister(map_sprite_kernels::kDarkNebulaName);
  map_kernels::Unregister(map_sprite_kernels::kPointName);
}
