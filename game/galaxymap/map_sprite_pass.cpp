#include "game/galaxymap/map_sprite_pass.h"

#include <cmath>
#include <cstring>

#include "engine/renderer/builtin_effect.h"
#include "game/galaxymap/map_parameter_blocks.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

constexpr const char* kParamNames[] = {"gMapViewProjection", "gMapCameraRight", "gMapCameraUp", "gMapScreenSize",
                                       "pStarRadPow",        "pStarAlphaPow",   "pGlowMult"};
constexpr const char* kTechniques[] = {"Main"};
constexpr uint32_t kTriangleList = 4;
constexpr uint32_t kQuadCorners = 6;
constexpr uint32_t kStaticLock = 2;

// The two triangles of the quad, each turning clockwise on screen (x to
// the right, y up).
constexpr float kCorners[kQuadCorners][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0},
                                             {-1, -1, 0, 1}, {1, 1, 1, 0},  {1, -1, 1, 1}};

const o3dVertexElement kQuadElements[] = {{o3dFormat_R32G32B32A32f_In32, "texcoord", 0}};
const o3dVertexElement kRecordElements[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                            {o3dFormat_R32G32B32A32f_In32, "position", 1},
                                            {o3dFormat_R32G32B32A32f_In32, "texcoord", 3}};

void Put(o3dxEffect* effect, const o3dxEffectParam* param, const void* bytes, uint32_t count) {
  if (param != nullptr && !param->IsObject()) effect->SetBytes(param, bytes, count);
}

}  // namespace

bool MapSpritePass::Open(o3dDevice* device, o3dxEffectSystem* effects) {
  Close();
  if (device == nullptr || effects == nullptr) return false;
  effect_ = LoadBuiltinEffect(effects, kEffectName, kParamNames, kParamCount, params_, kTechniques, 1, &technique_);
  // Bound to streams 0 and 1: the layouts' own stream numbers say what
  // their elements step by, 1 per vertex, 2 per instance.
  quadLayout_ = device->GetVertexDeclaration(kQuadElements, 1, 1, 16);
  recordLayout_ = device->GetVertexDeclaration(kRecordElements, 3, 2, static_cast<int32_t>(sizeof(StarInstance)));
  if (quadLayout_ != nullptr) {
    quad_ = device->CreateVertexBuffer(quadLayout_, kQuadCorners, 0, "MapSpriteQuad");
    void* bytes = quad_ != nullptr ? quad_->Lock(0, kQuadCorners, kStaticLock) : nullptr;
    if (bytes != nullptr) {
      std::memcpy(bytes, kCorners, sizeof kCorners);
      o3dStreamBuffer::Unlock(quad_, kQuadCorners);
    } else if (quad_ != nullptr) {
      quad_->Release();
      quad_ = nullptr;
    }
  }
  if (effect_ == nullptr || technique_ < 0 || recordLayout_ == nullptr || quad_ == nullptr) {
    Close();
    return false;
  }
  return true;
}

void MapSpritePass::Close() {
  ReleaseBuiltinEffect(effect_, params_, kParamCount);
  effect_ = nullptr;
  for (const o3dxEffectParam*& p : params_) p = nullptr;
  technique_ = -1;
  if (quad_ != nullptr) quad_->Release();
  if (quadLayout_ != nullptr) quadLayout_->Release();
  if (recordLayout_ != nullptr) recordLayout_->Release();
  quad_ = nullptr;
  quadLayout_ = recordLayout_ = nullptr;
}

void MapSpritePass::UseProfile(const StarParameterBlock& block) {
  profile_[0] = block[StarParameterBlock::pStarRadPow].value.f;
  profile_[1] = block[StarParameterBlock::pStarAlphaPow].value.f;
  profile_[2] = block[StarParameterBlock::pGlowMult].value.f;
}

oMatrix44 MapSpritePass::ViewProjection(const View& view) {
  const oVector4 right = view.camera.rows[0], up = view.camera.rows[1], forward = view.camera.rows[2];
  const oVector4 eye = view.camera.translation;
  const float ty = std::tan(0.5f * view.fieldOfView), tx = ty * view.aspect;
  const float a = view.farClip / (view.farClip - view.nearClip), b = -view.nearClip * a;
  // Clip x = (p - eye).right / tx, y = (p - eye).up / ty, w = (p - eye).
  // forward, z = a w + b.
  oMatrix44 m = oMatrix44::Identity();
  for (int i = 0; i < 3; ++i) {
    const float r = right.Lane(i) / tx, u = up.Lane(i) / ty, f = forward.Lane(i);
    m.rows[i] = oVector4(r, u, f * a, f);
  }
  const float er = Dot3f(eye, right) / tx, eu = Dot3f(eye, up) / ty, ef = Dot3f(eye, forward);
  m.translation = oVector4(-er, -eu, -ef * a + b, -ef);
  return m;
}

bool MapSpritePass::Project(const View& view, const oVector4& point, float* x, float* y) {
  const oMatrix44 m = ViewProjection(view);
  float clip[4];
  for (int c = 0; c < 4; ++c) {
    clip[c] = point.x() * m.rows[0].Lane(c) + point.y() * m.rows[1].Lane(c) + point.z() * m.rows[2].Lane(c) +
              m.translation.Lane(c);
  }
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
  if (context == nullptr || effect_ == nullptr || sprites.empty()) return 0;
  records_.clear();
  records_.reserve(sprites.size());
  for (const star_field::StarSprite& s : sprites) records_.push_back(Record(s));
  const uint32_t count = static_cast<uint32_t>(records_.size());
  void* out = context->LockTransientVertices(1, recordLayout_, count);
  if (out == nullptr) return 0;
  std::memcpy(out, records_.data(), records_.size() * sizeof(StarInstance));
  context->UnlockTransientVertices(1);

  const oMatrix44 m = ViewProjection(view);
  float matrix[16];
  for (int r = 0; r < 4; ++r) m.Row(r).Store(matrix + 4 * r);
  float right[4], up[4];
  view.camera.rows[0].Store(right);
  view.camera.rows[1].Store(up);
  right[3] = up[3] = 0.0f;
  const float screen[4] = {static_cast<float>(view.width), static_cast<float>(view.height), kLeastRadius, 0.0f};
  Put(effect_, params_[kViewProjection], matrix, sizeof matrix);
  Put(effect_, params_[kRight], right, sizeof right);
  Put(effect_, params_[kUp], up, sizeof up);
  Put(effect_, params_[kScreen], screen, sizeof screen);
  Put(effect_, params_[kRadiusPower], &profile_[0], 4);
  Put(effect_, params_[kAlphaPower], &profile_[1], 4);
  Put(effect_, params_[kGlow], &profile_[2], 4);
  context->SetStreamSource(0, quad_, 0, nullptr);
  effect_->SetTechnique(technique_);
  if (!effect_->Apply()) return 0;
  context->DrawInstanced(kTriangleList, 2, count, 0);
  context->SetStreamSource(0, nullptr, 0, nullptr);
  context->SetStreamSource(1, nullptr, 0, nullptr);
  return count;
}
