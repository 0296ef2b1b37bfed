#include "game/galaxymap/map_line_pass.h"

#include <cstring>

#include "engine/renderer/builtin_effect.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

constexpr const char* kLineParamNames[] = {"gLineViewProjection", "gLineScreenSize"};
constexpr const char* kLineTechniques[] = {"Main"};
constexpr uint32_t kLineTriangleList = 4;
constexpr uint32_t kLineQuadCorners = 6;
constexpr uint32_t kLineStaticLock = 2;

// (place along, side): two triangles turning clockwise on screen for a
// segment drawn from left to right, its normal up; the normal turns with
// the segment, so every segment's quad turns the same way.
constexpr float kLineCorners[kLineQuadCorners][4] = {{0, -1, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0},
                                                     {0, -1, 0, 0}, {1, 1, 0, 0}, {1, -1, 0, 0}};

const o3dVertexElement kLineQuadElements[] = {{o3dFormat_R32G32B32A32f_In32, "texcoord", 0}};
const o3dVertexElement kLineRecordElements[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                                {o3dFormat_R32G32B32A32f_In32, "position", 1},
                                                {o3dFormat_R32G32B32A32f_In32, "position", 2}};

void PutLine(o3dxEffect* effect, const o3dxEffectParam* param, const void* bytes, uint32_t count) {
  if (param != nullptr && !param->IsObject()) effect->SetBytes(param, bytes, count);
}

}  // namespace

bool MapLinePass::Open(o3dDevice* device, o3dxEffectSystem* effects) {
  Close();
  if (device == nullptr || effects == nullptr) return false;
  effect_ =
      LoadBuiltinEffect(effects, kEffectName, kLineParamNames, kParamCount, params_, kLineTechniques, 1, &technique_);
  quadLayout_ = device->GetVertexDeclaration(kLineQuadElements, 1, 1, 16);
  recordLayout_ = device->GetVertexDeclaration(kLineRecordElements, 3, 2, static_cast<int32_t>(sizeof(Record)));
  if (quadLayout_ != nullptr) {
    quad_ = device->CreateVertexBuffer(quadLayout_, kLineQuadCorners, 0, "MapLineQuad");
    void* bytes = quad_ != nullptr ? quad_->Lock(0, kLineQuadCorners, kLineStaticLock) : nullptr;
    if (bytes != nullptr) {
      std::memcpy(bytes, kLineCorners, sizeof kLineCorners);
      o3dStreamBuffer::Unlock(quad_, kLineQuadCorners);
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

void MapLinePass::Close() {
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

MapLinePass::Record MapLinePass::MakeRecord(const Segment& segment) {
  Record r{};
  segment.start.Store(r.start);
  segment.end.Store(r.end);
  segment.colour.Store(r.colour);
  r.start[3] = segment.width > 0.0f ? segment.width : 1.0f;
  r.end[3] = 0.0f;
  return r;
}

uint32_t MapLinePass::Draw(o3dDeviceContext* context, const std::vector<Segment>& segments,
                           const MapSpritePass::View& view) {
  if (context == nullptr || effect_ == nullptr || segments.empty()) return 0;
  records_.clear();
  for (const Segment& s : segments) records_.push_back(MakeRecord(s));
  const uint32_t count = static_cast<uint32_t>(records_.size());
  void* out = context->LockTransientVertices(1, recordLayout_, count);
  if (out == nullptr) return 0;
  std::memcpy(out, records_.data(), records_.size() * sizeof(Record));
  context->UnlockTransientVertices(1);
  const oMatrix44 m = MapSpritePass::ViewProjection(view);
  float matrix[16];
  for (int r = 0; r < 4; ++r) m.Row(r).Store(matrix + 4 * r);
  const float screen[4] = {static_cast<float>(view.width), static_cast<float>(view.height), 0.0f, 0.0f};
  PutLine(effect_, params_[kViewProjection], matrix, sizeof matrix);
  PutLine(effect_, params_[kScreen], screen, sizeof screen);
  context->SetStreamSource(0, quad_, 0, nullptr);
  effect_->SetTechnique(technique_);
  if (!effect_->Apply()) return 0;
  context->DrawInstanced(kLineTriangleList, 2, count, 0);
  context->SetStreamSource(0, nullptr, 0, nullptr);
  context->SetStreamSource(1, nullptr, 0, nullptr);
  return count;
}
