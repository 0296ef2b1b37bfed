/*
 * Turns sky records into 32-byte sprites and draws them as screen quads in one instanced draw.
 * Both Draw overloads refill the same record list and end in DrawRecords, which uploads the list,
 * writes the matrix and screen size, and draws. Open has to succeed first; until then drawing
 * answers 0. Project uses the matrix the draw uses, so a pixel it gives matches where the sprite's
 * centre direction lands.
 */
#include "game/galaxymap/sky_sprite_pass.h"

#include <algorithm>
#include <cmath>

#include "game/galaxymap/map_sprite_pass.h"
#include "game/galaxymap/skybox_black_holes.h"
#include "game/galaxymap/skybox_map_component.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

// The order must match the Param enum, because Put picks a parameter by its index in this list: 0
// is kViewProjection, 1 is kScreen.
constexpr const char* kSkyParamNames[] = {"gSkyViewProjection", "gSkyScreenSize"};
constexpr uint32_t kSkyQuadCorners = 6;
constexpr float kSkyFaintest = 8.0f;
constexpr float kBrightest = -1.5f;
constexpr float kRadiusMagnitude = 6.5f;

// Two triangles. The last two values follow from the first two as (x + 1) / 2 and (1 - y) / 2, so
// the corner at (-1, 1) has (0, 0).
constexpr float kSkyCorners[kSkyQuadCorners][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0},
                                                   {-1, -1, 0, 1}, {1, 1, 1, 0},  {1, -1, 1, 1}};

const o3dVertexElement kSkyRecordElements[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                               {o3dFormat_R32G32B32A32f_In32, "position", 1}};

}  // namespace

bool SkySpritePass::Open(o3dDevice* device, o3dxEffectSystem* effects) {
  MapPassDesc desc;
  desc.effectName = kEffectName;
  desc.paramNames = kSkyParamNames;
  desc.paramCount = kParamCount;
  desc.recordElements = kSkyRecordElements;
  desc.recordElementCount = 2;
  desc.recordStride = static_cast<int32_t>(sizeof(Sprite));
  desc.corners = kSkyCorners;
  desc.cornerCount = kSkyQuadCorners;
  desc.shapeName = "SkySpriteQuad";
  return core_.Open(device, effects, desc);
}

void SkySpritePass::Close() { core_.Close(); }

// Magnitude 1.5 gives 1 + 0.6 x 5 = 4 pixels. From 6.5 on the radius stays 1, and from -1.5 down
// it stays 5.8.
float SkySpritePass::Radius(float magnitude) {
  return 1.0f + 0.6f * std::clamp(kRadiusMagnitude - magnitude, 0.0f, 8.0f);
}

// Magnitude 3.5 gives 10^(-0.2 x 5) = 0.1. The negated test also sends a NaN to 0.
float SkySpritePass::Brightness(float magnitude) {
  if (!(magnitude < kSkyFaintest)) return 0.0f;
  return std::min(1.0f, std::pow(10.0f, -0.2f * (magnitude - kBrightest)));
}

SkySpritePass::Sprite SkySpritePass::Record(const skybox_sky::SkyRecord& record) {
  // NaN magnitudes draw nothing.
  const float m = std::isnan(record.magnitude) ? kSkyFaintest : record.magnitude;
  // With the faintest magnitude in place of a NaN the brightness is 0 and the radius 1; Radius
  // alone would not have caught the NaN.
  const float b = Brightness(m);
  Sprite s{};
  s.direction[0] = record.direction[0];
  s.direction[1] = record.direction[1];
  s.direction[2] = record.direction[2];
  s.direction[3] = Radius(m);
  const uint32_t c = record.colour;
  // Brightness scales the three colour channels but not alpha, which comes unscaled from the top
  // byte.
  s.colour[0] = static_cast<float>((c >> 16) & 0xFFu) / 255.0f * b;
  s.colour[1] = static_cast<float>((c >> 8) & 0xFFu) / 255.0f * b;
  s.colour[2] = static_cast<float>(c & 0xFFu) / 255.0f * b;
  s.colour[3] = static_cast<float>(c >> 24) / 255.0f;
  return s;
}

oMatrix44 SkySpritePass::ViewProjection(const View& view) {
  MapSpritePass::View eye;
  eye.camera = view.camera;
  // With the eye at the origin, moving the camera cannot shift the sky, and a unit direction lies
  // at distance 1, well inside the clip range below.
  eye.camera.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  eye.fieldOfView = view.fieldOfView;
  eye.aspect = view.aspect;
  eye.nearClip = 0.01f;
  eye.farClip = 100000.0f;
  eye.width = view.width;
  eye.height = view.height;
  return MapSpritePass::ViewProjection(eye);
}

bool SkySpritePass::Project(const View& view, const oVector4& direction, float* x, float* y) {
  const oMatrix44 m = ViewProjection(view);
  float clip[4];
  for (int c = 0; c < 4; ++c) {
    // The direction is a row vector with w taken as 1, which is why the translation is added
    // unscaled.
    clip[c] = direction.x() * m.rows[0].Lane(c) + direction.y() * m.rows[1].Lane(c) +
              direction.z() * m.rows[2].Lane(c) + m.translation.Lane(c);
  }
  // A w of 0, below 0 or NaN is refused before the division, and x and y stay unwritten. With clip
  // x 0.5, w 1 and width 800 the pixel is 1.5 x 0.5 x 800 = 600.
  if (!(clip[3] > 0.0f)) return false;
  *x = (clip[0] / clip[3] + 1.0f) * 0.5f * static_cast<float>(view.width);
  *y = (1.0f - clip[1] / clip[3]) * 0.5f * static_cast<float>(view.height);
  return true;
}

// The array must hold at least eight octants. A null array still empties the record list.
uint32_t SkySpritePass::Draw(o3dDeviceContext* context, const SkyOctant* octants, const View& view) {
  records_.clear();
  if (octants == nullptr) return 0;
  for (uint32_t i = 0; i < 8; ++i) {
    for (const skybox_sky::SkyRecord& r : octants[i].records) records_.push_back(Record(r));
  }
  return DrawRecords(context, view);
}

uint32_t SkySpritePass::Draw(o3dDeviceContext* context, const std::vector<skybox_sky::SkyRecord>& records,
                             const View& view) {
  records_.clear();
  for (const skybox_sky::SkyRecord& r : records) records_.push_back(Record(r));
  return DrawRecords(context, view);
}

uint32_t SkySpritePass::DrawRecords(o3dDeviceContext* context, const View& view) {
  if (context == nullptr || !core_.IsOpen() || records_.empty()) return 0;
  const uint32_t count = static_cast<uint32_t>(records_.size());
  if (!core_.Upload(context, records_.data(), count, sizeof(Sprite))) return 0;
  float matrix[16];
  StoreMatrix(ViewProjection(view), matrix);
  const float screen[4] = {static_cast<float>(view.width), static_cast<float>(view.height), 0.0f, 0.0f};
  core_.Put(kViewProjection, matrix, sizeof matrix);
  core_.Put(kScreen, screen, sizeof screen);
  // The answer is all or nothing, and it includes records whose brightness is 0.
  return core_.Draw(context, 2, count) ? count : 0;
}
