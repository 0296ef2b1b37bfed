#include "game/galaxymap/map_volume_pass.h"

#include <algorithm>
#include <cstring>

#include "engine/renderer/builtin_effect.h"
#include "game/galaxymap/map_volume_kernels.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

constexpr const char* kVolumeParamNames[] = {"gVolViewProjection", "gVolEye", "gVolMarch", "tVolume", "tTransfer"};
constexpr const char* kVolumeTechniques[] = {"Main"};
constexpr uint32_t kVolumeTriangleList = 4;
constexpr uint32_t kCubeCorners = 36;
constexpr uint32_t kVolumeStaticLock = 2;

const o3dVertexElement kCubeElements[] = {{o3dFormat_R32G32B32A32f_In32, "texcoord", 0}};
const o3dVertexElement kVolumeRecordElements[] = {
    {o3dFormat_R32G32B32A32f_In32, "position", 0}, {o3dFormat_R32G32B32A32f_In32, "position", 1},
    {o3dFormat_R32G32B32A32f_In32, "position", 2}, {o3dFormat_R32G32B32A32f_In32, "position", 3},
    {o3dFormat_R32G32B32A32f_In32, "position", 4}, {o3dFormat_R32G32B32A32f_In32, "position", 5}};

// The cube's six faces, two triangles each turning clockwise seen from
// outside: for a face of normal n and up v the right is n x v.
void CubeCorners(float out[kCubeCorners][4]) {
  const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const float ups[6][3] = {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  const float pattern[6][2] = {{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}};
  uint32_t k = 0;
  for (int f = 0; f < 6; ++f) {
    const float* n = normals[f];
    const float* v = ups[f];
    const float u[3] = {n[1] * v[2] - n[2] * v[1], n[2] * v[0] - n[0] * v[2], n[0] * v[1] - n[1] * v[0]};
    for (const auto& p : pattern) {
      for (int c = 0; c < 3; ++c) out[k][c] = n[c] + p[0] * u[c] + p[1] * v[c];
      out[k][3] = 1.0f;
      ++k;
    }
  }
}

void PutVolume(o3dxEffect* effect, const o3dxEffectParam* param, const void* bytes, uint32_t count) {
  if (param != nullptr && !param->IsObject()) effect->SetBytes(param, bytes, count);
}

// Row i of the transform as {weights of x, y, z, offset} of coordinate i.
void Rows(const oMatrix44& m, float (*out)[4]) {
  for (int i = 0; i < 3; ++i) {
    out[i][0] = m.rows[0].Lane(i);
    out[i][1] = m.rows[1].Lane(i);
    out[i][2] = m.rows[2].Lane(i);
    out[i][3] = m.translation.Lane(i);
  }
}

}  // namespace

bool MapVolumePass::Open(o3dDevice* device, o3dxEffectSystem* effects) {
  Close();
  if (device == nullptr || effects == nullptr) return false;
  effect_ = LoadBuiltinEffect(effects, kEffectName, kVolumeParamNames, kParamCount, params_, kVolumeTechniques, 1,
                              &technique_);
  cubeLayout_ = device->GetVertexDeclaration(kCubeElements, 1, 1, 16);
  recordLayout_ = device->GetVertexDeclaration(kVolumeRecordElements, 6, 2, static_cast<int32_t>(sizeof(BoxInstance)));
  if (cubeLayout_ != nullptr) {
    cube_ = device->CreateVertexBuffer(cubeLayout_, kCubeCorners, 0, "MapVolumeCube");
    void* bytes = cube_ != nullptr ? cube_->Lock(0, kCubeCorners, kVolumeStaticLock) : nullptr;
    if (bytes != nullptr) {
      float corners[kCubeCorners][4];
      CubeCorners(corners);
      std::memcpy(bytes, corners, sizeof corners);
      o3dStreamBuffer::Unlock(cube_, kCubeCorners);
    } else if (cube_ != nullptr) {
      cube_->Release();
      cube_ = nullptr;
    }
  }
  if (effect_ == nullptr || technique_ < 0 || recordLayout_ == nullptr || cube_ == nullptr) {
    Close();
    return false;
  }
  return true;
}

void MapVolumePass::Close() {
  ReleaseBuiltinEffect(effect_, params_, kParamCount);
  effect_ = nullptr;
  for (const o3dxEffectParam*& p : params_) p = nullptr;
  technique_ = -1;
  if (cube_ != nullptr) cube_->Release();
  if (cubeLayout_ != nullptr) cubeLayout_->Release();
  if (recordLayout_ != nullptr) recordLayout_->Release();
  cube_ = nullptr;
  cubeLayout_ = recordLayout_ = nullptr;
  volume_ = transfer_ = nullptr;
}

void MapVolumePass::UseTextures(o3dTexture* volume, o3dTexture* transfer) {
  volume_ = volume;
  transfer_ = transfer;
}

void MapVolumePass::UseMarch(uint32_t samples, float density) {
  march_[0] = static_cast<float>(std::clamp<uint32_t>(samples, 1, map_volume_kernels::kMostSamples));
  march_[1] = density;
}

BoxInstance MapVolumePass::Record(const oMatrix44& world) {
  BoxInstance box{};
  Rows(world, box.position);
  Rows(world.Inverse(), box.position + 3);
  return box;
}

uint32_t MapVolumePass::Draw(o3dDeviceContext* context, const std::vector<oMatrix44>& worlds,
                             const MapSpritePass::View& view) {
  if (context == nullptr || effect_ == nullptr || worlds.empty() || volume_ == nullptr || transfer_ == nullptr) {
    return 0;
  }
  records_.clear();
  for (const oMatrix44& w : worlds) records_.push_back(Record(w));
  const uint32_t count = static_cast<uint32_t>(records_.size());
  void* out = context->LockTransientVertices(1, recordLayout_, count);
  if (out == nullptr) return 0;
  std::memcpy(out, records_.data(), records_.size() * sizeof(BoxInstance));
  context->UnlockTransientVertices(1);
  const oMatrix44 m = MapSpritePass::ViewProjection(view);
  float matrix[16];
  for (int r = 0; r < 4; ++r) m.Row(r).Store(matrix + 4 * r);
  float eye[4];
  view.camera.translation.Store(eye);
  eye[3] = 1.0f;
  PutVolume(effect_, params_[kViewProjection], matrix, sizeof matrix);
  PutVolume(effect_, params_[kEye], eye, sizeof eye);
  PutVolume(effect_, params_[kMarch], march_, sizeof march_);
  if (params_[kVolume] != nullptr) effect_->SetTexture(params_[kVolume], volume_);
  if (params_[kTransfer] != nullptr) effect_->SetTexture(params_[kTransfer], transfer_);
  context->SetStreamSource(0, cube_, 0, nullptr);
  effect_->SetTechnique(technique_);
  if (!effect_->Apply()) return 0;
  context->DrawInstanced(kVolumeTriangleList, 12, count, 0);
  context->SetStreamSource(0, nullptr, 0, nullptr);
  context->SetStreamSource(1, nullptr, 0, nullptr);
  return count;
}
