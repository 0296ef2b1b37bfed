/*
 * Turns a list of star sprites into one instanced draw. Open hands the parameter names, record
 * layout and quad corners to core_; Draw converts the sprites with Record, uploads them, sets the
 * camera and profile values and issues the draw. UseProfile only stores values, so it must come
 * before the Draw it is meant for. Draw and Project share ViewProjection, which keeps a projected
 * point in step with the drawn picture.
 */
#include "game/galaxymap/map_sprite_pass.h"

#include <cmath>

#include "game/galaxymap/map_parameter_blocks.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

// The order is that of the Param enum, since Draw sets each parameter by its enum value; a new
// name needs its enum entry at the same index.
constexpr const char* kParamNames[] = {"gMapViewProjection", "gMapCameraRight", "gMapCameraUp", "gMapScreenSize",
                                       "pStarRadPow",        "pStarAlphaPow",   "pGlowMult"};
constexpr uint32_t kQuadCorners = 6;

// The two triangles of the quad, each turning clockwise on screen (x to
// the right, y up).
constexpr float kCorners[kQuadCorners][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0},
                                             {-1, -1, 0, 1}, {1, 1, 1, 0},  {1, -1, 1, 1}};

// Three elements of four floats each describe a StarInstance, in the order Record passes them:
// place and size, colour, indices.
const o3dVertexElement kRecordElements[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                            {o3dFormat_R32G32B32A32f_In32, "position", 1},
                                            {o3dFormat_R32G32B32A32f_In32, "texcoord", 3}};

}  // namespace

bool MapSpritePass::Open(o3dDevice* device, o3dxEffectSystem* effects) {
  MapPassDesc desc;
  desc.effectName = kEffectName;
  desc.paramNames = kParamNames;
  desc.paramCount = kParamCount;
  desc.recordElements = kRecordElements;
  desc.recordElementCount = 3;
  desc.recordStride = static_cast<int32_t>(sizeof(StarInstance));
  desc.corners = kCorners;
  desc.cornerCount = kQuadCorners;
  desc.shapeName = "MapSpriteQuad";
  return core_.Open(device, effects, desc);
}

void MapSpritePass::Close() { core_.Close(); }

void MapSpritePass::UseProfile(const StarParameterBlock& block) {
  profile_[0] = block[StarParameterBlock::pStarRadPow].value.f;
  profile_[1] = block[StarParameterBlock::pStarAlphaPow].value.f;
  profile_[2] = block[StarParameterBlock::pGlowMult].value.f;
}

oMatrix44 MapSpritePass::ViewProjection(const View& view) {
  const oVector4 right = view.camera.rows[0], up = view.camera.rows[1], forward = view.camera.rows[2];
  const oVector4 eye = view.camera.translation;
  const float ty = std::tan(0.5f * view.fieldOfView), tx = ty * view.aspect;
  // Depth after the divide by w is a + b / w: 0 at w = nearClip and 1 at w = farClip. The clip
  // distances must differ, or the divisor is 0.
  const float a = view.farClip / (view.farClip - view.nearClip), b = -view.nearClip * a;
  // Clip x = (p - eye).right / tx, y = (p - eye).up / ty, w = (p - eye).
  // forward, z = a w + b.
  oMatrix44 m = oMatrix44::Identity();
  // Row i holds what world axis i adds to clip x, y, z and w, so the camera's axes end up in the
  // columns.
  for (int i = 0; i < 3; ++i) {
    const float r = right.Lane(i) / tx, u = up.Lane(i) / ty, f = forward.Lane(i);
    m.rows[i] = oVector4(r, u, f * a, f);
  }
  const float er = Dot3f(eye, right) / tx, eu = Dot3f(eye, up) / ty, ef = Dot3f(eye, forward);
  m.translation = oVector4(-er, -eu, -ef * a + b, -ef);
  return m;
}

// With a width of 800, a clip x / w of -1, 0 and 1 gives 0, 400 and 800; a point outside the
// picture still answers true, with coordinates beyond its edges.
bool MapSpritePass::Project(const View& view, const oVector4& point, float* x, float* y) {
  const oMatrix44 m = ViewProjection(view);
  float clip[4];
  for (int c = 0; c < 4; ++c) {
    clip[c] = point.x() * m.rows[0].Lane(c) + point.y() * m.rows[1].Lane(c) + point.z() * m.rows[2].Lane(c) +
              m.translation.Lane(c);
  }
  // The negated comparison refuses a NaN w too; x and y are then left untouched.
  if (!(clip[3] > 0.0f)) return false;
  *x = (clip[0] / clip[3] + 1.0f) * 0.5f * static_cast<float>(view.width);
  *y = (1.0f - clip[1] / clip[3]) * 0.5f * static_cast<float>(view.height);
  return true;
}

StarInstance MapSpritePass::Record(const star_field::StarSprite& sprite) {
  const oVector4 place(sprite.position.x(), sprite.position.y(), sprite.position.z(), sprite.size);
  const oVector4 indices(sprite.indices[0], sprite.indices[1], sprite.indices[2], sprite.indices[3]);
  return MakeStarInstance(place, sprite.colour, indices);
}

uint32_t MapSpritePass::Draw(o3dDeviceContext* context, const std::vector<star_field::StarSprite>& sprites,
                             const View& view) {
  if (context == nullptr || !core_.IsOpen() || sprites.empty()) return 0;
  records_.clear();
  records_.reserve(sprites.size());
  for (const star_field::StarSprite& s : sprites) records_.push_back(Record(s));
  const uint32_t count = static_cast<uint32_t>(records_.size());
  // The records go up before any parameter is set, so a failed upload returns with the effect's
  // values as they were.
  if (!core_.Upload(context, records_.data(), count, sizeof(StarInstance))) return 0;

  float matrix[16];
  StoreMatrix(ViewProjection(view), matrix);
  float right[4], up[4];
  view.camera.rows[0].Store(right);
  view.camera.rows[1].Store(up);
  right[3] = up[3] = 0.0f;
  const float screen[4] = {static_cast<float>(view.width), static_cast<float>(view.height), kLeastRadius, 0.0f};
  core_.Put(kViewProjection, matrix, sizeof matrix);
  core_.Put(kRight, right, sizeof right);
  core_.Put(kUp, up, sizeof up);
  core_.Put(kScreen, screen, sizeof screen);
  core_.Put(kRadiusPower, &profile_[0], 4);
  core_.Put(kAlphaPower, &profile_[1], 4);
  core_.Put(kGlow, &profile_[2], 4);
  return core_.Draw(context, 2, count) ? count : 0;
}
